// Vector evaluation of counting for loops: the fast path that the for
// statement offers its loop to. Recognition, execution and the driver; the
// plans and their planner are in vector_plan.h, the dependence check in
// vector_dependence.h.
//
// The attempt runs in four steps, so that giving up never leaves anything
// behind:
//   1. recognise the loop (condition, bound, step) and compute its range;
//   2. plan every statement of the body into a small expression graph of
//      element views, scalars and operations, reading scalars and checking
//      views as the statement would, but storing nothing;
//   3. check that evaluating statement by statement over the whole range gives
//      the loop's result (statements_commute);
//   4. run the plans.
// Each statement's right side is evaluated chunk by chunk into one result
// buffer before anything is stored, so its errors leave its target untouched
// and its reads see the values from before the statement; a plain copy of one
// view into another is done element by element in the loop's own order.
#include "interp/vector_loop.h"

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
#include "interp/tokens.h"
#include "interp/vector_dependence.h"
#include "interp/vector_kernels.h"
#include "interp/vector_plan.h"

namespace qvex::interp {
namespace {

using vec::ElemType;
using vec::give_up;
using vec::GiveUp;
using vec::LoopShape;
using vec::Node;
using vec::NodeKind;
using vec::Planner;
using vec::Range;
using vec::Statement;
using vec::Touch;

void set_int(VarRecord* var, int64_t v) {
  write_element(var, 0, ValueCell::of_int(static_cast<int32_t>(v)), T_INT);
}

int32_t get_int(const VarRecord& var) {
  ValueCell c;
  read_element(var, 0, c);
  return c.i;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. Recognition (2, planning, is in vector_plan.cpp; 3, the dependence
// check, in vector_dependence.cpp)

namespace vec {

std::optional<LoopShape> Planner::recognise(const ForLoop& loop) {
  next();
  if (!is_variable_token(tok()) || token_code(tok()) != loop.var_name_code) return std::nullopt;
  LoopShape shape;
  VarRecord* var = tok().kind == kLocal ? rt_.find_local(loop.var_name_code)
                                        : rt_.find_global(loop.var_name_code);
  if (!var || var->type != T_INT) return std::nullopt;
  loop_var_global_ = tok().kind == kGlobal;
  const std::optional<Touch> storage = storage_of(*var, 0);
  if (!storage) return std::nullopt;
  // A later initialisation may have changed the variable again (i = 0, i = 5).
  if (get_int(*var) != loop.start) return std::nullopt;
  shape.var = var;
  shape.var_storage = *storage;
  s_->scalar_reads.push_back(
      *storage);  // the bound and the step see it, the body must not write it
  next();
  if (tok().kind != kOperator) return std::nullopt;
  const int op = tok().value;
  if (op != kOpLess && op != kOpLessEqual && op != kOpGreater && op != kOpGreaterEqual) {
    return std::nullopt;
  }
  {
    const TokenMark m = st_.mark();
    if (!scan_restricted(';', false, false)) return std::nullopt;
    st_.restore(m);
  }
  const int64_t bound = scalar_expression(';');
  next();
  if (!is_char(tok(), ';')) raise_error(ErrorCode::kSemicolonExpected);
  const TokenMark step_start = st_.mark();
  if (!step_shape()) return std::nullopt;
  st_.restore(step_start);
  ValueCell probe;
  eval_expression(rt_, probe);
  const int64_t after = get_int(*var);
  set_int(var, loop.start);
  next();
  if (!is_char(tok(), ')')) return std::nullopt;
  const std::optional<Range> range = vec::make_range(loop.start, op, bound, after - loop.start);
  if (!range) return std::nullopt;
  shape.range = *range;
  return shape;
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

}  // namespace vec

namespace {

// ---------------------------------------------------------------------------
// 4. Running the plans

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
  Executor(const Range& range, Scratch& scratch, TokenState& tokens)
      : range_(range), buffers_(scratch.buffers), result_(scratch.result), tokens_(tokens) {}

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
      if (f != ErrorCode::kNone) raise_at(s.nodes[static_cast<size_t>(s.target)], f);
    }
  }

  void raise_first_fault(const Statement& s) {
    for (size_t i = 0; i < s.nodes.size(); ++i) {
      if (static_cast<int>(i) == s.target) continue;
      const ErrorCode f =
          i < faults_.size() && faults_[i] != ErrorCode::kNone ? faults_[i] : s.nodes[i].fault;
      if (f != ErrorCode::kNone) raise_at(s.nodes[i], f);
    }
  }

  // The error is reported where the token position stands: at the statement,
  // or inside the inlined function body the node comes from.
  [[noreturn]] void raise_at(const Node& n, ErrorCode f) {
    if (n.where.item != nullptr) {
      tokens_.pos = n.where;
      tokens_.saved = n.where;
    }
    raise_error(f);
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
  TokenState& tokens_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The driver

// ---------------------------------------------------------------------------
// The driver

bool vector_loop(Runtime& rt, const ForLoop& loop) {
  if (!rt.tokens) return false;
  // A vectorised loop is one step of the run: the abort flag is polled here too.
  count_step(rt);
  VarRecord* var = nullptr;  // set once the variable no longer holds the start value
  try {
    Planner planner(rt, loop.var_name_code);
    Statement setup;
    planner.begin(setup);
    const std::optional<LoopShape> shape = planner.recognise(loop);
    if (!shape) return false;
    const Range& range = shape->range;
    // Subscript offsets are taken with the variable at the range's first value.
    var = shape->var;
    set_int(var, range.lo);
    planner.set_range(range);
    std::vector<Statement> body = planner.plan_body();
    if (!vec::statements_commute(body, setup.scalar_reads, shape->var_storage, range)) give_up();
    rt.loop_range = {static_cast<int32_t>(range.lo), static_cast<int32_t>(range.hi + 1),
                     static_cast<int32_t>(range.step), loop.var_name_code};
    Executor exec(range, scratch_of(rt), *rt.tokens);
    for (Statement& s : body) exec.run(s);
    set_int(var, range.final_value);
    rt.temp_list.drop_nodes();
    return true;
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const std::length_error&) {
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const GiveUp&) {
    if (var != nullptr) set_int(var, loop.start);
    rt.temp_list.drop_nodes();
    return false;
  }
}

}  // namespace qvex::interp
