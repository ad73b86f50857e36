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

// Converts one operand in place so both have the common type, and returns it.
// A float or double against a reference raises "illegal type cast".
TypeCode balance(TypeCode lt, ValueCell& l, TypeCode rt, ValueCell& r);

// Applies one of + - * / % & | ^ to two balanced numeric cells (char, int,
// float, double), result in `l`.
void arith(ValueCell& l, TypeCode type, const ValueCell& r, char op);

// Adds `amount` to the element (record, index): numbers step by amount; a
// reference moves the storage position of the last non-reference record of
// its chain by `amount` elements.
void step_storage(int32_t amount, const RecordRef& record, int64_t index);

// Replaces a reference cell by a reference to a temporary copy of the record
// it refers to (the copy shares the storage); moved by `elements`.
void copy_to_temp(Runtime& rt, ValueCell& cell, int64_t elements = 0);

}  // namespace qvex::interp
