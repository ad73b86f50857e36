// Plans of the vector fast path: the loop's range, the memory a body
// touches, the little grammar a loop body is planned into (nodes of element
// views, scalars and operations, one statement per assignment), and the
// planner that reads the body's tokens into it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/tokens.h"
#include "interp/values.h"
#include "interp/vector_kernels.h"

namespace qvex::interp::vec {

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

// The range of a loop whose variable starts at `start` and moves by `step`
// while `variable op bound` holds (op one of < <= > >=). None when the plain
// loop must run: a step away from the bound, a loop that runs zero times, or
// a final value outside the int range (the plain loop's variable would wrap).
std::optional<Range> make_range(int64_t start, int op, int64_t bound, int64_t step);

// Bytes [begin, end) that the body reads or writes.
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
// The grammar of a plan

enum class NodeKind : uint8_t { kConst, kView, kIndex, kNeg, kBinary, kConvert, kCall };

struct Node {
  NodeKind kind = NodeKind::kConst;
  ElemType type = ElemType::kInt;
  bool vector = false;
  Scalar value;  // kConst
  // kView: element k of the range is at `data + (shift + k) * size`.
  uint8_t* data = nullptr;
  int64_t shift = 0;
  char op = 0;  // kBinary: + - * / %
  int a = -1;   // operands (indexes of earlier nodes)
  int b = -1;
  const ElementFunction* fn = nullptr;  // kCall
  ErrorCode fault = ErrorCode::kNone;   // met while planning, reported in order
  // A node of an inlined function body: where in that body its fault is
  // reported, as the plain call reports it there (none: at the statement).
  TokenPos where;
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

// ---------------------------------------------------------------------------
// The planner

// Thrown inside the attempt when the loop has to run as a plain loop.
struct GiveUp {};
[[noreturn]] inline void give_up() {
  throw GiveUp{};
}

// The bytes of element `index` of a record with storage of its own.
std::optional<Touch> storage_of(const VarRecord& rec, int64_t index);

// What recognition found: the loop variable, its range, and the bytes that
// hold it (the body may not read them other than as the index).
struct LoopShape {
  VarRecord* var = nullptr;
  Range range;
  Touch var_storage;
};

// Plans the statements of a loop body as they stand at the token position.
// Reads scalars and checks views as the plain loop would at the range's first
// index, stores nothing, and throws GiveUp for anything outside its grammar.
class Planner {
 public:
  Planner(Runtime& rt, uint32_t loop_var) : rt_(rt), st_(*rt.tokens), loop_var_(loop_var) {}

  // Scalars read while recognising the loop go to `setup`.
  void begin(Statement& setup) { s_ = &setup; }
  // Reads the condition and the step (the position is at the condition) and
  // leaves the position at the body; none when the plain loop must run.
  // (Defined with the driver in vector_loop.cpp, as step_shape is.)
  std::optional<LoopShape> recognise(const ForLoop& loop);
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
  int user_call(uint32_t code);
  void inline_parameters(const std::vector<int>& args);
  int inline_body();
  void inline_declaration(TypeCode type);
  int inlined_variable(const Token& t);
  int subscripted(const VarRecord& var);
  int deref();

  int add(Node n) {
    if (inline_depth_ > 0) n.where = st_.pos;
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

  // Calls of user functions nested deeper than this run as plain loops (a
  // recursive function among them).
  static constexpr int kMaxInlineDepth = 8;
  // The parameters and locals of the function being inlined, newest last,
  // each with the node that holds its value (-1 while its initialiser is
  // planned); null outside an inlined body.
  using InlineScope = std::vector<std::pair<uint32_t, int>>;

  Runtime& rt_;
  TokenState& st_;
  uint32_t loop_var_;
  bool loop_var_global_ = false;  // the loop variable is a global (user functions see it)
  Range range_;
  Statement* s_ = nullptr;
  InlineScope* scope_ = nullptr;
  int inline_depth_ = 0;
};

}  // namespace qvex::interp::vec
