// Declarators and local declarations: reading a declarator's brackets,
// building its records and running its initialiser (shared with the global
// declarations of the prescan), and the local declaration statement.
#pragma once

#include <cstdint>

#include "interp/runtime.h"
#include "interp/storage.h"
#include "interp/token_state.h"
#include "interp/values.h"

namespace qvex::interp {

// The shape of one declarator once its brackets are read.
struct Declarator {
  uint32_t name_code = 0;
  int stars = 0;
  bool bracketed = false;  // [..] or []
  bool unbound = false;    // []
  int64_t rows = 0;
  int64_t columns = 1;
};

// A token that may name a declared variable: unresolved, global, local or a
// built-in's name.
bool is_name_token(const Token& t);

// Reads the brackets after the name; leaves the token after them current.
void read_brackets(Runtime& rt, Declarator& d);

// Builds the records of a declared variable. Anonymous records (pointer
// chains, element records) go to `owner`.
RecordRef build_variable(const Declarator& d, TypeCode base, RecordList& owner);

// After the name and brackets: an optional initialiser, then "," or ";".
// Returns true when another declarator follows.
bool finish_declarator(Runtime& rt, Scope scope, const Declarator& d, TypeCode base);

// One local declaration statement, run each time it is reached; the position
// is after the type keyword.
void declare_local(Runtime& rt, TypeCode type);

// Runs the initialiser after "=": `count` < 0 for a scalar, pointer or
// unbound array (one expression, or a string literal at global level), else
// the element count of a sized array (a brace list of exactly that many).
void initialise(Runtime& rt, Scope scope, uint32_t name_code, TypeCode type, int64_t count);

}  // namespace qvex::interp
