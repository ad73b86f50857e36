// Interpreter storage: symbol trees, record lists and the run-time guards.
#include "interp/storage.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "interp/builtins.h"
#include "interp/errors.h"
#include "interp/runtime.h"

namespace qvex::interp {

// ---------------------------------------------------------------------------
// Trees

GlobalTree::Slot& GlobalTree::slot_for(uint32_t key) {
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = index_of(key);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.used || s.key == key) return s;
  }
}

void GlobalTree::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  const size_t n = old.empty() ? 64 : old.size() * 2;
  try {
    slots_.resize(n);
  } catch (const std::bad_alloc&) {
    slots_.swap(old);
    raise_error(ErrorCode::kOutOfMemory);
  }
  shift_ = 32;
  for (size_t k = n; k > 1; k >>= 1) --shift_;
  const size_t mask = n - 1;
  for (Slot& s : old) {
    if (!s.used) continue;
    size_t i = index_of(s.key);
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = std::move(s);
  }
}

void GlobalTree::insert(uint32_t name_code, RecordRef record) {
  Slot& s = slot_for(name_code);
  if (s.used) raise_error(ErrorCode::kRedefined);
  s.used = true;
  s.key = name_code;
  s.record = std::move(record);
  ++size_;
}

void GlobalTree::replace(uint32_t name_code, RecordRef record) {
  Slot& s = slot_for(name_code);
  if (s.used && s.record) s.record->kill();
  if (!s.used) ++size_;
  s.used = true;
  s.key = name_code;
  s.record = std::move(record);
}

void GlobalTree::release() {
  for (Slot& s : slots_) {
    if (s.used && s.record) s.record->kill();
  }
  slots_.clear();
  shift_ = 32;
  size_ = 0;
}

FunctionRecord& FunctionTree::find_or_create(uint32_t name_code) {
  FunctionRecord& f = map_[name_code];
  f.name_code = name_code;
  return f;
}

const FunctionRecord* FunctionTree::find(uint32_t name_code) const {
  auto it = map_.find(name_code);
  return it == map_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Record lists

namespace {

// Room for one more index, growing geometrically (so that the push that
// follows cannot throw and the index stays in step with the nodes).
void reserve_one(std::vector<size_t>& v) {
  if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
}

// What a record's storage takes, for a list's byte limit.
size_t storage_bytes(const VarRecord* record) {
  if (record == nullptr || !record->data) return 0;
  const Block& b = *record->data;
  return b.holds_refs() ? b.refs().size() * sizeof(RecordRef) : b.byte_size();
}

}  // namespace

VarRecord* RecordList::append(RecordRef record) {
  if (items_.size() >= limit_) raise_error(ErrorCode::kOutOfMemory);
  const size_t nbytes = counts_bytes() ? storage_bytes(record.get()) : 0;
  if (nbytes > byte_limit_ - std::min(bytes_, byte_limit_)) raise_error(ErrorCode::kOutOfMemory);
  try {
    std::vector<size_t>* names = nullptr;
    if (indexed_ && record) {
      names = &by_name_[record->name_code];
      reserve_one(*names);
    }
    if (counts_bytes()) node_bytes_.reserve(items_.size() + 1);
    items_.push_back(std::move(record));
    if (counts_bytes()) {
      node_bytes_.push_back(nbytes);  // capacity reserved
      bytes_ += nbytes;
    }
    if (names != nullptr) names->push_back(items_.size() - 1);  // capacity reserved
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  return items_.back().get();
}

void RecordList::erase(size_t i) {
  if (i >= items_.size()) return;
  if (items_[i]) items_[i]->kill();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  if (counts_bytes() && i < node_bytes_.size()) {
    bytes_ -= node_bytes_[i];
    node_bytes_.erase(node_bytes_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (indexed_) index_rebuild();  // every later node moved down by one
}

void RecordList::cut(size_t keep) {
  if (keep >= items_.size()) return;
  // Kill everything first, then drop: destroying a node can then never run
  // down a chain of references (each killed record holds none).
  for (size_t i = keep; i < items_.size(); ++i) {
    if (items_[i]) items_[i]->kill();
  }
  if (indexed_) {
    for (size_t i = items_.size(); i > keep; --i) index_remove(i - 1);
  }
  items_.resize(keep);
  if (counts_bytes() && keep < node_bytes_.size()) {
    for (size_t i = keep; i < node_bytes_.size(); ++i) bytes_ -= node_bytes_[i];
    node_bytes_.resize(keep);
  }
}

void RecordList::rename(size_t slot, uint32_t name_code) {
  if (slot >= items_.size() || !items_[slot]) return;
  if (!indexed_) {
    items_[slot]->name_code = name_code;
    return;
  }
  std::vector<size_t>* to = nullptr;
  try {
    to = &by_name_[name_code];
    reserve_one(*to);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  index_remove(slot);
  items_[slot]->name_code = name_code;
  to->insert(std::upper_bound(to->begin(), to->end(), slot), slot);  // capacity reserved
}

// Removes node `i` from the vector of its name; it is nearly always the last.
void RecordList::index_remove(size_t i) {
  const RecordRef& r = items_[i];
  if (!r) return;
  auto it = by_name_.find(r->name_code);
  if (it == by_name_.end()) return;
  std::vector<size_t>& at = it->second;
  for (size_t k = at.size(); k > 0; --k) {
    if (at[k - 1] == i) {
      at.erase(at.begin() + static_cast<std::ptrdiff_t>(k - 1));
      return;
    }
  }
}

void RecordList::index_rebuild() {
  for (auto& entry : by_name_) entry.second.clear();
  try {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i]) by_name_[items_[i]->name_code].push_back(i);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
}

size_t RecordList::find_index(uint32_t name_code, size_t stop) const {
  size_t i = items_.size();
  // the newest nodes first, one by one: a small frame needs nothing more
  const size_t walk_to = indexed_ && i > stop && i - stop > kWalkedNodes ? i - kWalkedNodes : stop;
  for (; i > walk_to; --i) {
    const RecordRef& r = items_[i - 1];
    if (r && r->name_code == name_code) return i - 1;
  }
  if (i <= stop) return kNone;
  // the newest node of that name, when it lies in the part not yet walked
  auto it = by_name_.find(name_code);
  if (it == by_name_.end() || it->second.empty()) return kNone;
  const size_t newest = it->second.back();
  return newest >= stop && newest < i ? newest : kNone;
}

VarRecord* RecordList::find_from_tail(uint32_t name_code, size_t stop) const {
  const size_t i = find_index(name_code, stop);
  return i == kNone ? nullptr : items_[i].get();
}

RecordRef RecordList::find_ref_from_tail(uint32_t name_code, size_t stop) const {
  const size_t i = find_index(name_code, stop);
  return i == kNone ? nullptr : items_[i];
}

std::ptrdiff_t RecordList::find_block_owner(const Block* block) const {
  if (block == nullptr) return -1;
  for (size_t i = items_.size(); i > 0; --i) {
    const RecordRef& r = items_[i - 1];
    if (r && !r->temporary && r->data.get() == block) return static_cast<std::ptrdiff_t>(i - 1);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Runtime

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
