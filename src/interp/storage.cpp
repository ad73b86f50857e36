// Interpreter storage: symbol trees and record lists.
#include "interp/storage.h"

#include <algorithm>

#include "interp/errors.h"

namespace qvex::interp {

// ---------------------------------------------------------------------------
// Trees

GlobalTree::Slot& GlobalTree::slot_for(uint32_t key) {
  // Growing before the probe keeps at least half the slots free, so the loop below always reaches
  // a free slot or the key. An empty table becomes 64 slots here; with 64 slots and 32 keys, 33 *
  // 2 exceeds 64 and the table doubles. The returned reference is good only until the next growth.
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
    // shift_ has not changed yet, so putting the old slots back leaves the table usable as it was.
    slots_.swap(old);
    raise_error(ErrorCode::kOutOfMemory);
  }
  // index_of keeps the top bits of the hash: for 64 slots the loop halves six times, shift_
  // becomes 26 and indexes run from 0 to 63. It must be set before the re-insertion below.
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
  // An absent key is accepted too and counted as new. A present record is killed first, since
  // other references may outlive this slot.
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
  // A 32-bit value must not be shifted by 32, so index_of may not run in this state: lookup
  // returns early on an empty table and slot_for grows it first.
  shift_ = 32;
  size_ = 0;
}

FunctionRecord& FunctionTree::find_or_create(uint32_t name_code) {
  // A record already present keeps its other fields. References to map elements survive later
  // insertions, until release.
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
  // Written as a subtraction so that the sum cannot overflow: with a limit of 100 and 90 bytes
  // held, 10 more fit and 11 raise. The min stops the difference from wrapping below zero.
  if (nbytes > byte_limit_ - std::min(bytes_, byte_limit_)) raise_error(ErrorCode::kOutOfMemory);
  try {
    std::vector<size_t>* names = nullptr;
    if (indexed_ && record) {
      // Whatever can allocate for the index comes before the node is added, so a failure leaves at
      // most an empty entry or spare capacity. Null records are not indexed.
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
    // Subtracts the size noted at append, not the present one, so the total stays balanced if the
    // record's storage has changed since.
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
    // index_remove reads the name from the node, so this precedes the resize. Going from the tail,
    // each index is the last in its name's vector.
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
    // The target vector gets its room before anything changes, so running out of memory leaves the
    // node under its old name and still indexed.
    to = &by_name_[name_code];
    reserve_one(*to);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  index_remove(slot);
  items_[slot]->name_code = name_code;
  // Keeps the indexes ascending, as find_index takes the last as the newest: slot 5 put into {2,
  // 9} gives {2, 5, 9}.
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
  // Clearing the vectors keeps their capacity for the refill, which runs upwards so that each is
  // ascending again.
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
  // With 100 indexed nodes and stop 10, this walks 99 down to 84 and leaves 10 to 83 to the index.
  // Unindexed lists and ranges of up to 16 nodes are walked whole.
  for (; i > walk_to; --i) {
    const RecordRef& r = items_[i - 1];
    if (r && r->name_code == name_code) return i - 1;
  }
  if (i <= stop) return kNone;
  // the newest node of that name, when it lies in the part not yet walked
  auto it = by_name_.find(name_code);
  if (it == by_name_.end() || it->second.empty()) return kNone;
  const size_t newest = it->second.back();
  // One check is enough: if the newest index is below stop, the older ones of that name are too.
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
  // Without this, a null block would match a record that has no storage.
  if (block == nullptr) return -1;
  for (size_t i = items_.size(); i > 0; --i) {
    const RecordRef& r = items_[i - 1];
    // Temporaries are passed over because they may share a block that another record owns.
    if (r && !r->temporary && r->data.get() == block) return static_cast<std::ptrdiff_t>(i - 1);
  }
  return -1;
}

}  // namespace qvex::interp
