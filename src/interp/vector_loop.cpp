// Vector evaluation of counting for loops: the fast path that the for statement offers its loop to.
//
// The attempt runs in three steps, so that giving up never leaves anything
// behind:
//   1. recognise the loop (condition, bound, step) and compute its range;
//   2. plan every statement of the body into a small expression graph of
//      element views, scalars and operations, reading scalars and checking
//      views as the statement would, but storing nothing;
//   3. check that evaluating statement by statement over the whole range gives
//      the loop's result (the dependence test below), then run the plans.
// Each statement's right side is evaluated chunk by chunk into one result
// buffer before anything is stored, so its errors leave its target untouched
// and its reads see the values from before the statement; a plain copy of one
// view into another is done element by element in the loop's own order.
#include "interp/vector_loop.h"
#include "interp/tokens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "interp/builtins.h"
#include "interp/errors.h"
#include "interp/expressions.h"
#include "interp/runtime.h"
#include "interp/token_codes.h"
#include "interp/token_line.h"
#include "interp/vector_kernels.h"

namespace qvex::interp {
namespace {

using vec::ElemType;

// Thrown inside the attempt when the loop has to run as a plain loop.
struct GiveUp {};
[[noreturn]] void give_up() {
  throw GiveUp{};
}

// ---------------------------------------------------------------------------
// Tokens

// ---------------------------------------------------------------------------
// The range

// The loop's index values, in increasing order lo, lo + step, ... hi, and the
// direction in which the plain loop visits them.
struct Range {
  int64_t lo = 0;
  int64_t hi = 0;
  int64_t step = 1;
  int64_t n = 0;  // number of values
  bool downward = false;
  int32_t final_value = 0;  // what the plain loop leaves in the variable
  int64_t at(int64_t m) const { return lo + m * step; }
};

// ---------------------------------------------------------------------------
// Memory touched by the body, for the dependence test

struct Touch {
  uintptr_t begin = 0;  // bytes [begin, end)
  uintptr_t end = 0;
  bool overlaps(const Touch& o) const { return begin < o.end && o.begin < end; }
};

// A view over the range: element k at address base + k * size.
struct ViewAccess {
  intptr_t base = 0;
  int size = 1;
  Touch touch;
};

// ---------------------------------------------------------------------------
// Plans

enum class NodeKind : uint8_t { kConst, kView, kIndex, kNeg, kBinary, kConvert, kCall };

struct Node {
  NodeKind kind = NodeKind::kConst;
  ElemType type = ElemType::kInt;
  bool vector = false;
  vec::Scalar value;  // kConst
  // kView: element k of the range is at `data + (shift + k) * size`.
  uint8_t* data = nullptr;
  int64_t shift = 0;
  char op = 0;  // kBinary: + - * / %
  int a = -1;   // operands (indexes of earlier nodes)
  int b = -1;
  const vec::ElementFunction* fn = nullptr;  // kCall
  ErrorCode fault = ErrorCode::kNone;        // met while planning, reported in order
};

struct Statement {
  std::vector<Node> nodes;  // in evaluation order: operands before their users
  int target = -1;          // the left view (kView node), -1 for a dropped value
  int value = -1;           // the node whose value is stored, in the target's type
  bool plain_copy = false;  // "=" of one view (converted or not) into the target
  int copy_source = -1;
  std::vector<int> reads;           // kView nodes read
  std::vector<Touch> scalar_reads;  // scalars read while planning
};

class Planner {
 public:
  Planner(Runtime& rt, uint32_t loop_var) : rt_(rt), st_(*rt.tokens), loop_var_(loop_var) {}

  // Scalars read while recognising the loop go to `setup`.
  void begin(Statement& setup) { s_ = &setup; }
  bool recognise(const ForLoop& loop, VarRecord*& var, Range& range);
  void set_range(const Range& r) { range_ = r; }
  // Plans the body; on return the position is after it.
  std::vector<Statement> plan_body();

 private:
  int next() { return next_token(st_); }
  const Token& tok() const { return st_.token; }
  void unread() { unread_token(st_); }

  bool step_shape();
  bool plan_statement(std::vector<Statement>& out);
  int additive();
  int multiplicative();
  int unary();
  int primary();
  int variable(uint32_t code);
  int builtin_call(uint32_t code);
  int subscripted(const VarRecord& var);
  int deref();

