// Built-in function library: the table of built-ins, lookup by name code, and their handlers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interp/builtin_args.h"
#include "interp/math_functions.h"
#include "interp/values.h"

namespace qvex::interp {

struct Runtime;

// Which form of a built-in a table row holds. The key of a row is the name
// code of its name plus its kind, so "sin" and the array form of "sin" have
// keys that differ by 1.
enum class BuiltinKind : int32_t {
  kScalar = 0,  // called by the expression evaluator
  kArray = 1,   // called by the vector evaluator inside a vectorised for loop
};

// A handler leaves its value in `result` and returns the value's type; an
// array form returns T_NOVEC when the loop has to run as a plain loop. Errors
// leave through raise_error.
using BuiltinHandler = TypeCode (*)(Runtime& rt, const BuiltinCall& call, ValueCell& result);

// Runs before the argument list is read ("verify" binds the workspace first,
// so that an argument written as Ndat already holds the point count).
using BuiltinPrologue = int32_t (*)(Runtime& rt);

struct Builtin {
  BuiltinKind kind = BuiltinKind::kScalar;
  std::string_view name;
  BuiltinHandler handler = nullptr;
  // An array form's element function (its row of kMathFunctions); null for
  // every scalar form.
  const vec::ElementFunction* element = nullptr;
  // How the expression evaluator reads a scalar form's argument list (the
  // vector planner reads an array form's with its own grammar).
  ArgList args;
  BuiltinPrologue before_arguments = nullptr;
};

// The library in table order (scalar forms, then the array forms, then "verify").
std::span<const Builtin> builtin_table();

// The key under which a row is found: name code of its name + kind.
uint32_t builtin_key(const Builtin& row);

// The scalar form named by `name_code` (the plain name code of an identifier),
// or null when no built-in has that name. The encoder asks this to choose
// between a built-in call and a user-function call.
const Builtin* find_builtin(uint32_t name_code);

// The array form of the built-in named by `name_code`, or null when it has none.
const Builtin* find_array_builtin(uint32_t name_code);

}  // namespace qvex::interp
