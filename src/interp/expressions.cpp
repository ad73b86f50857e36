// Expression evaluator: assignment, conditional, the binary levels driven by
// one table, cast, unary, indirection and primaries.
#include "interp/expressions.h"

#include <cmath>
#include <limits>

#include "interp/builtin_call.h"
#include "interp/builtins.h"
#include "interp/cell_arith.h"
#include "interp/errors.h"
#include "interp/statements.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

// ---------------------------------------------------------------------------
// The binary operators, lowest level first. Every level is left-associative;
// the comparison level takes at most one operator.

constexpr int kLogicalOrLevel = 3;
constexpr int kLogicalAndLevel = 4;
// A higher level binds tighter. The operators & | ^ share this one level and so group left to
// right: 1 | 2 & 2 is (1 | 2) & 2, which gives 2, where C gives 3.
constexpr int kBitwiseLevel = 5;
constexpr int kComparisonLevel = 6;
constexpr int kShiftLevel = 7;
constexpr int kAdditiveLevel = 8;
constexpr int kMultiplicativeLevel = 9;
constexpr int kLowestBinaryLevel = kLogicalOrLevel;
constexpr int kHighestBinaryLevel = kMultiplicativeLevel;

// The default level 0 lies below kLowestBinaryLevel, so a token that is no binary operator ends
// the loop in binary without a separate test.
struct BinaryEntry {
  int level = 0;  // 0: the token is no binary operator
  BinOp op = BinOp::kAdd;
};

// The one-character operators (& | ^ + - * / %), also the operators of the
// compound assignments.
[[gnu::always_inline]] inline BinaryEntry classify_char(char c) {
  switch (c) {
    case '&':
      return {kBitwiseLevel, BinOp::kBitAnd};
    case '|':
      return {kBitwiseLevel, BinOp::kBitOr};
    case '^':
      return {kBitwiseLevel, BinOp::kBitXor};
    case '+':
      return {kAdditiveLevel, BinOp::kAdd};
    case '-':
      return {kAdditiveLevel, BinOp::kSub};
    case '*':
      return {kMultiplicativeLevel, BinOp::kMul};
    case '/':
      return {kMultiplicativeLevel, BinOp::kDiv};
    case '%':
      return {kMultiplicativeLevel, BinOp::kMod};
    default:
      return {};
  }
}

// Comparisons, shifts, && and || arrive as kOperator tokens with a code in `value`; the
// one-character operators arrive as plain text without a kind.
BinaryEntry classify(const Token& t) {
  if (t.kind == kOperator) {
    switch (t.value) {
      case kOpOr:
        return {kLogicalOrLevel, BinOp::kOr};
      case kOpAnd:
        return {kLogicalAndLevel, BinOp::kAnd};
      case kOpLess:
        return {kComparisonLevel, BinOp::kLess};
      case kOpLessEqual:
        return {kComparisonLevel, BinOp::kLessEqual};
      case kOpGreater:
        return {kComparisonLevel, BinOp::kGreater};
      case kOpGreaterEqual:
        return {kComparisonLevel, BinOp::kGreaterEqual};
      case kOpEqual:
        return {kComparisonLevel, BinOp::kEqual};
      case kOpNotEqual:
        return {kComparisonLevel, BinOp::kNotEqual};
      case kOpShiftLeft:
        return {kShiftLevel, BinOp::kShiftLeft};
      case kOpShiftRight:
        return {kShiftLevel, BinOp::kShiftRight};
      default:
        return {};
    }
  }
  // The size test also keeps text[0] from being read on an empty token.
  if (t.kind != kNoKind || t.text.size() != 1) return {};
  return classify_char(t.text[0]);
}

// ---------------------------------------------------------------------------
// Helpers on cells

// Identity of a reference, or the value of an int, for comparisons.
uintptr_t ref_key(const ValueCell& cell, TypeCode original) {
  // `original` is the type the operand had before balancing, so a reference can be compared with
  // an int: a null reference has the key 0 and therefore equals the int 0.
  if (original == T_REF) return reinterpret_cast<uintptr_t>(cell.ref.get());
  // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF, not a key with all 64 bits
  // set.
  return static_cast<uintptr_t>(static_cast<uint32_t>(cell_as_int(cell, original)));
}