  int add(Node n) {
    s_->nodes.push_back(n);
    return static_cast<int>(s_->nodes.size()) - 1;
  }
  Node& node(int i) { return s_->nodes[static_cast<size_t>(i)]; }
  int constant(ElemType t, vec::Scalar v, ErrorCode fault = ErrorCode::kNone) {
    Node n;
    n.kind = NodeKind::kConst;
    n.type = t;
    n.value = v;
    n.fault = fault;
    return add(n);
  }
  int convert_to(int i, ElemType t);
  int binary(char op, int a, int b);

  const VarRecord* lookup(const Token& t) const {
    return t.kind == kLocal ? rt_.find_local(token_code(t)) : rt_.find_global(token_code(t));
  }
  void note_scalar(const VarRecord& rec, int64_t index);
  void note_variables(char terminator);
  int scalar_expression(char terminator);
  std::optional<int64_t> linear_offset();
  bool scan_restricted(char terminator, bool allow_loop_var_first, bool ints_only);
  // A subscript free of the loop variable and of side effects, or give up.
  void scalar_subscript_shape() {
    const TokenMark m = st_.mark();
    if (!scan_restricted(']', false, false)) give_up();
    st_.restore(m);
  }
  int view(const VarRecord& elems, int64_t offset, int64_t lo_index, int64_t hi_index);

  Runtime& rt_;
  TokenState& st_;
  uint32_t loop_var_;
  Range range_;
  Statement* s_ = nullptr;
};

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
      fault = node(a).fault != ErrorCode::kNone ? node(a).fault : node(b).fault;
    }
    if (fault == ErrorCode::kNone && !vec::scalar_binary(op, t, node(a).value, node(b).value, r)) {
      fault = ErrorCode::kZeroDataValue;
    }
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

void Planner::note_scalar(const VarRecord& rec, int64_t index) {
  if (!rec.has_storage() || rec.data->holds_refs()) return;
  const int64_t size = rec.elem_size > 0 ? rec.elem_size : 1;
  const auto base = reinterpret_cast<uintptr_t>(rec.data->bytes());
  const uintptr_t at = base + static_cast<uintptr_t>((rec.position + index) * size);
  s_->scalar_reads.push_back({at, at + static_cast<uintptr_t>(size)});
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
    if (depth == 0 && is_char(t, terminator)) {
      unread();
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
  note_variables(terminator);
  ValueCell cell;
  const TypeCode type = eval_expression(rt_, cell);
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
  if (!plain && !additive) give_up();
  if (!scan_restricted(']', true, false)) give_up();
  st_.restore(m);
  return static_cast<int64_t>(scalar_expression(']')) - range_.lo;
}

int Planner::view(const VarRecord& elems, int64_t offset, int64_t lo_index, int64_t hi_index) {
  Node n;
  n.kind = NodeKind::kView;
  n.type = elem_of(elems.type);
  n.vector = true;
  n.shift = elems.position + offset;
  n.data = elems.data->bytes();
  // The plain loop's own checks: no negative subscript, the flat index below
  // `count`, and never outside the storage.
  if (lo_index < 0 || hi_index >= elems.count || hi_index >= elems.extent()) {
    n.fault = ErrorCode::kIndexOutOfRange;
    n.data = nullptr;
  }
  const int i = add(n);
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
    if (off) give_up();  // the loop variable in the first of two subscripts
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
      if (first < 0) {
        return view(*elems, 0, -1, -1);  // reported as out of range
      }
      if (range_.lo + *off2 < 0) return view(*elems, 0, -1, -1);
      return view(*elems, row + *off2, row + range_.lo + *off2, row + range_.hi + *off2);
    }
    if (first < 0 || second < 0 || row + second >= elems->count ||
        row + second >= elems->extent()) {
      return constant(ElemType::kInt, {}, ErrorCode::kIndexOutOfRange);
    }
    ValueCell cell;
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
  const vec::ElementFunction* fn = row ? vec::element_function(row->name) : nullptr;
  if (!fn) give_up();
  next();
  if (!is_char(tok(), '(')) give_up();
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
    const Token t = peek_token(st_);
    const char op = is_char(t, '*') ? '*' : is_char(t, '/') ? '/' : is_char(t, '%') ? '%' : 0;
    if (!op) return left;
    next();
    left = binary(op, left, unary());
  }
}

int Planner::additive() {
  int left = multiplicative();
  for (;;) {
    const Token t = peek_token(st_);
    const char op = is_char(t, '+') ? '+' : is_char(t, '-') ? '-' : 0;
    if (!op) return left;
    next();
    left = binary(op, left, multiplicative());
  }
}

