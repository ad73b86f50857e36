/*
 * Gives spellings distinct codes and looks them up in both directions. The deque owns the text and
 * both maps point into it, so map entries must go before their string does. Keywords enter first,
 * forming the fixed prefix at which clear() stops.
 */
#include "interp/name_table.h"

#include <new>

#include "interp/errors.h"
#include "interp/keywords.h"
#include "interp/name_code.h"
#include "interp/storage.h"

namespace qvex::interp {
namespace {

bool has_zero_byte(uint32_t code) {
  for (int b = 0; b < 4; ++b)
    if (((code >> (8 * b)) & 0xFFu) == 0) return true;
  return false;
}

}  // namespace

NameTable::NameTable() {
  for (const auto& k : kKeywords) add_fixed(k.word);
}

uint32_t NameTable::free_code(uint32_t from) const {
  // If 0x010101FF is taken, 0x01010200 is skipped for its zero byte and 0x01010201 is tried next.
  uint32_t code = from;
  while (code == kSentinelNameCode || has_zero_byte(code) || by_code_.count(code) != 0) ++code;
  return code;
}

uint32_t NameTable::intern(std::string_view spelling) {
  if (auto it = by_spelling_.find(spelling); it != by_spelling_.end()) return it->second;
  const uint32_t code = free_code(name_code(spelling));
  // All three entries or none: a failed insertion takes back what it added.
  try {
    spellings_.emplace_back(spelling);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  // The map key must view this copy, not the caller's buffer; deque growth at the end never moves
  // it.
  const std::string& kept = spellings_.back();
  try {
    by_spelling_.emplace(kept, code);
    try {
      by_code_.emplace(code, &kept);
    } catch (const std::bad_alloc&) {
      by_spelling_.erase(kept);
      throw;
    }
  } catch (const std::bad_alloc&) {
    spellings_.pop_back();
    raise_error(ErrorCode::kOutOfMemory);
  }
  return code;
}

uint32_t NameTable::find(std::string_view spelling) const {
  auto it = by_spelling_.find(spelling);
  return it == by_spelling_.end() ? 0 : it->second;
}

const std::string* NameTable::spelling(uint32_t code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : it->second;
}

uint32_t NameTable::add_fixed(std::string_view spelling) {
  const uint32_t code = intern(spelling);
  // Everything interned so far becomes fixed, not just this name.
  fixed_count_ = spellings_.size();
  return code;
}

void NameTable::clear() {
  while (spellings_.size() > fixed_count_) {
    // Looked up while the string still exists, since the key views it.
    auto it = by_spelling_.find(spellings_.back());
    if (it != by_spelling_.end()) {
      by_code_.erase(it->second);
      by_spelling_.erase(it);
    }
    spellings_.pop_back();
  }
}

}  // namespace qvex::interp