template <typename T>
int32_t compare(BinOp op, T a, T b) {
  switch (op) {
    case BinOp::kLess:
      return a < b;
    case BinOp::kLessEqual:
      return a <= b;
    case BinOp::kGreater:
      return a > b;
    case BinOp::kGreaterEqual:
      return a >= b;
    case BinOp::kEqual:
      return a == b;
    default:
      return a != b;
  }
}

// The processor's ordered comparison: a NaN makes <, <= and == true.
int32_t compare_floating(BinOp op, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    // The other three comparisons give 0 for a NaN, so x != x does not detect one here as it does
    // in C.
    return op == BinOp::kLess || op == BinOp::kLessEqual || op == BinOp::kEqual;
  }
  return compare(op, a, b);
}

bool is_comparison(BinOp op) {
  return op == BinOp::kLess || op == BinOp::kLessEqual || op == BinOp::kGreater ||
         op == BinOp::kGreaterEqual || op == BinOp::kEqual || op == BinOp::kNotEqual;
}

// ---------------------------------------------------------------------------
// The evaluator

class Evaluator {
 public:
  // Both members are references to shared run-time state. An evaluator made for a nested
  // expression therefore carries on at the same token position, and the object itself keeps
  // nothing between calls.
  explicit Evaluator(Runtime& rt) : rt_(rt), ts_(*rt.tokens) {}

  // The parsing methods share one protocol: on entry the current token is the first one of their
  // part, on return it is the first one after it. The value is left in `cell` and its type is
  // returned.
  TypeCode assignment(ValueCell& cell);

 private:
  // The reference stays bound to the token state, so advance() changes what it shows. Anything
  // needed later, such as an operator code, must be copied out first.
  const Token& tok() const { return ts_.token; }
  void advance() { next_token(ts_); }

  TypeCode conditional(ValueCell& cell);
  TypeCode binary(int level, ValueCell& cell);
  TypeCode apply(BinOp op, ValueCell& l, TypeCode left_type, ValueCell& r, TypeCode right_type);
  TypeCode unary(ValueCell& cell);
  TypeCode indirection(ValueCell& cell);
  TypeCode primary(ValueCell& cell);
  TypeCode cast_rest(ValueCell& cell);
  TypeCode variable(ValueCell& cell);
  TypeCode subscript(const RecordRef& var, ValueCell& cell);
  TypeCode user_call(ValueCell& cell);
  TypeCode builtin_call(ValueCell& cell);
  TypeCode compound(int code, const LastLvalue& target, ValueCell& cell, TypeCode lt);
  void skip_to_statement_end();
  void skip_to_colon();

  Runtime& rt_;
  TokenState& ts_;
};

TypeCode Evaluator::assignment(ValueCell& cell) {
  check_stack(rt_);
  // last_lvalue still holds the element some earlier expression read. Comparing serials shows
  // whether this left side read one itself; without that, 5 = x would store into that older
  // element.
  const uint64_t before = rt_.last_lvalue.serial;
  const TypeCode lt = conditional(cell);
  if (tok().kind != kCompoundAssign) return lt;
  // The target is the element the left side read last; a left side that read
  // none has nothing to store into.
  if (rt_.last_lvalue.serial == before || !rt_.last_lvalue.record) {
    raise_error(ErrorCode::kSyntaxError);
  }
  // This must be a copy, because evaluating the right side overwrites last_lvalue: in a = b the
  // store would otherwise go to b.
  const LastLvalue target = rt_.last_lvalue;
  const int code = tok().value;
  advance();
  if (code != kAssignPlain) return compound(code, target, cell, lt);
  ValueCell right;
  // The recursion makes assignment right-associative: a = b = 3 stores into b first and then hands
  // the value to a.
  TypeCode t = assignment(right);
  if (lt == T_REF) {
    // A right side meant for a reference is left as it is, except that a char is widened, so a
    // character constant reaches write_element as T_INT just like a plain 0.
    if (t == T_CHAR) t = convert(t, T_INT, right);
  } else {
    // Converting before the store also fixes the value of the whole expression: in d = i = x, d
    // receives the value already converted to the type of i.
    t = convert(t, lt, right);
  }
  write_element(target.record.get(), target.index, right, t);
  if (lt == T_REF && t != T_REF) right = ValueCell{};  // the null reference just stored
  cell = std::move(right);
  return lt;
}