// One statement of the body; false at the block's closing brace.
bool Planner::plan_statement(std::vector<Statement>& out) {
  next();
  const Token& t = tok();
  if (is_brace(t, '}')) return false;
  if (t.kind == kKeyword || t.kind == kType || t.kind == kBrace || is_end(t)) give_up();
  if (is_char(t, ';')) return true;
  unread();
  out.emplace_back();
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
  s_->reads.push_back(left);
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
  if (!plan_statement(out)) give_up();
  return out;
}

// ---------------------------------------------------------------------------
// The dependence test: can the statements be run one after the other over the
// whole range and still give what the loop gives?

ViewAccess access_of(const Node& n, const Range& r) {
  ViewAccess a;
  a.size = vec::elem_size(n.type);
  a.base = reinterpret_cast<intptr_t>(n.data) + static_cast<intptr_t>(n.shift) * a.size;
  a.touch.begin = static_cast<uintptr_t>(a.base + r.lo * a.size);
  a.touch.end = static_cast<uintptr_t>(a.base + (r.hi + 1) * a.size);
  return a;
}

// Element j of the range is written by `w`, element k read by `r`, with
// j = k + delta. Sets `delta` (in range steps) and returns true when some read
// meets some write at all; false means they never touch the same bytes.
enum class Meet { kNever, kSameIndex, kLater, kEarlier, kUnknown };

// How the read of `r` at index k relates to the write of `w` to the same
// element, in the order of the plain loop: at the same index, at an index the
// loop reaches later, or at one it passed already.
Meet meet(const ViewAccess& r, const ViewAccess& w, const Range& range) {
  if (!r.touch.overlaps(w.touch)) return Meet::kNever;
  if (r.size != w.size) return Meet::kUnknown;
  const intptr_t diff = r.base - w.base;
  if (diff % r.size != 0) return Meet::kUnknown;
  const int64_t delta = diff / r.size;  // read of index k is the write of index k + delta
  if (delta == 0) return Meet::kSameIndex;
  if (delta % range.step != 0) return Meet::kNever;
  const bool later = range.downward ? delta < 0 : delta > 0;
  return later ? Meet::kLater : Meet::kEarlier;
}

