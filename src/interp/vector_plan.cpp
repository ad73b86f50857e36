/*
 * Plans the range and body of a counting loop as data that the executor can run chunk by chunk,
 * storing nothing itself. The methods from additive down to primary form a recursive descent
 * parser; each returns the index of a node in the current statement. Operations on scalars are
 * folded into constants at once, while those with a vector operand become nodes added after their
 * operands, the order in which they are evaluated. Range, domain and zero-divisor errors are kept
 * as node faults until the statement runs; give_up throws to hand the loop back. plan_body needs
 * set_range first and the loop variable at the range's lowest value.
 */
#include "interp/vector_plan.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "interp/builtins.h"
#include "interp/expressions.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

#include "interp/token_codes.h"

namespace qvex::interp::vec {

// Rewrites the loop as n ascending values lo, lo + step, ... hi, whichever way it counts. A loop
// that would not run even once is refused, so the plain loop deals with it. The sums are done in
// 64 bits, so int inputs cannot overflow them.
std::optional<Range> make_range(int64_t start, int op, int64_t bound, int64_t step) {
  const bool up = op == kOpLess || op == kOpLessEqual;
  if (up ? step <= 0 : step >= 0) return std::nullopt;  // the step must move toward the bound
  const int64_t a = up ? step : -step;
  int64_t n = 0;
  switch (op) {
    case kOpLess:
      if (start >= bound) return std::nullopt;
      // Rounds up, because a partial last step still runs: from 0 below 10 by 3, (10 - 0 + 3 - 1)
      // / 3 = 4 values (0, 3, 6, 9), and the final value is 12. With <= the bound itself counts,
      // hence the round down plus one.
      n = (bound - start + a - 1) / a;
      break;
    case kOpLessEqual:
      if (start > bound) return std::nullopt;
      n = (bound - start) / a + 1;
      break;
    case kOpGreater:
      if (start <= bound) return std::nullopt;
      n = (start - bound + a - 1) / a;
      break;
    default:
      if (start < bound) return std::nullopt;
      n = (start - bound) / a + 1;
      break;
  }
  const int64_t final_value = up ? start + n * a : start - n * a;
  if (final_value < std::numeric_limits<int32_t>::min() ||
      final_value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;  // the plain loop's variable would wrap around
  }
  Range r;
  r.step = a;
  r.n = n;
  r.downward = !up;
  // Counting down from 10 while above 0 by 3 visits 10, 7, 4, 1, so lo is 1, hi is 10, step is 3
  // and the final value is -2. Only a plain copy needs the original direction, which `downward`
  // keeps.
  r.lo = up ? start : start - (n - 1) * a;
  r.hi = up ? start + (n - 1) * a : start;
  r.final_value = static_cast<int32_t>(final_value);
  return r;
}

// Gives the half-open byte interval of one element, counted from the record's own position, so
// that records sharing storage can be compared by address. Storage holding references has no such
// interval.
std::optional<Touch> storage_of(const VarRecord& rec, int64_t index) {
  if (!rec.has_storage() || rec.data->holds_refs()) return std::nullopt;
  const int64_t size = rec.elem_size > 0 ? rec.elem_size : 1;
  const auto base = reinterpret_cast<uintptr_t>(rec.data->bytes());
  const uintptr_t at = base + static_cast<uintptr_t>((rec.position + index) * size);
  return Touch{at, at + static_cast<uintptr_t>(size)};
}

namespace {

ElemType elem_of(TypeCode t) {
  switch (t) {
    case T_CHAR:
      return ElemType::kChar;
    case T_INT:
      return ElemType::kInt;
    case T_FLOAT:
      return ElemType::kFloat;
    case T_DOUBLE:
      return ElemType::kDouble;
    default:
      give_up();
  }
}

vec::Scalar scalar_of(const ValueCell& c, TypeCode t) {
  vec::Scalar s;
  switch (t) {
    case T_CHAR:
      s.c = c.c;
      break;
    case T_INT:
      s.i = c.i;
      break;
    case T_FLOAT:
      s.f = c.f;
      break;
    case T_DOUBLE:
      s.d = c.d;
      break;
    default:
      give_up();
  }
  return s;
}

}  // namespace

// Returns the same node if the type already fits. A scalar is converted now and keeps its fault; a
// vector gets a conversion node that runs on each chunk.
int Planner::convert_to(int i, ElemType t) {
  if (node(i).type == t) return i;
  if (!node(i).vector) {
    const Node& c = node(i);
    return constant(t, vec::convert_scalar(c.value, c.type, t), c.fault);
  }
  Node n;
  n.kind = NodeKind::kConvert;
  n.type = t;
  n.vector = true;
  n.a = i;
  return add(n);
}

int Planner::binary(char op, int a, int b) {
  // ElemType is ordered by width, so the larger value is the common type: char with int gives int,
  // and a float view times a double literal is computed in double.
  const ElemType t = std::max(node(a).type, node(b).type);
  a = convert_to(a, t);
  b = convert_to(b, t);
  ErrorCode fault = ErrorCode::kNone;
  if (op == '%' && (t == ElemType::kFloat || t == ElemType::kDouble)) {
    fault = ErrorCode::kIllegalFloatOperator;
  }
  if (!node(a).vector && !node(b).vector) {
    vec::Scalar r;
    if (fault == ErrorCode::kNone) {
      // The left operand's fault wins over the right's, and an operand's fault wins over a zero
      // divisor found here, since a faulted operand has no usable value.
      fault = node(a).fault != ErrorCode::kNone ? node(a).fault : node(b).fault;
    }
    if (fault == ErrorCode::kNone && !vec::scalar_binary(op, t, node(a).value, node(b).value, r)) {
      fault = ErrorCode::kZeroDataValue;
    }
    // The fault travels with the constant instead of being raised now, so that statements earlier
    // in the body take effect before it is reported.
    return constant(t, r, fault);
  }
  Node n;
  n.kind = NodeKind::kBinary;
  n.type = t;
  n.vector = true;
  n.op = op;
  n.a = a;
  n.b = b;
  n.fault = fault;
  return add(n);
}

// Records the bytes of a scalar that planning reads once and treats as fixed for the whole range;
// the dependence check needs them to detect a body that writes that scalar.
void Planner::note_scalar(const VarRecord& rec, int64_t index) {
  if (const std::optional<Touch> t = storage_of(rec, index)) s_->scalar_reads.push_back(*t);
}

// Scans, without evaluating, the tokens up to `terminator` at depth 0 (left
// unread) and accepts only expressions without side effects whose value
// cannot depend on the loop: literals, plain variables and + - * / % with
// parentheses. The loop variable may stand only first (as in i + 2).
bool Planner::scan_restricted(char terminator, bool allow_loop_var_first, bool ints_only) {
  int depth = 0;
  bool first = true;
  for (;;) {
    next();
    const Token& t = tok();
    if (is_end(t)) return false;
    // Tested before the ")" branch below, so with ")" as terminator the step's closing parenthesis
    // ends the scan instead of taking the depth below zero.
    if (depth == 0 && is_char(t, terminator)) {
      unread();
      // An empty expression is refused.
      return !first;
    }
    if (t.kind == kInteger || t.kind == kCharConstant) {
    } else if (t.kind == kFloating) {
      if (ints_only) return false;
    } else if (is_variable_token(t)) {
      if (token_code(t) == loop_var_ && !(first && allow_loop_var_first)) return false;
      if (ints_only) {
        const VarRecord* rec = lookup(t);
        if (!rec || (rec->type != T_INT && rec->type != T_CHAR)) return false;
      }
      const Token after = peek_token(st_);
      // A subscript, a call or a postfix ++ or -- after the name would need more than the
      // variable's own value, or would change it.
      if (is_char(after, '[') || is_char(after, '(') || is_operator(after, kOpIncrement) ||
          is_operator(after, kOpDecrement)) {
        return false;
      }
    } else if (is_char(t, '(')) {
      ++depth;
    } else if (is_char(t, ')')) {
      if (--depth < 0) return false;
    } else if (!(is_char(t, '+') || is_char(t, '-') || is_char(t, '*') || is_char(t, '/') ||
                 is_char(t, '%'))) {
      return false;
    }
    first = false;
  }
}

// Notes, for the dependence test, every variable read by the expression that
// follows up to `terminator`; the position is left where it was.
void Planner::note_variables(char terminator) {
  const TokenMark m = st_.mark();
  int depth = 0;
  for (;;) {
    next();
    const Token& t = tok();
    if (is_end(t)) break;
    if (is_char(t, '(')) ++depth;
    if (is_char(t, ')') && --depth < 0) break;
    if (depth == 0 && is_char(t, terminator)) break;
    // The loop variable is left out here because recognise has already noted its storage.
    if (!is_variable_token(t) || token_code(t) == loop_var_) continue;
    const VarRecord* rec = lookup(t);
    if (!rec) give_up();  // the plain loop reports it
    note_scalar(*rec, 0);
  }
  st_.restore(m);
}

// Evaluates the restricted expression that follows (up to `terminator`, left
// unread) as an int, with the loop variable holding the range's first value.
int Planner::scalar_expression(char terminator) {
  // Noting comes first because it puts the position back, whereas evaluation moves it past the
  // expression.
  note_variables(terminator);
  ValueCell cell;
  const TypeCode type = eval_expression(rt_, cell);
  // A floating value is not truncated: with a bound of 2.5, i < 2.5 still runs for i = 2, which a
  // bound of 2 would lose.
  if (type != T_INT && type != T_CHAR) give_up();
  return type == T_CHAR ? cell.c : cell.i;
}

// A subscript whose first token is the loop variable: i, i + c or i - c with
// c free of the loop variable. Returns its value at the range's first index
// minus that index; nullopt when the subscript does not start with the loop
// variable (position unchanged). Any other shape gives up.
std::optional<int64_t> Planner::linear_offset() {
  const TokenMark m = st_.mark();
  next();
  if (!(is_variable_token(tok()) && token_code(tok()) == loop_var_)) {
    st_.restore(m);
    return std::nullopt;
  }
  next();
  const bool plain = is_char(tok(), ']');
  const bool additive = is_char(tok(), '+') || is_char(tok(), '-');
  st_.restore(m);
  // Only i, i + c and i - c move by exactly the loop's step. Something like i * 2 also starts with
  // the loop variable, but has no constant offset from it.
  if (!plain && !additive) give_up();
  if (!scan_restricted(']', true, false)) give_up();
  st_.restore(m);
  // Evaluated with the loop variable at range_.lo, so subtracting lo leaves the constant part: for
  // i + 2 with lo = 1 the value is 3 and the offset is 2.
  return static_cast<int64_t>(scalar_expression(']')) - range_.lo;
}

// `offset` is what to add to the loop variable to get the flat index; lo_index and hi_index are
// that flat index at the two ends of the range. Checking the ends covers everything between, as
// the index grows steadily.
int Planner::view(const VarRecord& elems, int64_t offset, int64_t lo_index, int64_t hi_index) {
  Node n;
  n.kind = NodeKind::kView;
  n.type = elem_of(elems.type);
  n.vector = true;
  // The record's position is folded into the shift because `data` is the start of the storage; the
  // executor adds the loop value to get the element number.
  n.shift = elems.position + offset;
  n.data = elems.data->bytes();
  // The plain loop's own checks: no negative subscript, the flat index below
  // `count`, and never outside the storage.
  if (lo_index < 0 || hi_index >= elems.count || hi_index >= elems.extent()) {
    n.fault = ErrorCode::kIndexOutOfRange;
    n.data = nullptr;
  }
  const int i = add(n);
  // Listed as read for the dependence check; plan_statement takes the entry out again when the
  // view turns out to be an assignment target.
  s_->reads.push_back(i);
  return i;
}

// After the name of a reference variable: one or two subscripts.
int Planner::subscripted(const VarRecord& var) {
  const VarRecord* elems = var.target();
  if (!elems || !elems->has_storage() || elems->type == T_REF || elems->data->holds_refs()) {
    give_up();  // null, unbound or an array of references: the plain loop decides
  }
  const std::optional<int64_t> off = linear_offset();
  int64_t first = 0;
  if (!off) {
    scalar_subscript_shape();
    first = scalar_expression(']');
  }
  next();  // ']'
  if (!is_char(tok(), ']')) give_up();
  const TokenMark m = st_.mark();
  next();
  if (is_char(tok(), '[')) {
    // A view advances by the loop's step, while m[i][0] would have to advance by a whole row of
    // `columns` elements each time.
    if (off) give_up();  // the loop variable in the first of two subscripts
    // Rows are laid end to end: with 10 columns, m[2][i + 1] over i = 0..7 becomes offset 21 and
    // flat indices 21 to 28.
    const int64_t row = static_cast<int64_t>(elems->columns) * first;
    const std::optional<int64_t> off2 = linear_offset();
    int64_t second = 0;
    if (!off2) {
      scalar_subscript_shape();
      second = scalar_expression(']');
    }
    next();
    if (!is_char(tok(), ']')) give_up();
    if (off2) {
      // A negative subscript must be caught before the two are combined, as the flat index can
      // hide it: with 10 columns, row -1 and column 15 give 5. The -1 passed as an index makes
      // view record the fault.
      if (first < 0) {
        return view(*elems, 0, -1, -1);  // reported as out of range
      }
      // The same holds for the second subscript: row 1 and column -1 give the flat index 9, which
      // looks valid.
      if (range_.lo + *off2 < 0) return view(*elems, 0, -1, -1);
      return view(*elems, row + *off2, row + range_.lo + *off2, row + range_.hi + *off2);
    }
    if (first < 0 || second < 0 || row + second >= elems->count ||
        row + second >= elems->extent()) {
      return constant(ElemType::kInt, {}, ErrorCode::kIndexOutOfRange);
    }
    ValueCell cell;
    // Neither subscript depends on the loop, so the element is read once and becomes a constant,
    // and its bytes are noted in case the body writes it.
    read_element(*elems, row + second, cell);
    note_scalar(*elems, row + second);
    return constant(elem_of(elems->type), scalar_of(cell, elems->type));
  }
  st_.restore(m);
  if (off) {
    return view(*elems, *off, range_.lo + *off, range_.hi + *off);
  }
  if (first < 0 || first >= elems->count || first >= elems->extent()) {
    return constant(ElemType::kInt, {}, ErrorCode::kIndexOutOfRange);
  }
  ValueCell cell;
  read_element(*elems, first, cell);
  note_scalar(*elems, first);
  return constant(elem_of(elems->type), scalar_of(cell, elems->type));
}

int Planner::variable(uint32_t code) {
  const VarRecord* var = lookup(tok());
  if (!var) give_up();
  const TokenMark m = st_.mark();
  next();
  const Token& after = tok();
  if (is_operator(after, kOpIncrement) || is_operator(after, kOpDecrement)) give_up();
  // The loop variable becomes an index node, filled with the range's values for each chunk. Its
  // current value must not be folded into a constant like that of other scalars.
  if (code == loop_var_) {
    st_.restore(m);
    if (var->type != T_INT) give_up();
    Node n;
    n.kind = NodeKind::kIndex;
    n.type = ElemType::kInt;
    n.vector = true;
    return add(n);
  }
  if (is_char(after, '[')) {
    if (var->type != T_REF) raise_error(ErrorCode::kPointerExpected);
    return subscripted(*var);
  }
  st_.restore(m);
  if (var->type == T_REF || !is_scalar_type(var->type)) give_up();
  ValueCell cell;
  read_element(*var, 0, cell);
  note_scalar(*var, 0);
  return constant(elem_of(var->type), scalar_of(cell, var->type));
}

// Prefix '*' (repeatable) before a plain variable: scalars only.
int Planner::deref() {
  // Starts at 1 because unary has already consumed the first star; **p therefore follows two
  // references, each of which must be bound.
  int levels = 1;
  for (;;) {
    next();
    if (!is_char(tok(), '*')) break;
    ++levels;
  }
  if (!is_variable_token(tok()) || token_code(tok()) == loop_var_) give_up();
  const VarRecord* rec = lookup(tok());
  if (!rec) give_up();
  const Token after = peek_token(st_);
  // Postfix operators bind tighter than the star, so *p[i] and *p++ are not a dereference of the
  // plain variable.
  if (is_char(after, '[') || is_operator(after, kOpIncrement) || is_operator(after, kOpDecrement)) {
    give_up();
  }
  for (int k = 0; k < levels; ++k) {
    if (rec->type != T_REF) give_up();
    rec = rec->target();
    if (!rec) give_up();
  }
  if (!is_scalar_type(rec->type)) give_up();
  ValueCell cell;
  read_element(*rec, 0, cell);
  note_scalar(*rec, 0);
  return constant(elem_of(rec->type), scalar_of(cell, rec->type));
}

int Planner::builtin_call(uint32_t code) {
  const Builtin* row = find_array_builtin(code);
  const vec::ElementFunction* fn = row ? row->element : nullptr;
  if (!fn) give_up();
  next();
  if (!is_char(tok(), '(')) give_up();
  // -1 marks an absent argument; the executor passes a second buffer to the function only when b
  // is not negative.
  int args[2] = {-1, -1};
  for (int k = 0; k < fn->arity; ++k) {
    args[k] = additive();
    next();
    const char want = k + 1 < fn->arity ? ',' : ')';
    if (!is_char(tok(), want)) give_up();
    const ElemType t = node(args[k]).type;
    if (fn->int_argument) {
      // The plain call takes an int only; anything else is its error to report.
      if (t != ElemType::kInt) give_up();
    } else {
      args[k] = convert_to(args[k], ElemType::kDouble);
    }
  }
  const ElemType result = fn->int_argument ? ElemType::kInt : ElemType::kDouble;
  bool any_vector = false;
  for (int k = 0; k < fn->arity; ++k) any_vector = any_vector || node(args[k]).vector;
  // With scalar arguments only, the function is applied once here, and a value outside its domain
  // becomes a fault of the constant. One vector argument is enough to need a node.
  if (!any_vector) {
    ErrorCode fault = node(args[0]).fault;
    if (fault == ErrorCode::kNone && fn->arity == 2) fault = node(args[1]).fault;
    vec::Scalar r;
    if (fault == ErrorCode::kNone &&
        !vec::scalar_call(*fn, node(args[0]).value,
                          fn->arity == 2 ? node(args[1]).value : vec::Scalar{}, r)) {
      fault = ErrorCode::kValueOutOfRange;
    }
    return constant(result, r, fault);
  }
  Node n;
  n.kind = NodeKind::kCall;
  n.type = result;
  n.vector = true;
  n.fn = fn;
  n.a = args[0];
  n.b = args[1];
  return add(n);
}

int Planner::primary() {
  next();
  const Token& t = tok();
  if (is_char(t, '(')) {
    const TokenMark m = st_.mark();
    next();
    if (tok().kind == kType) {
      const TypeCode to = type_of_keyword(token_code(tok()));
      next();
      if (!is_char(tok(), ')')) give_up();  // a pointer cast, or the plain loop's error
      // A cast applies to the next unary operand only: (double)7 / 2 converts the 7 first and
      // gives 3.5.
      const int operand = unary();
      return convert_to(operand, elem_of(to));
    }
    st_.restore(m);
    const int inner = additive();
    next();
    if (!is_char(tok(), ')')) give_up();
    return inner;
  }
  switch (t.kind) {
    case kInteger:
      return constant(ElemType::kInt, vec::Scalar::of_int(t.value));
    case kCharConstant:
      return constant(ElemType::kChar, vec::Scalar::of_char(static_cast<int8_t>(t.value)));
    case kFloating:
      return constant(ElemType::kDouble, vec::Scalar::of_double(t.fvalue));
    case kGlobal:
    case kLocal:
      return variable(token_code(t));
    case kBuiltinFunction:
      return builtin_call(token_code(t));
    default:
      give_up();
  }
}

int Planner::unary() {
  const TokenMark m = st_.mark();
  next();
  if (is_char(tok(), '-')) {
    const int operand = unary();
    // A negated scalar is folded too, and keeps the operand's fault so that the error is still
    // reported.
    if (!node(operand).vector) {
      vec::Scalar r;
      vec::scalar_negate(node(operand).type, node(operand).value, r);
      return constant(node(operand).type, r, node(operand).fault);
    }
    Node n;
    n.kind = NodeKind::kNeg;
    n.type = node(operand).type;
    n.vector = true;
    n.a = operand;
    return add(n);
  }
  if (is_char(tok(), '*')) {
    st_.restore(m);
    next();
    return deref();
  }
  st_.restore(m);
  return primary();
}

int Planner::multiplicative() {
  int left = unary();
  for (;;) {
    char op = 0;
    if (!take_token_if(st_, [&op](const Token& t) {
          op = is_char(t, '*') ? '*' : is_char(t, '/') ? '/' : is_char(t, '%') ? '%' : 0;
          return op != 0;
        })) {
      return left;
    }
    // Operators group from the left, which decides what is folded: 2 * 3 * a[i] leaves one
    // multiplication by 6, while a[i] * 2 * 3 keeps two.
    left = binary(op, left, unary());
  }
}

int Planner::additive() {
  int left = multiplicative();
  for (;;) {
    char op = 0;
    if (!take_token_if(st_, [&op](const Token& t) {
          op = is_char(t, '+') ? '+' : is_char(t, '-') ? '-' : 0;
          return op != 0;
        })) {
      return left;
    }
    left = binary(op, left, multiplicative());
  }
}

// One statement of the body; false at the block's closing brace.
bool Planner::plan_statement(std::vector<Statement>& out) {
  next();
  const Token& t = tok();
  // The brace stays consumed, which leaves the position after the body as the for statement
  // expects.
  if (is_brace(t, '}')) return false;
  if (t.kind == kKeyword || t.kind == kType || t.kind == kBrace || is_end(t)) give_up();
  // An empty statement counts as planned but adds nothing to run.
  if (is_char(t, ';')) return true;
  unread();
  out.emplace_back();
  // Set again for each statement, since growing the vector may move the earlier ones. Node indices
  // are relative to this statement.
  s_ = &out.back();
  const int left = additive();
  next();
  if (is_char(tok(), ';')) {
    if (!node(left).vector) give_up();  // a scalar statement: the plain loop
    s_->value = left;
    return true;
  }
  if (tok().kind != kCompoundAssign) give_up();
  const int code = tok().value;
  // Only an array element that moves with the loop can be a target. A sum such as s += a[i] has a
  // scalar on the left and runs as a plain loop.
  if (node(left).kind != NodeKind::kView) give_up();
  s_->target = left;
  // The target is written, not read, unless the operator combines with it.
  s_->reads.erase(std::find(s_->reads.begin(), s_->reads.end(), left));
  const ElemType lt = node(left).type;
  const int right = additive();
  next();
  if (!is_char(tok(), ';')) give_up();
  if (code == kAssignPlain) {
    const int value = convert_to(right, lt);
    s_->value = value;
    // Looked up after convert_to, which may add a node. A bare view on the right is copied element
    // by element in loop order without the result buffer, even when the types differ.
    const Node& r = node(right);
    if (r.kind == NodeKind::kView && r.fault == ErrorCode::kNone) {
      s_->plain_copy = true;
      s_->copy_source = right;
    }
    return true;
  }
  // The element loops know + - * / %; the other compound assignments run plain.
  const char op = compound_operator(code);
  if (op != '+' && op != '-' && op != '*' && op != '/' && op != '%') give_up();
  // A compound assignment also reads its target, so the view goes back into the reads.
  s_->reads.push_back(left);
  // The right side is converted before combining, so with an int target a[i] *= 2.5 multiplies by
  // 2.
  const int combined = binary(op, left, convert_to(right, lt));
  // Combining happens in the target's type.
  node(combined).type = lt;
  s_->value = combined;
  return true;
}

std::vector<Statement> Planner::plan_body() {
  std::vector<Statement> out;
  next();
  if (is_brace(tok(), '{')) {
    bool any = false;
    while (plan_statement(out)) any = true;
    if (!any) give_up();  // an empty block
    return out;
  }
  unread();
  // A lone ";" is accepted as a body: the plan is then empty, and the driver only sets the loop
  // variable to its final value.
  if (!plan_statement(out)) give_up();
  return out;
}

}  // namespace qvex::interp::vec