TypeCode Evaluator::compound(int code, const LastLvalue& target, ValueCell& cell, TypeCode lt) {
  // `cell` still holds the left value read before the right side runs. With x = 1, x += (x = 5)
  // therefore computes 1 + 5 and stores 6.
  ValueCell right;
  // The right side is parsed by conditional, not assignment, so a second assignment operator is
  // not taken into it and remains the current token.
  TypeCode t = conditional(right);
  if (lt == T_REF) {
    if (code != kAsgAdd && code != kAsgSub) raise_error(ErrorCode::kIllegalPointerOperation);
    if (t != T_INT && t != T_CHAR) raise_error(ErrorCode::kIllegalPointerOperation);
    // p += n moves the storage position of the record p refers to.
    VarRecord* referred = cell.ref.get();
    if (referred == nullptr) raise_error(ErrorCode::kNullPointer);
    // The subtraction below widens n to 64 bits before negating it, since -n would overflow in 32
    // bits for -2147483648. The record itself moves, so every reference to that record sees the
    // new position and no element is written.
    const int32_t n = cell_as_int(right, t);
    referred->position += code == kAsgAdd ? n : -static_cast<int64_t>(n);
    return T_REF;
  }
  t = convert(t, lt, right);
  const char op = compound_operator(code);
  if (op == '<' || op == '>') {
    require_integral(lt);
    // The shift count is the low 5 bits of the right operand's first byte.
    const int32_t amount = (lt == T_CHAR ? right.c : right.i) & 0xFF;
    const int32_t v = lt == T_CHAR ? cell.c : cell.i;
    // The mask above keeps `amount` within 0 to 255: an int count of 257 arrives as 1, a char
    // count of -1 as 255.
    set_integral(cell, lt, shift_value(v, lt, amount, op == '<'));
  } else {
    // Sharing classify_char with the binary operators gives x += y the same operation as x + y.
    // The level serves only as a validity test here.
    const BinaryEntry e = classify_char(op);
    if (e.level == 0) raise_error(ErrorCode::kSyntaxError);
    arith(cell, lt, right, e.op);
  }
  write_element(target.record.get(), target.index, cell, lt);
  return lt;
}

// Skipped tokens are read but not evaluated, so calls and assignments in the operand not chosen
// have no effect. A ';' inside parentheses opened during the skip does not end it.
void Evaluator::skip_to_statement_end() {
  int depth = 0;
  for (;;) {
    if (is_end(tok())) return;
    if (is_char(tok(), '(')) ++depth;
    if (is_char(tok(), ')')) --depth;
    if (is_char(tok(), ';') && depth <= 0) return;
    advance();
  }
}

void Evaluator::skip_to_colon() {
  for (;;) {
    // Stopping at ';' reports a missing ':' here; otherwise the search could run on to the colon
    // of a later case label.
    if (is_end(tok()) || is_char(tok(), ';')) raise_error(ErrorCode::kColonExpected);
    if (is_char(tok(), ':')) return;
    advance();
  }
}

