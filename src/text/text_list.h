// Text lists: doubly linked chains of owned lines with numbers and flags.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "text/status.h"

namespace qvex {

// One line of a text list. `text` never holds a NUL byte: encoded token lines
// are built so that none can occur before their end.
struct ListItem {
  std::string text;
  ListItem* next = nullptr;
  ListItem* prev = nullptr;
  uint32_t number = 0;   // 1-based position at insertion; 0 for sentinels, messages, header lines
  uint16_t changed = 0;  // edited flag; the prescan keeps the brace depth of a token line here
  uint8_t mark = 0;      // user's mark: simplex slot of a parameter line, include flag of a region
  uint8_t origin = 0;    // 0 source/data, 1 help text or interpreter message, 'A' program output
};

// A text list owns the chain that starts at its head. Insertions and removals act
// next to a cursor, a caller-owned pointer into the chain; a cursor that is the
// head itself may be the list's head() member by reference (`head_ref()`).
class TextList {
 public:
  TextList() = default;
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;
  TextList(TextList&& other) noexcept;
  TextList& operator=(TextList&& other) noexcept;
  ~TextList();

  ListItem* head() const { return head_; }
  // The head variable itself, for callers that use it as their cursor too.
  ListItem*& head_ref() { return head_; }
  bool empty() const { return head_ == nullptr; }

  // Inserts a copy of `text` after (or before) the cursor; the cursor moves to
  // the new item. Into an empty list the item becomes head and cursor, number 1.
  Status add_item(ListItem*& cursor, std::string_view text, bool after);
  // Appends at the end (add_item after the last item); returns the new item or null.
  ListItem* append(std::string_view text, Status* status = nullptr);
  // Removes the cursor item; the cursor moves as the rules of rem_item say.
  Status rem_item(ListItem*& cursor);
  // Releases every item (free_list).
  void clear();

  int count() const;
  ListItem* last() const;

  // Takes ownership of a chain that starts at `head` (for rings and splices).
  static TextList adopt(ListItem* head);
  // Gives up ownership of the chain and returns its head.
  ListItem* release();

 private:
  ListItem* head_ = nullptr;
};

// Frees a chain following `next` until absent or back at `first` (also a ring).
void free_chain(ListItem* first);

// Items following `next` from `first` until absent or back at `first`.
int count_items(const ListItem* first);
// The item whose `next` is absent; null for an absent list.
ListItem* last_item(ListItem* list);
// Copies of the items from `first` to `last` inclusive (or to the end).
// "no source list" when `first` is absent.
std::optional<TextList> copy_list(const ListItem* first, const ListItem* last, Status& status);
// The item numbered n, or the neighbour the numbering rules select.
ListItem* find_line(ListItem* list, uint32_t n);
// The first item whose text contains `s`; null if none.
ListItem* find_text(ListItem* first, std::string_view s);
// Offset of the first occurrence of `s` in `text`, or -1 (also for an absent text).
int text_pos(const char* text, std::string_view s);
// Replaces length(old) characters at `offset` by `repl`; false (silently) when the
// item text or `old` is empty or the offset lies beyond the text.
bool replace_span(ListItem* item, std::string_view old, std::string_view repl, size_t offset);
// Moves item and pos to the delimiter matching the one at pos; unchanged if none.
void match_bracket(ListItem*& item, size_t& pos);

// Opens `path` for reading as text when it is a regular file; null otherwise
// (missing, unreadable, a directory, a device or a pipe, whose lines might never
// end). The type is checked on a descriptor opened without waiting, so a pipe
// that nobody writes to does not block the open. Every reader of the program's
// input files opens them with this.
FILE* open_text_file(const std::string& path);

// Reads a text file into a new list framed by two " " sentinels, in text mode
// (CR LF line ends are line ends, tabs become eight blanks). At most
// limit - 1 lines are read (a limit of 0 means no limit). On success the message
// is the number of lines plus one, in decimal.
std::optional<TextList> read_text_file(std::string& message, FILE* file, uint8_t origin,
                                       uint32_t limit);
// Writes every item but the first and the last, compressing leading blanks into tabs.
Status write_text_file(TextList& list, FILE* file);

}  // namespace qvex
