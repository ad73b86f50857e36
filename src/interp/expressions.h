// Expression evaluator: recursive descent over the encoded token stream, one
// routine per precedence level, one table for the binary operators.
#pragma once

#include <cstdint>

#include "interp/runtime.h"
#include "interp/values.h"

namespace qvex::interp {

// The entry used by statements, conditions, subscripts and arguments: reads
// the first token itself. No token at all raises "no expression present"; a
// ";" gives int 0. Otherwise evaluates one assignment expression and puts
// back the token that ended it, so the caller reads it next.
TypeCode eval_expression(Runtime& rt, ValueCell& cell);

// One assignment expression starting at the current token; leaves the first
// token after it as the current token.
TypeCode eval_assignment(Runtime& rt, ValueCell& cell);

// Replaces a reference cell by a reference to a temporary copy of the record
// it refers to (the copy shares the storage); moved by `elements`.
void copy_to_temp(Runtime& rt, ValueCell& cell, int64_t elements = 0);

}  // namespace qvex::interp