// The result has the type of the chosen operand alone, with no balancing against the other one: 1
// ? 2 : 3.0 is the int 2.
TypeCode Evaluator::conditional(ValueCell& cell) {
  TypeCode t = binary(kLowestBinaryLevel, cell);
  if (!is_char(tok(), '?')) return t;
  check_stack(rt_);
  // The condition is reduced to a bool now because `cell` is reused for the chosen operand.
  const bool chosen = cell_as_int(cell, t) != 0;
  if (chosen) {
    // The middle operand is a whole expression; the third one runs to the end
    // of the statement and is skipped.
    t = eval_expression(rt_, cell);
    // eval_expression has put back the token that follows the operand, so this reads it again; it
    // has to be the ':'.
    advance();
    if (!is_char(tok(), ':')) raise_error(ErrorCode::kColonExpected);
    advance();
    skip_to_statement_end();
    return t;
  }
  advance();
  skip_to_colon();
  advance();
  // Recursing here handles chains: with a = 0 and b = 1, a ? 1 : b ? 2 : 3 skips the 1, evaluates
  // b ? 2 : 3 and gives 2.
  return conditional(cell);
}

// Precedence climbing over the table: one call per operand instead of one
// per level. An operator of level L is taken only when no operator of a
// higher level was applied last in this loop (the recursive call for that
// operand would have taken it, so it stands where the grammar allows none),
// and a comparison never follows a comparison of the same loop.
TypeCode Evaluator::binary(int min_level, ValueCell& cell) {
  TypeCode t = unary(cell);
  // Starting above the highest level lets the first operator be of any level from min_level up.
  int last_level = kHighestBinaryLevel + 1;
  for (;;) {
    const BinaryEntry e = classify(tok());
    if (e.level < min_level || e.level > last_level) return t;
    if (e.level == kComparisonLevel && last_level == kComparisonLevel) return t;
    advance();
    ValueCell right;
    // Asking for one level higher makes equal operators group to the left. In 10 - 4 - 3 the right
    // operand stops at 4, apply gives 6, and the loop then takes - 3 to give 3. In 2 + 3 * 4 the
    // call takes 3 * 4 whole, giving 14.
    const TypeCode right_type = binary(e.level + 1, right);
    t = apply(e.op, cell, t, right, right_type);
    last_level = e.level;
  }
}

TypeCode Evaluator::apply(BinOp op, ValueCell& l, TypeCode left_type, ValueCell& r,
                          TypeCode right_type) {
  // balance works on both cells in place and gives the common type. The original types are still
  // needed below, to tell a reference operand from an integer one.
  const TypeCode t = balance(left_type, l, right_type, r);
  if (is_comparison(op)) {
    int32_t result = 0;
    if (t == T_REF) {
      result = compare(op, ref_key(l, left_type), ref_key(r, right_type));
    } else if (is_floating(t)) {
      result = t == T_FLOAT ? compare_floating(op, l.f, r.f) : compare_floating(op, l.d, r.d);
    } else {
      result = t == T_CHAR ? compare(op, l.c, r.c) : compare(op, l.i, r.i);
    }
    // A comparison gives an int 0 or 1 whatever the operand types were.
    l = ValueCell::of_int(result);
    return T_INT;
  }
  if (op == BinOp::kOr || op == BinOp::kAnd) {
    require_integral(t);
    // Both operands have been evaluated by the time apply runs, so there is no short circuit: 0 &&
    // f() still calls f. The result keeps the balanced type, char for two chars.
    const bool a = cell_as_int(l, t) != 0;
    const bool b = cell_as_int(r, t) != 0;
    set_integral(l, t, op == BinOp::kOr ? (a || b) : (a && b));
    return t;
  }
  if (op == BinOp::kShiftLeft || op == BinOp::kShiftRight) {
    require_integral(t);
    const int32_t v = t == T_CHAR ? l.c : l.i;
    const int32_t amount = t == T_CHAR ? r.c : r.i;
    set_integral(l, t, shift_value(v, t, amount, op == BinOp::kShiftLeft));
    return t;
  }
  if (t == T_REF) {
    // Only reference + n and reference - n are defined.
    if ((op == BinOp::kAdd || op == BinOp::kSub) && left_type == T_REF &&
        (right_type == T_INT || right_type == T_CHAR)) {
      const int64_t n = cell_as_int(r, T_INT);
      // The offset goes into a copy, so p + n leaves p alone, unlike p += n. The reference must be
      // the left operand; n + p ends in the error below.
      copy_to_temp(rt_, l, op == BinOp::kAdd ? n : -n);
      return T_REF;
    }
    raise_error(ErrorCode::kIllegalPointerOperation);
  }
  arith(l, t, r, op);
  return t;
}

