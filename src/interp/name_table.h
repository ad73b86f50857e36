// The name table: gives every distinct spelling of a program a code of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvex::interp {

// Each spelling gets the name code of its whole text (name_code) when no
// other spelling holds that code, else the next free one, so two spellings
// never share a code however alike their codes would be: a name longer than
// the characters name_code reads, or one whose code equals a keyword's, is a
// name of its own. The keywords are in every table with their own codes; the
// fixed names (the built-ins, main, fitfunc) are added once and kept by
// clear(). No code holds a zero byte, and the record-list sentinel's code is
// never given out.
class NameTable {
 public:
  NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // The code of `spelling`, given one when it has none yet; "out of memory"
  // when the table cannot grow (it is then as it was).
  uint32_t intern(std::string_view spelling);
  // The code of `spelling`, or 0 when the table has never seen it.
  uint32_t find(std::string_view spelling) const;
  // The spelling that holds `code`, or null when none does.
  const std::string* spelling(uint32_t code) const;

  // Adds a name that survives clear() (a built-in's, main, fitfunc); called
  // before any other name is interned.
  uint32_t add_fixed(std::string_view spelling);
  // Forgets every name but the keywords and the fixed names.
  void clear();

  size_t size() const { return by_code_.size(); }

 private:
  uint32_t free_code(uint32_t from) const;

  // Spellings in the order they came; the fixed ones first.
  std::deque<std::string> spellings_;
  size_t fixed_count_ = 0;
  std::unordered_map<std::string_view, uint32_t> by_spelling_;
  std::unordered_map<uint32_t, const std::string*> by_code_;
};

}  // namespace qvex::interp
