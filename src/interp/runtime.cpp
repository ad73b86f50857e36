// Run-time state of one interpreted program: the frame and variable lookup,
// the resets between runs and the guards that keep a run bounded.
#include "interp/runtime.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "interp/errors.h"
#include "interp/fixed_names.h"

namespace qvex::interp {

Runtime::Runtime() {
  alloc_list.set_limit(kMaxAllocations);
  alloc_list.set_byte_limit(kMaxAllocatedBytes);
  add_fixed_names(names);
}

VarRecord* Runtime::find_local(uint32_t name_code) const {
  if (frame.function == nullptr || local_list.empty()) return nullptr;
  return local_list.find_from_tail(name_code, frame.start);
}

RecordRef Runtime::find_local_ref(uint32_t name_code) const {
  if (frame.function == nullptr || local_list.empty()) return nullptr;
  return local_list.find_ref_from_tail(name_code, frame.start);
}

void Runtime::reset_locals() {
  local_list.release();
  local_list.append(make_empty_record(kSentinelNameCode, T_INT));
  frame = Frame{};
  call_depth = 0;
  steps = 0;
  stack_base = 0;  // a run may come on another thread than the last one
  return_slot.clear();
  last_lvalue = LastLvalue{};
  temp_list.drop_nodes();
}

void Runtime::reset_run_lists() {
  local_list.release();
  alloc_list.release();
  temp_list.drop_nodes();
  return_slot.clear();
  last_lvalue = LastLvalue{};
  frame = Frame{};
  call_depth = 0;
  steps = 0;
  stack_base = 0;
}

void Runtime::reset_program() {
  global_tree.release();
  function_tree.release();
  string_list.release();
  string_counter = 1;
  names.clear();
}

void count_step(Runtime& rt) {
  if (rt.abort_flag != nullptr && rt.abort_flag->load(std::memory_order_relaxed)) {
    raise_error(ErrorCode::kExitWithError);
  }
  if (rt.step_budget != 0 && ++rt.steps > rt.step_budget) raise_error(ErrorCode::kExitWithError);
}

namespace {

// Stack kept free below the limit: the deepest the evaluator goes between
// two guarded steps (a built-in and the C library under it) must fit in it.
constexpr size_t kMinStackReserve = size_t{128} << 10;

// The bounds [low, high) of the running thread's stack, or false when they
// cannot be had. The main thread's stack grows on demand up to the soft
// stack limit from its top, so that limit bounds it too.
bool thread_stack_bounds(bool main_thread, StackBounds& bounds) {
  bounds = StackBounds{};
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* addr = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr;
  pthread_attr_destroy(&attr);
  if (!known) return false;
  bounds.low = reinterpret_cast<uintptr_t>(addr);
  bounds.high = bounds.low + size;
  if (main_thread) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < bounds.high - bounds.low) {
      bounds.low = bounds.high - static_cast<uintptr_t>(limit.rlim_cur);
    }
  }
  return true;
}

}  // namespace

void take_stack_base(Runtime& rt, uintptr_t here) {
  rt.stack_base = here;
  // No other thread's stack lies inside the main thread's, and a thread's id
  // names one stack for as long as the thread lives.
  const StackBounds* bounds = nullptr;
  if (rt.main_stack.contains(here)) {
    bounds = &rt.main_stack;
  } else if (getpid() == gettid()) {
    thread_stack_bounds(true, rt.main_stack);
    bounds = &rt.main_stack;
  } else {
    const pthread_t self = pthread_self();
    if (!pthread_equal(rt.thread_stack_owner, self) || !rt.thread_stack.contains(here)) {
      thread_stack_bounds(false, rt.thread_stack);
      rt.thread_stack_owner = self;
    }
    bounds = &rt.thread_stack;
  }
  size_t room = 0;
  if (bounds->contains(here)) {
    room = here - bounds->low;
  } else {
    // Bounds unknown: half the soft limit, or the budget when there is none.
    struct rlimit limit;
    room = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
               ? static_cast<size_t>(limit.rlim_cur / 2)
               : rt.stack_budget;
  }
  const size_t reserve = std::max(kMinStackReserve, room / 4);
  const size_t usable = room > reserve ? room - reserve : 0;
  rt.stack_limit = std::min(rt.stack_budget, usable);
}

void check_stack(Runtime& rt) {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (rt.stack_base == 0) {
    take_stack_base(rt, here);
    return;
  }
  if (rt.stack_base > here && rt.stack_base - here > rt.stack_limit) {
    raise_error(ErrorCode::kStackOverflow);
  }
}

bool symbol_defined(const Runtime& rt, Scope scope, uint32_t name_code) {
  return scope == Scope::kLocal ? rt.find_local(name_code) != nullptr
                                : rt.find_global(name_code) != nullptr;
}

RecordRef find_variable(const Runtime& rt, Scope scope, uint32_t name_code) {
  RecordRef rec =
      scope == Scope::kLocal ? rt.find_local_ref(name_code) : rt.global_tree.find_ref(name_code);
  if (!rec) raise_error(ErrorCode::kNotVariable);
  return rec;
}

void assign_variable(Runtime& rt, Scope scope, uint32_t name_code, const ValueCell& cell,
                     TypeCode cell_type, int levels, int64_t index) {
  RecordRef rec = find_variable(rt, scope, name_code);
  if (index >= 0) {
    if (rec->type != T_REF) raise_error(ErrorCode::kSyntaxError);
    RecordRef target = rec->target_ref();
    if (!target) raise_error(ErrorCode::kNullPointer);
    write_element(target.get(), index, cell, cell_type);
    return;
  }
  for (int k = 0; k < levels; ++k) {
    if (rec->type != T_REF) raise_error(ErrorCode::kSyntaxError);
    RecordRef next = rec->target_ref();
    if (!next) raise_error(ErrorCode::kNullPointer);
    rec = std::move(next);
  }
  write_element(rec.get(), -1, cell, cell_type);
}

}  // namespace qvex::interp