TypeCode Evaluator::unary(ValueCell& cell) {
  check_stack(rt_);
  const Token& t = tok();
  if (t.kind == kOperator && (t.value == kOpIncrement || t.value == kOpDecrement)) {
    // `t` refers to the live token, so the amount has to be worked out before advance() replaces
    // it.
    const int32_t amount = t.value == kOpIncrement ? 1 : -1;
    advance();
    const uint64_t before = rt_.last_lvalue.serial;
    unary(cell);
    if (rt_.last_lvalue.serial == before || !rt_.last_lvalue.record) {
      raise_error(ErrorCode::kCannotIncrement);
    }
    const LastLvalue target = rt_.last_lvalue;
    step_storage(amount, target.record, target.index);
    // The storage is stepped first and then read again, which makes the result the new value; what
    // the operand's own evaluation left in `cell` is discarded.
    read_element(*target.record, target.index, cell);
    // A reference result is moved to a copy so that later steps of the same pointer do not shift
    // the value already taken.
    if (target.record->type == T_REF) copy_to_temp(rt_, cell);
    return target.record->type;
  }
  if (t.kind != kNoKind || t.text.size() != 1) return indirection(cell);
  const char op = t.text[0];
  if (op != '+' && op != '-' && op != '!' && op != '~') return indirection(cell);
  advance();
  const TypeCode type = unary(cell);
  if (op == '+') {
    if (type == T_REF) raise_error(ErrorCode::kIllegalPointerOperation);
    return type;
  }
  if (type == T_REF) raise_error(ErrorCode::kIllegalPointerOperation);
  switch (type) {
    case T_CHAR:
    case T_INT: {
      const int32_t v = type == T_CHAR ? cell.c : cell.i;
      // Negation uses wrap_sub because a plain -v would overflow for -2147483648.
      const int32_t r = op == '-' ? wrap_sub(0, v) : op == '!' ? (v == 0 ? 1 : 0) : ~v;
      set_integral(cell, type, r);
      return type;
    }
    case T_FLOAT:
      // Of the four prefix operators only + and - accept floating operands, so !0.5 raises an
      // error instead of giving 0.
      if (op != '-') raise_error(ErrorCode::kIllegalFloatOperator);
      cell.f = -cell.f;
      return type;
    case T_DOUBLE:
      if (op != '-') raise_error(ErrorCode::kIllegalFloatOperator);
      cell.d = -cell.d;
      return type;
    default:
      return type;
  }
}

TypeCode Evaluator::indirection(ValueCell& cell) {
  check_stack(rt_);
  if (is_char(tok(), '&')) {
    advance();
    const uint64_t before = rt_.last_lvalue.serial;
    indirection(cell);
    if (rt_.last_lvalue.serial == before || !rt_.last_lvalue.record) {
      raise_error(ErrorCode::kSyntaxError);
    }
    const LastLvalue& lv = rt_.last_lvalue;
    cell = ValueCell::of_ref(lv.record);
    // &x[i] refers, like x + i, to a copy whose storage starts at element i.
    if (lv.index > 0) copy_to_temp(rt_, cell, lv.index);
    return T_REF;
  }
  if (!is_char(tok(), '*')) return primary(cell);
  int stars = 0;
  while (is_char(tok(), '*')) {
    ++stars;
    advance();
  }
  const TypeCode t = indirection(cell);
  if (t != T_REF) raise_error(ErrorCode::kSyntaxError);
  RecordRef rec = cell.ref;
  if (!rec) raise_error(ErrorCode::kNullPointer);
  // The first star is served by cell.ref itself, and each further one follows a reference. For
  // **pp, `rec` starts as the record pp refers to, which must itself be a reference, and one round
  // moves on to its target.
  for (int k = 1; k < stars; ++k) {
    if (rec->type != T_REF) raise_error(ErrorCode::kPointerExpected);
    RecordRef next = rec->target_ref();
    if (!next) raise_error(ErrorCode::kNullPointer);
    rec = std::move(next);
  }
  read_element(*rec, 0, cell);
  const TypeCode type = rec->type;
  // Recording the element makes *p usable as a target of =, ++ and &. The type was saved above
  // because `rec` is moved from here.
  rt_.last_lvalue.record = std::move(rec);
  rt_.last_lvalue.index = 0;
  ++rt_.last_lvalue.serial;
  return type;
}

