// Cell arithmetic: the program's numeric operators on value cells (32-bit
// wrapping ints, chars, floats, doubles), the shifts, the balancing of two
// operands to one type, and the ++/-- step of a storage element.
#pragma once

#include <cstdint>

#include "interp/values.h"

namespace qvex::interp {

// The binary operators of the expression evaluator.
enum class BinOp {
  kOr,
  kAnd,
  kBitAnd,
  kBitOr,
  kBitXor,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kShiftLeft,
  kShiftRight,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
};

inline bool is_floating(TypeCode t) {
  return t == T_FLOAT || t == T_DOUBLE;
}

// Stores `v` into an int cell, or its low byte into a char cell.
inline void set_integral(ValueCell& cell, TypeCode type, int32_t v) {
  if (type == T_CHAR) {
    cell.c = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu));
  } else {
    cell.i = v;
  }
}

// Two's-complement arithmetic on 32 bits: never undefined, wraps as the
// program's int does.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// abs of the most negative int wraps to itself.
inline int32_t wrap_abs(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  return static_cast<int32_t>(n < 0 ? 0u - u : u);
}

// Operators that act on char and int only (logical, bitwise, shifts): a
// float or double raises "illegal operator for float", a reference "illegal
// operation for pointer".
void require_integral(TypeCode t);

// `v` shifted by the low five bits of `amount`, in the width of `type`.
inline int32_t shift_value(int32_t v, TypeCode type, int32_t amount, bool left) {
  const int n = amount & 31;
  if (type == T_CHAR) {
    const int8_t c = static_cast<int8_t>(v);
    return left ? static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(c) << n))
                : (n >= 8 ? (c < 0 ? -1 : 0) : c >> n);
  }
  return left ? static_cast<int32_t>(static_cast<uint32_t>(v) << n) : v >> n;
}

// Converts one operand in place so both have the common type, and returns it.
// A float or double against a reference raises "illegal type cast".
TypeCode balance(TypeCode left_type, ValueCell& l, TypeCode right_type, ValueCell& r);

// Applies `op` (one of + - * / % & | ^) to two balanced numeric cells (char,
// int, float, double), result in `l`. Division by zero raises "zero data
// value"; a bitwise operator on floating cells "illegal operator for float".
void arith(ValueCell& l, TypeCode type, const ValueCell& r, BinOp op);

// Adds `amount` to the element (record, index): numbers step by amount; a
// reference moves the storage position of the last non-reference record of
// its chain by `amount` elements.
void step_storage(int32_t amount, const RecordRef& record, int64_t index);

}  // namespace qvex::interp
