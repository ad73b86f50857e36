// Global declarations: the comment blanking pass and the prescan (functions,
// globals, string literals, scope resolution by rewriting tokens in place).
// The declarators and local declarations they share are local_declarations.h.
#pragma once

#include <cstdint>
#include <string>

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

// Name of the anonymous global of the string literal numbered `counter`.
std::string string_literal_name(int counter);

}  // namespace qvex::interp