TypeCode Evaluator::cast_rest(ValueCell& cell) {
  // The current token is the type keyword.
  TypeCode target = type_of_keyword(token_code(tok()));
  advance();
  // Any number of stars gives the same T_REF; the type named before them is then dropped and has
  // no effect on the conversion.
  bool pointer = false;
  while (is_char(tok(), '*')) {
    pointer = true;
    advance();
  }
  if (pointer) target = T_REF;
  if (!is_char(tok(), ')')) raise_error(ErrorCode::kParenthesesExpected);
  advance();
  // The operand is a unary expression, so (int)a + b converts only a.
  const TypeCode t = unary(cell);
  return convert(t, target, cell);
}

TypeCode Evaluator::primary(ValueCell& cell) {
  const Token& t = tok();
  switch (t.kind) {
    case kInteger:
      cell = ValueCell::of_int(t.value);
      advance();
      return T_INT;
    case kFloating:
      cell = ValueCell::of_double(t.fvalue);
      advance();
      return T_DOUBLE;
    case kCharConstant:
      // The low byte is taken as a signed char: a constant of 200 becomes -56.
      cell = ValueCell::of_char(static_cast<int8_t>(static_cast<uint8_t>(t.value & 0xFF)));
      advance();
      return T_CHAR;
    case kGlobal:
    case kLocal:
      return variable(cell);
    case kUserFunction:
      return user_call(cell);
    case kBuiltinFunction:
      return builtin_call(cell);
    default:
      break;
  }
  if (!is_char(t, '(')) raise_error(ErrorCode::kSyntaxError);
  advance();
  if (tok().kind == kType) return cast_rest(cell);
  if (is_char(tok(), ')')) raise_error(ErrorCode::kSyntaxError);
  // The first token after '(' is already current, so assignment is called directly;
  // eval_expression would read one token too many.
  const TypeCode type = assignment(cell);
  if (!is_char(tok(), ')')) raise_error(ErrorCode::kParenthesesExpected);
  advance();
  return type;
}

TypeCode Evaluator::variable(ValueCell& cell) {
  const Scope scope = tok().kind == kLocal ? Scope::kLocal : Scope::kGlobal;
  RecordRef var = find_variable(rt_, scope, token_code(tok()));
  read_element(*var, 0, cell);
  const TypeCode type = var->type;
  // Serial and index are set here, but the record is set separately on each path below. A new path
  // must set it too, or a following = would store into an earlier record.
  ++rt_.last_lvalue.serial;
  rt_.last_lvalue.index = 0;
  advance();
  if (tok().kind == kOperator && (tok().value == kOpIncrement || tok().value == kOpDecrement)) {
    // Post-increment: the value is the one before the step.
    if (type == T_REF) copy_to_temp(rt_, cell);
    step_storage(tok().value == kOpIncrement ? 1 : -1, var, 0);
    rt_.last_lvalue.record = std::move(var);
    advance();
    return type;
  }
  if (!is_char(tok(), '[')) {
    rt_.last_lvalue.record = std::move(var);
    return type;
  }
  if (type != T_REF) raise_error(ErrorCode::kPointerExpected);
  rt_.last_lvalue.record = var;
  return subscript(var, cell);
}

