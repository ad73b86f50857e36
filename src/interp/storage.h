// Interpreter storage: the symbol trees of globals and functions, the record
// lists (locals, allocations, temporaries, string literals) and their ownership.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "interp/values.h"
#include "text/text_list.h"

namespace qvex::interp {

// One user-defined function, made by the prescan.
struct FunctionRecord {
  uint32_t name_code = 0;
  TypeCode return_type = T_INT;  // T_REF when the head has a '*'
  // The token line holding the name and its '('. Valid only while the token
  // list it was found in is the current one (see `token_list_serial`).
  ListItem* head_line = nullptr;
  size_t head_offset = 0;  // offset just after the name token, where "(" follows
  uint64_t token_list_serial = 0;
};

// Globals by name code. Inserting a present key raises
// "global variable or function redefined". Looked up at every use of a
// global, so it is an open-addressing table with a multiplicative hash.
class GlobalTree {
 public:
  void insert(uint32_t name_code, RecordRef record);
  VarRecord* find(uint32_t name_code) const {
    const Slot* s = lookup(name_code);
    return s != nullptr ? s->record.get() : nullptr;
  }
  RecordRef find_ref(uint32_t name_code) const {
    const Slot* s = lookup(name_code);
    return s != nullptr ? s->record : nullptr;
  }
  // Replaces the record of a present global (a re-declaration on a rerun).
  void replace(uint32_t name_code, RecordRef record);
  size_t size() const { return size_; }
  // Kills every global (with its own storage) and empties the tree.
  void release();

 private:
  struct Slot {
    bool used = false;
    uint32_t key = 0;
    RecordRef record;
  };
  size_t index_of(uint32_t key) const { return (key * 0x9E3779B1u) >> shift_; }
  const Slot* lookup(uint32_t key) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = index_of(key);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s;
    }
  }
  Slot& slot_for(uint32_t key);  // the slot of `key`, or the free one it goes in
  void grow();

  std::vector<Slot> slots_;  // size 0 or a power of two, never more than half full
  unsigned shift_ = 32;
  size_t size_ = 0;
};

class FunctionTree {
 public:
  // The record for `name_code`, made empty when absent.
  FunctionRecord& find_or_create(uint32_t name_code);
  const FunctionRecord* find(uint32_t name_code) const;
  size_t size() const { return map_.size(); }
  void release() { map_.clear(); }

 private:
  std::unordered_map<uint32_t, FunctionRecord> map_;
};

// A list of records that owns them: releasing it kills every record (its own
// storage and its references are dropped), so shells that other references
// keep alive read as 0 and cycles of references are broken.
//
// A list made with Index::kByName also keeps, per name code, the indexes of its
// nodes of that name, so that finding a name among many nodes does not walk
// them all: blocks do not free their locals, so a declaration in a loop body
// adds a node at every iteration, and without the index every later lookup of
// a name declared before the loop would pass over all of them.
class RecordList {
 public:
  enum class Index { kNone, kByName };
  explicit RecordList(Index index = Index::kNone) : indexed_(index == Index::kByName) {}
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  ~RecordList() { release(); }

  // Raises "out of memory" when the list already holds `limit()` records.
  VarRecord* append(RecordRef record);
  void set_limit(size_t limit) { limit_ = limit; }
  size_t limit() const { return limit_; }
  // Raises "out of memory" when the storage of the records would pass `limit`
  // bytes (counted as each record is appended; set it while the list is empty).
  void set_byte_limit(size_t limit) { byte_limit_ = limit; }
  size_t byte_limit() const { return byte_limit_; }
  size_t bytes() const { return bytes_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const RecordRef& at(size_t i) const { return items_.at(i); }
  RecordRef& back() { return items_.back(); }
  // Kills the record at `i` and drops its node (storage freed by the
  // program: its shell, kept alive by references, reads 0).
  void erase(size_t i);
  // Kills and drops the records after the first `keep`.
  void cut(size_t keep);
  void release() { cut(0); }
  // Drops the nodes without killing the records (temporaries share storage
  // that others own; a temporary stored into a variable stays valid).
  void drop_nodes() {
    items_.clear();
    by_name_.clear();
    node_bytes_.clear();
    bytes_ = 0;
  }
  // Gives the node at `slot` another name code (an argument bound to its
  // parameter's name); keeps the index in step.
  void rename(size_t slot, uint32_t name_code);

  // Searches backwards from the tail down to index `stop` (exclusive of
  // nothing: indexes >= stop are searched). Newest record of that name wins.
  VarRecord* find_from_tail(uint32_t name_code, size_t stop) const;
  RecordRef find_ref_from_tail(uint32_t name_code, size_t stop) const;
  // The node whose storage is `block` (for free), or -1.
  std::ptrdiff_t find_block_owner(const Block* block) const;

 private:
  // Nodes from the tail that a plain walk searches before the index is asked.
  static constexpr size_t kWalkedNodes = 16;

  static constexpr size_t kNone = SIZE_MAX;
  size_t find_index(uint32_t name_code, size_t stop) const;  // kNone: not found
  void index_add(size_t i);
  void index_remove(size_t i);
  void index_rebuild();

  bool counts_bytes() const { return byte_limit_ != SIZE_MAX; }

  std::vector<RecordRef> items_;
  size_t limit_ = SIZE_MAX;
  size_t byte_limit_ = SIZE_MAX;
  size_t bytes_ = 0;
  std::vector<size_t> node_bytes_;  // the storage of each node, under a byte limit
  bool indexed_ = false;
  // name code -> indexes of the nodes of that name, ascending. Entries whose
  // vector became empty are kept, so that calls do not allocate them again.
  std::unordered_map<uint32_t, std::vector<size_t>> by_name_;
};

// Name code of the sentinel that starts `local_list`.
inline constexpr uint32_t kSentinelNameCode = 2147483647u;

}  // namespace qvex::interp
