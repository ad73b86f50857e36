/*
 * Applies the numeric operators to value cells in place, the left cell doubling as the result. Two
 * operands of different types go through balance first, because arith takes a single type for both
 * cells and reads only the member that type selects. step_storage instead works on a stored
 * element: it reads the element into a cell, steps it and writes it back. Operand combinations
 * that are not allowed leave through raise_error.
 */
#include "interp/cell_arith.h"

#include <limits>

#include "interp/errors.h"

namespace qvex::interp {

void require_integral(TypeCode t) {
  if (is_floating(t)) raise_error(ErrorCode::kIllegalFloatOperator);
  if (t == T_REF) raise_error(ErrorCode::kIllegalPointerOperation);
}

// The numeric order of the type codes serves as the conversion rank: the operand with the smaller
// code is converted to the other's type. A reference paired with a char or int stays as it is, and
// the common type is T_REF.
TypeCode balance(TypeCode left_type, ValueCell& l, TypeCode right_type, ValueCell& r) {
  if (left_type == right_type) return left_type;
  if (left_type == T_REF || right_type == T_REF) {
    const TypeCode other = left_type == T_REF ? right_type : left_type;
    if (is_floating(other)) raise_error(ErrorCode::kIllegalTypeCast);
    if (other == T_CHAR) {
      ValueCell& c = left_type == T_REF ? r : l;
      // Widened so that the integer beside a reference is in `i`, whether it came as char or int.
      c.i = c.c;
    }
    return T_REF;
  }
  if (left_type < right_type) {
    convert(left_type, right_type, l);
    return right_type;
  }
  convert(right_type, left_type, r);
  return left_type;
}

void arith(ValueCell& l, TypeCode type, const ValueCell& r, BinOp op) {
  switch (type) {
    case T_CHAR:
    case T_INT: {
      const int32_t a = type == T_CHAR ? l.c : l.i;
      const int32_t b = type == T_CHAR ? r.c : r.i;
      int32_t v = 0;
      switch (op) {
        case BinOp::kAdd:
          v = wrap_add(a, b);
          break;
        case BinOp::kSub:
          v = wrap_sub(a, b);
          break;
        case BinOp::kMul:
          v = wrap_mul(a, b);
          break;
        case BinOp::kDiv:
          if (b == 0) raise_error(ErrorCode::kZeroDataValue);
          // The most negative int divided by -1 does not fit in 32 bits and is undefined in C++,
          // so the dividend is returned, as wrapping would give.
          v = (a == std::numeric_limits<int32_t>::min() && b == -1) ? a : a / b;
          break;
        case BinOp::kMod:
          if (b == 0) raise_error(ErrorCode::kZeroDataValue);
          // Any remainder by -1 is 0; answering directly avoids the same undefined case.
          v = b == -1 ? 0 : a % b;
          break;
        case BinOp::kBitAnd:
          v = a & b;
          break;
        case BinOp::kBitOr:
          v = a | b;
          break;
        default:
          v = a ^ b;
          break;
      }
      // Chars are computed in 32 bits and cut only here: 100 + 100 gives 200, stored as -56.
      set_integral(l, type, v);
      return;
    }
    case T_FLOAT:
    case T_DOUBLE: {
      const double a = type == T_FLOAT ? l.f : l.d;
      const double b = type == T_FLOAT ? r.f : r.d;
      double v = 0;
      switch (op) {
        case BinOp::kAdd:
          v = a + b;
          break;
        case BinOp::kSub:
          v = a - b;
          break;
        case BinOp::kMul:
          v = a * b;
          break;
        case BinOp::kDiv:
          // Negative zero compares equal to 0.0, so it raises as well.
          if (b == 0.0) raise_error(ErrorCode::kZeroDataValue);
          v = a / b;
          break;
        default:
          raise_error(ErrorCode::kIllegalFloatOperator);
      }
      if (type == T_FLOAT) {
        l.f = static_cast<float>(v);
      } else {
        l.d = v;
      }
      return;
    }
    default:
      raise_error(ErrorCode::kIllegalPointerOperation);
  }
}

void step_storage(int32_t amount, const RecordRef& record, int64_t index) {
  if (!record) raise_error(ErrorCode::kCannotIncrement);
  ValueCell cell;
  read_element(*record, index, cell);
  if (record->type == T_REF) {
    RecordRef r = cell.ref;
    if (!r) raise_error(ErrorCode::kNullPointer);
    // Stops at the first non-reference record, or at a reference whose own target is null; that
    // record's position is the one moved.
    while (r->type == T_REF) {
      RecordRef next = r->target_ref();
      if (!next) break;
      r = std::move(next);
    }
    // The position belongs to the record, so every reference that leads to it sees the step, and
    // the element itself needs no write.
    r->position += amount;
    return;
  }
  switch (record->type) {
    case T_CHAR:
    case T_INT: {
      const int32_t v = record->type == T_CHAR ? cell.c : cell.i;
      set_integral(cell, record->type, wrap_add(v, amount));
      break;
    }
    case T_FLOAT:
      cell.f = static_cast<float>(cell.f + amount * 1.0);
      break;
    case T_DOUBLE:
      cell.d += amount * 1.0;
      break;
    default:
      raise_error(ErrorCode::kCannotIncrement);
  }
  // The step changed only the local cell, so it has to be stored back.
  write_element(record.get(), index, cell, record->type);
}

}  // namespace qvex::interp