TypeCode Evaluator::subscript(const RecordRef& var, ValueCell& cell) {
  // Entered with '[' current. eval_expression reads on from there and puts back the token after
  // the index, so the first advance() must find ']' and the second steps past it.
  auto index = [&]() -> int64_t {
    ValueCell sub;
    const TypeCode st = eval_expression(rt_, sub);
    const int64_t i = cell_as_int(sub, st);
    advance();
    if (!is_char(tok(), ']')) raise_error(ErrorCode::kSyntaxError);
    if (i < 0) raise_error(ErrorCode::kIndexOutOfRange);
    advance();
    return i;
  };
  // The target is fetched before any index is evaluated, so an index expression that reassigns the
  // variable does not change which record is read.
  RecordRef target = var->target_ref();
  int64_t flat = index();
  if (is_char(tok(), '[')) {
    const int64_t j = index();
    if (!target) raise_error(ErrorCode::kNullPointer);
    // Rows are stored one after another: with 4 columns, x[2][3] is element 4 * 2 + 3 = 11. The
    // 64-bit product cannot wrap before the bound check below.
    flat = static_cast<int64_t>(target->columns) * flat + j;
  }
  if (!target) raise_error(ErrorCode::kNullPointer);
  if (flat >= target->count) raise_error(ErrorCode::kIndexOutOfRange);
  read_element(*target, flat, cell);
  rt_.last_lvalue.record = target;
  rt_.last_lvalue.index = flat;
  ++rt_.last_lvalue.serial;
  return target->type;
}

TypeCode Evaluator::user_call(ValueCell& cell) {
  const uint32_t code = token_code(tok());
  const FunctionRecord* f = rt_.function_tree.find(code);
  if (f == nullptr) raise_error(ErrorCode::kFunctionUndefined);
  // Code and return type are saved first because the call moves the current token and runs other
  // code.
  const TypeCode return_type = f->return_type;
  call_function(rt_, code);
  ReturnSlot slot = std::move(rt_.return_slot);
  // The slot is shared by all calls, so it is emptied once its value is taken, and a later call
  // cannot pick up this result.
  rt_.return_slot.clear();
  cell = std::move(slot.value);
  // The value is converted from the type the return produced to the type the function was declared
  // with.
  const TypeCode t = convert(slot.type, return_type, cell);
  advance();
  return t;
}

TypeCode Evaluator::builtin_call(ValueCell& cell) {
  const Builtin* b = find_builtin(token_code(tok()));
  if (b == nullptr || b->handler == nullptr) raise_error(ErrorCode::kFunctionUndefined);
  cell.clear();
  const int32_t t = call_builtin(rt_, *b, cell);
  advance();
  // A result code outside T_CHAR to T_REF is no value type, so the call then counts as an int.
  if (t < T_CHAR || t > T_REF) return T_INT;
  return static_cast<TypeCode>(t);
}

}  // namespace

// ---------------------------------------------------------------------------

TypeCode eval_expression(Runtime& rt, ValueCell& cell) {
  TokenState& ts = *rt.tokens;
  // The position stands before the expression here, so its first token is still to be read.
  next_token(ts);
  if (is_end(ts.token)) raise_error(ErrorCode::kNoExpression);
  if (is_char(ts.token, ';')) {
    // An empty expression counts as the int 0, and the ';' is put back for the caller to find.
    cell = ValueCell::of_int(0);
    unread_token(ts);
    return T_INT;
  }
  const TypeCode t = Evaluator(rt).assignment(cell);
  // The token that ended the expression is put back, so the caller's next read returns it.
  unread_token(ts);
  return t;
}

// Unlike eval_expression, this expects the first token to be current already and leaves the token
// after the expression current, putting nothing back.
TypeCode eval_assignment(Runtime& rt, ValueCell& cell) {
  return Evaluator(rt).assignment(cell);
}

void copy_to_temp(Runtime& rt, ValueCell& cell, int64_t elements) {
  if (!cell.ref) raise_error(ErrorCode::kNullPointer);
  RecordRef copy = copy_record(*cell.ref);
  // `elements` may be negative, as for p - n; only the copy's position changes.
  copy->position += elements;
  rt.temp_list.append(copy);
  // The element size is read before the move below leaves `copy` empty.
  cell.aux = copy->elem_size;
  cell.ref = std::move(copy);
}

}  // namespace qvex::interp