bool statements_commute(const std::vector<Statement>& body, const std::vector<Touch>& extra,
                        const Touch& loop_var, const Range& range) {
  // The loop variable changes from index to index: a body that reads its
  // storage other than as the index (through a pointer) would see one value.
  for (const Statement& st : body) {
    for (const Touch& t : st.scalar_reads) {
      if (t.overlaps(loop_var)) return false;
    }
    for (int ri : st.reads) {
      const Node& rn = st.nodes[static_cast<size_t>(ri)];
      if (rn.fault == ErrorCode::kNone && access_of(rn, range).touch.overlaps(loop_var)) {
        return false;
      }
    }
  }
  for (size_t s = 0; s < body.size(); ++s) {
    const Statement& ws = body[s];
    if (ws.target < 0) continue;
    const Node& wn = ws.nodes[static_cast<size_t>(ws.target)];
    if (wn.fault != ErrorCode::kNone) continue;  // reported before anything is stored
    const ViewAccess w = access_of(wn, range);
    // Scalars are read once, when their statement is planned; the loop reads
    // them at every index. Nothing the body writes may be one of them.
    for (const Touch& t : extra) {
      if (t.overlaps(w.touch)) return false;
    }
    for (const Statement& any : body) {
      for (const Touch& t : any.scalar_reads) {
        if (t.overlaps(w.touch)) return false;
      }
    }
    for (size_t t = 0; t < body.size(); ++t) {
      const Statement& rs = body[t];
      // Two statements writing one element: the fast path leaves the later
      // statement's value, the loop the value of whichever write came last
      // in its order, the earlier statement's when it writes at a later index.
      if (t > s && rs.target >= 0) {
        const Node& other = rs.nodes[static_cast<size_t>(rs.target)];
        if (other.fault == ErrorCode::kNone) {
          const Meet m = meet(access_of(other, range), w, range);
          if (m == Meet::kUnknown || m == Meet::kLater) return false;
        }
      }
      for (int ri : rs.reads) {
        const Node& rn = rs.nodes[static_cast<size_t>(ri)];
        if (rn.fault != ErrorCode::kNone) continue;
        if (t == s && rs.plain_copy && ri == rs.copy_source) continue;  // done in loop order
        const Meet m = meet(access_of(rn, range), w, range);
        if (m == Meet::kNever || m == Meet::kSameIndex) continue;
        if (m == Meet::kUnknown) return false;
        // A later statement reading an element that an earlier one writes at
        // an index the loop has not reached yet would see the new value too
        // soon; an earlier (or the same) statement reading an element written
        // at an index the loop passed already would see the old value.
        if (t > s && m == Meet::kLater) return false;
        if (t <= s && m == Meet::kEarlier) return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Running the plans

// Chunk buffers and the result buffer, kept in the Runtime between loops.
struct Scratch {
  std::vector<vec::Buffer> buffers;
  vec::Buffer result;
};

Scratch& scratch_of(Runtime& rt) {
  if (!rt.vector_scratch) rt.vector_scratch = std::make_shared<Scratch>();
  return *static_cast<Scratch*>(rt.vector_scratch.get());
}

class Executor {
 public:
  Executor(const Range& range, Scratch& scratch)
      : range_(range), buffers_(scratch.buffers), result_(scratch.result) {}

  void run(Statement& s) {
    faults_.assign(s.nodes.size(), ErrorCode::kNone);
    raise_first_fault_of_target(s);
    // A view outside its array ends the run in any case: report the first
    // fault met while planning without reading anything.
    raise_first_fault(s);
    if (s.plain_copy) {
      copy_in_loop_order(s);
      return;
    }
    if (s.target < 0) {
      // A value that is dropped matters only for the errors it can raise.
      if (can_fault(s)) {
        evaluate(s, false);
        raise_first_fault(s);
      }
      return;
    }
    const Node& vnode = s.nodes[static_cast<size_t>(s.value)];
    result_.reset(vnode.type, static_cast<size_t>(range_.n));
    evaluate(s, true);
    raise_first_fault(s);
    store(s.nodes[static_cast<size_t>(s.target)]);
  }

 private:
  void raise_first_fault_of_target(const Statement& s) {
    if (s.target >= 0) {
      const ErrorCode f = s.nodes[static_cast<size_t>(s.target)].fault;
      if (f != ErrorCode::kNone) raise_error(f);
    }
  }

  void raise_first_fault(const Statement& s) {
    for (size_t i = 0; i < s.nodes.size(); ++i) {
      if (static_cast<int>(i) == s.target) continue;
      const ErrorCode f =
          i < faults_.size() && faults_[i] != ErrorCode::kNone ? faults_[i] : s.nodes[i].fault;
      if (f != ErrorCode::kNone) raise_error(f);
    }
  }

  static bool can_fault(const Statement& s) {
    for (const Node& n : s.nodes) {
      if (n.kind == NodeKind::kBinary && (n.op == '/' || n.op == '%')) return true;
      if (n.kind == NodeKind::kCall && n.fn->domain != vec::ElementFunction::Domain::kAll) {
        return true;
      }
    }
    return false;
  }

  void evaluate(const Statement& s, bool keep) {
    const size_t count = s.nodes.size();
    faults_.assign(count, ErrorCode::kNone);
    if (buffers_.size() < count) buffers_.resize(count);
    // A scalar operand of an operator is read from element 0 only; the
    // arguments of calls and a stored scalar need the whole chunk.
    whole_.assign(count, false);
    if (s.value >= 0) whole_[static_cast<size_t>(s.value)] = true;
    for (const Node& n : s.nodes) {
      if (n.kind != NodeKind::kCall) continue;
      whole_[static_cast<size_t>(n.a)] = true;
      if (n.b >= 0) whole_[static_cast<size_t>(n.b)] = true;
    }
    for (size_t i = 0; i < count; ++i) {
      const Node& n = s.nodes[i];
      buffers_[i].reset(n.type, vec::kChunk);
      if (n.kind == NodeKind::kConst) {
        vec::fill(buffers_[i], n.type, n.value, whole_[i] ? vec::kChunk : 1);
      }
    }
    for (int64_t m0 = 0; m0 < range_.n; m0 += static_cast<int64_t>(vec::kChunk)) {
      const size_t len =
          static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(vec::kChunk), range_.n - m0));
      const int64_t k0 = range_.at(m0);
      for (size_t i = 0; i < count; ++i) eval_node(s, i, k0, len);
      if (!keep) continue;
      vec::copy_into(result_, static_cast<size_t>(m0), buffers_[static_cast<size_t>(s.value)],
                     s.nodes[static_cast<size_t>(s.value)].type, len);
    }
  }

  void eval_node(const Statement& s, size_t i, int64_t k0, size_t len) {
    const Node& n = s.nodes[i];
    vec::Buffer& out = buffers_[i];
    if (n.fault != ErrorCode::kNone) return;  // its buffer stays zero; the fault is reported
    switch (n.kind) {
      case NodeKind::kConst:
        return;
      case NodeKind::kIndex:
        vec::fill_index(out, k0, range_.step, len);
        return;
      case NodeKind::kView:
        vec::gather(out, n.type, n.data, n.shift + k0, range_.step, len);
        return;
      case NodeKind::kNeg:
        vec::negate(out, n.type, buffers_[static_cast<size_t>(n.a)], len);
        return;
      case NodeKind::kConvert:
        vec::convert(out, n.type, buffers_[static_cast<size_t>(n.a)],
                     s.nodes[static_cast<size_t>(n.a)].type, len);
        return;
      case NodeKind::kBinary: {
        const Node& a = s.nodes[static_cast<size_t>(n.a)];
        const Node& b = s.nodes[static_cast<size_t>(n.b)];
        if (!vec::binary(out, n.type, n.op, buffers_[static_cast<size_t>(n.a)], a.vector,
                         buffers_[static_cast<size_t>(n.b)], b.vector, len)) {
          faults_[i] = ErrorCode::kZeroDataValue;
        }
        return;
      }
      case NodeKind::kCall: {
        const vec::Buffer* second = n.b >= 0 ? &buffers_[static_cast<size_t>(n.b)] : nullptr;
        if (!vec::call(out, *n.fn, buffers_[static_cast<size_t>(n.a)], second, len)) {
          faults_[i] = ErrorCode::kValueOutOfRange;
        }
        return;
      }
    }
  }

  void store(const Node& target) {
    vec::scatter(target.data, target.shift + range_.lo, range_.step, result_, target.type,
                 static_cast<size_t>(range_.n));
  }

  void copy_in_loop_order(const Statement& s) {
    const Node& dst = s.nodes[static_cast<size_t>(s.target)];
    const Node& src = s.nodes[static_cast<size_t>(s.copy_source)];
    vec::copy_elements(dst.data, dst.shift, dst.type, src.data, src.shift, src.type, range_.lo,
                       range_.step, range_.n, range_.downward);
  }

  const Range& range_;
  std::vector<vec::Buffer>& buffers_;  // reused from statement to statement and run to run
  vec::Buffer& result_;
  std::vector<ErrorCode> faults_;
  std::vector<bool> whole_;
};

// ---------------------------------------------------------------------------
// Loop recognition

int64_t div_floor_pos(int64_t a, int64_t b) {
  return a / b;
}  // a >= 0, b > 0

// The range of the loop's variable: start, the comparison, the bound and the
// step. False when the plain loop must run (it also runs zero-trip loops).
bool make_range(int64_t start, int op, int64_t bound, int64_t step, Range& r) {
  const bool up = op == kOpLess || op == kOpLessEqual;
  if (up ? step <= 0 : step >= 0) return false;  // the step must move toward the bound
  const int64_t a = up ? step : -step;
  int64_t n = 0;
  switch (op) {
    case kOpLess:
      if (start >= bound) return false;
      n = (bound - start + a - 1) / a;
      break;
    case kOpLessEqual:
      if (start > bound) return false;
      n = div_floor_pos(bound - start, a) + 1;
      break;
    case kOpGreater:
      if (start <= bound) return false;
      n = (start - bound + a - 1) / a;
      break;
    default:
      if (start < bound) return false;
      n = div_floor_pos(start - bound, a) + 1;
      break;
  }
  const int64_t final_value = up ? start + n * a : start - n * a;
  if (final_value < std::numeric_limits<int32_t>::min() ||
      final_value > std::numeric_limits<int32_t>::max()) {
    return false;  // the plain loop's variable would wrap around
  }
  r.step = a;
  r.n = n;
  r.downward = !up;
  r.lo = up ? start : start - (n - 1) * a;
  r.hi = up ? start + (n - 1) * a : start;
  r.final_value = static_cast<int32_t>(final_value);
  return true;
}

void set_int(VarRecord* var, int64_t v) {
  write_element(var, 0, ValueCell::of_int(static_cast<int32_t>(v)), T_INT);
}

int32_t get_int(const VarRecord& var) {
  ValueCell c;
  read_element(var, 0, c);
  return c.i;
}

}  // namespace

// Reads the condition and the step of the loop (the position is at the
// condition) and leaves the position at the body.
bool Planner::recognise(const ForLoop& loop, VarRecord*& var, Range& range) {
  next();
  if (!is_variable_token(tok()) || token_code(tok()) != loop.var_name_code) return false;
  var = tok().kind == kLocal ? rt_.find_local(loop.var_name_code)
                             : rt_.find_global(loop.var_name_code);
  if (!var || var->type != T_INT || !var->has_storage() || var->data->holds_refs()) return false;
  // A later initialisation may have changed the variable again (i = 0, i = 5).
  if (get_int(*var) != loop.start) return false;
  note_scalar(*var, 0);
  next();
  if (tok().kind != kOperator) return false;
  const int op = tok().value;
  if (op != kOpLess && op != kOpLessEqual && op != kOpGreater && op != kOpGreaterEqual) {
    return false;
  }
  {
    const TokenMark m = st_.mark();
    if (!scan_restricted(';', false, false)) return false;
    st_.restore(m);
  }
  const int64_t bound = scalar_expression(';');
  next();
  if (!is_char(tok(), ';')) raise_error(ErrorCode::kSemicolonExpected);
  const TokenMark step_start = st_.mark();
  if (!step_shape()) return false;
  st_.restore(step_start);
  ValueCell probe;
  eval_expression(rt_, probe);
  const int64_t after = get_int(*var);
  set_int(var, loop.start);
  next();
  if (!is_char(tok(), ')')) return false;
  return make_range(loop.start, op, bound, after - loop.start, range);
}

// The step is one of i++, ++i, i--, --i, i += c, i -= c, i = i + c, i = i - c,
// with c an int expression free of the loop variable, followed by ")".
bool Planner::step_shape() {
  next();
  if (is_operator(tok(), kOpIncrement) || is_operator(tok(), kOpDecrement)) {
    next();
    if (!is_variable_token(tok()) || token_code(tok()) != loop_var_) return false;
    next();
    return is_char(tok(), ')');
  }
  if (!is_variable_token(tok()) || token_code(tok()) != loop_var_) return false;
  next();
  if (is_operator(tok(), kOpIncrement) || is_operator(tok(), kOpDecrement)) {
    next();
    return is_char(tok(), ')');
  }
  if (tok().kind != kCompoundAssign) return false;
  const int code = tok().value;
  if (code == kAssignPlain) {
    next();
    if (!is_variable_token(tok()) || token_code(tok()) != loop_var_) return false;
    next();
    if (!is_char(tok(), '+') && !is_char(tok(), '-')) return false;
  } else if (code != kAsgAdd && code != kAsgSub) {
    return false;
  }
  const TokenMark m = st_.mark();
  if (!scan_restricted(')', false, true)) return false;
  st_.restore(m);
  note_variables(')');
  return true;
}

bool vector_loop(Runtime& rt, const ForLoop& loop) {
  if (!rt.tokens) return false;
  // A vectorised loop is one step of the run: the abort flag is polled here too.
  count_step(rt);
  VarRecord* var = nullptr;
  bool moved = false;  // the variable no longer holds the start value
  try {
    Planner planner(rt, loop.var_name_code);
    Range range;
    Statement setup;
    planner.begin(setup);
    if (!planner.recognise(loop, var, range)) return false;
    // Subscript offsets are taken with the variable at the range's first value.
    moved = true;
    set_int(var, range.lo);
    planner.set_range(range);
    std::vector<Statement> body = planner.plan_body();
    if (!statements_commute(body, setup.scalar_reads, setup.scalar_reads.front(), range)) {
      give_up();
    }
    rt.loop_range = {static_cast<int32_t>(range.lo), static_cast<int32_t>(range.hi + 1),
                     static_cast<int32_t>(range.step), loop.var_name_code};
    Executor exec(range, scratch_of(rt));
    for (Statement& s : body) exec.run(s);
    set_int(var, range.final_value);
    rt.temp_list.drop_nodes();
    return true;
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const std::length_error&) {
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const GiveUp&) {
    if (moved) set_int(var, loop.start);
    rt.temp_list.drop_nodes();
    return false;
  }
}

}  // namespace qvex::interp
