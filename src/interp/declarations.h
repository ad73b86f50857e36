// Declarations: the comment blanking pass, the prescan (functions, globals,
// string literals, scope resolution by rewriting tokens in place), and the
// global and local declarations with their initialisers.
#pragma once

#include <cstdint>

#include "interp/runtime.h"
#include "text/text_list.h"

namespace qvex::interp {

// Overwrites every comment marker of the encoded program with blanks (the
// encoder keeps nothing between a comment's start and end markers).
void blank_comments(Runtime& rt, ListItem* first_line);

// The load-time pass over the encoded program starting at `first_line`:
// registers every function head, creates and initialises every global, turns
// each string literal in a body into an anonymous global char array, rewrites
// every plain identifier in a body to local (A) or global (G), and keeps the
// brace depth reached on each line in its `changed` field.
void prescan(Runtime& rt, ListItem* first_line);

// One global declaration or function head; the position is after the type
// keyword (or at the name when there is none).
void declare_global(Runtime& rt, TypeCode type);

// One local declaration statement, run each time it is reached; the position
// is after the type keyword.
void declare_local(Runtime& rt, TypeCode type);

// Runs the initialiser after "=": `count` < 0 for a scalar, pointer or
// unbound array (one expression, or a string literal at global level), else
// the element count of a sized array (a brace list of exactly that many).
void initialise(Runtime& rt, Scope scope, uint32_t name_code, TypeCode type, int64_t count);

// Name of the anonymous global of the string literal numbered `counter`.
std::string string_literal_name(int counter);

}  // namespace qvex::interp
