/*
 * Keeps lines of text in a doubly linked chain that has one owner at a time. A TextList holds only
 * the head pointer: moving, adopting and releasing hand that pointer over, and clearing or
 * destroying the list frees whatever it still leads to. Edits work through a cursor owned by the
 * caller, which is left on a live item or null after a removal. The free functions take bare item
 * pointers and own nothing. Some of them also accept a ring and stop on returning to the first
 * item.
 */
#include "text/text_list.h"

#include <cstring>
#include <memory>
#include <new>

namespace qvex {
namespace {

constexpr const char* kOutOfDynamicMemory = "out of dynamic memory";

// Chains are linked through raw pointers; ownership lives in TextList and Ring,
// which create items here and destroy them through destroy_item.
ListItem* make_item(std::string_view text) {
  // The unique_ptr owns the item until the text is copied, so nothing leaks if the assignment
  // throws.
  auto item = std::make_unique<ListItem>();
  item->text.assign(text.data(), text.size());
  return item.release();
}

void destroy_item(ListItem* item) {
  std::unique_ptr<ListItem> owner(item);
}

}  // namespace

TextList::TextList(TextList&& other) noexcept : head_(other.head_) {
  // Leaving the source empty keeps a single owner; otherwise both destructors would free the same
  // chain.
  other.head_ = nullptr;
}

TextList& TextList::operator=(TextList&& other) noexcept {
  if (this != &other) {
    clear();
    head_ = other.head_;
    other.head_ = nullptr;
  }
  return *this;
}

TextList::~TextList() {
  clear();
}

void TextList::clear() {
  free_chain(head_);
  head_ = nullptr;
}

// The list frees this chain from now on, so the caller must neither free it nor adopt it twice.
TextList TextList::adopt(ListItem* head) {
  TextList list;
  list.head_ = head;
  return list;
}

// After this the destructor frees nothing; the caller must adopt the chain again or pass it to
// free_chain.
ListItem* TextList::release() {
  ListItem* h = head_;
  head_ = nullptr;
  return h;
}

Status TextList::add_item(ListItem*& cursor, std::string_view text, bool after) {
  ListItem* item = nullptr;
  try {
    // The item is built before any link changes, so a failure leaves both list and cursor as they
    // were.
    item = make_item(text);
  } catch (const std::bad_alloc&) {
    return Status::failure(kOutOfDynamicMemory);
  } catch (const std::length_error&) {
    return Status::failure(kOutOfDynamicMemory);
  }
  if (head_ == nullptr) {
    item->number = 1;
    head_ = item;
    cursor = item;
    return Status::success();
  }
  if (cursor == nullptr) cursor = head_;
  if (after) {
    item->prev = cursor;
    item->next = cursor->next;
    if (cursor->next) cursor->next->prev = item;
    cursor->next = item;
    // Later items aren't renumbered: inserting after item 2 of 1, 2, 3 gives 1, 2, 3, 3.
    item->number = cursor->number + 1;
  } else {
    item->next = cursor;
    item->prev = cursor->prev;
    if (cursor->prev) cursor->prev->next = item;
    cursor->prev = item;
    if (cursor == head_) {
      head_ = item;
      item->number = 1;
    }
  }
  cursor = item;
  return Status::success();
}

ListItem* TextList::append(std::string_view text, Status* status) {
  // Walks the whole chain for the last item. In an empty list the cursor is null, and add_item
  // makes the new item the head.
  ListItem* cursor = last();
  Status s = add_item(cursor, text, true);
  if (status) *status = s;
  return s.ok() ? cursor : nullptr;
}

Status TextList::rem_item(ListItem*& cursor) {
  if (cursor == nullptr || head_ == nullptr) return Status::failure("null pointer in rem_item");
  // The cursor may be head_ itself, passed by reference, so the item is remembered before either
  // one changes.
  ListItem* c = cursor;
  // Removing the last item moves the cursor back to the previous one; otherwise it moves on to the
  // next.
  if (c->next == nullptr) {
    if (c->prev) {
      c->prev->next = nullptr;
      cursor = c->prev;
    } else {
      head_ = nullptr;
      cursor = nullptr;
    }
  } else if (c == head_) {
    c->next->prev = nullptr;
    head_ = c->next;
    cursor = c->next;
  } else {
    if (c->prev) c->prev->next = c->next;
    c->next->prev = c->prev;
    cursor = c->next;
  }
  destroy_item(c);
  return Status::success();
}

int TextList::count() const {
  return count_items(head_);
}

ListItem* TextList::last() const {
  return last_item(head_);
}

void free_chain(ListItem* first) {
  ListItem* item = first;
  while (item != nullptr) {
    // Read before the item is destroyed, since the link goes with it.
    ListItem* next = item->next;
    destroy_item(item);
    if (next == first) break;
    item = next;
  }
}

int count_items(const ListItem* first) {
  int n = 0;
  for (const ListItem* item = first; item != nullptr;) {
    ++n;
    item = item->next;
    if (item == first) break;
  }
  return n;
}

ListItem* last_item(ListItem* list) {
  // Needs a chain that ends in null; on a ring the walk would not end.
  if (list == nullptr) return nullptr;
  while (list->next != nullptr) list = list->next;
  return list;
}

std::optional<TextList> copy_list(const ListItem* first, const ListItem* last, Status& status) {
  if (first == nullptr) {
    status = Status::failure("no source list");
    return std::nullopt;
  }
  TextList copy;
  ListItem* cursor = nullptr;
  for (const ListItem* src = first; src != nullptr; src = src->next) {
    status = copy.add_item(cursor, src->text, true);
    // The partial copy is freed by its destructor on this return.
    if (!status.ok()) return std::nullopt;
    // Replaces the number add_item has just assigned, so an excerpt keeps the numbers of its
    // source lines.
    cursor->number = src->number;
    cursor->changed = src->changed;
    cursor->origin = src->origin;
    if (src == last) break;
  }
  status = Status::success();
  return copy;
}

ListItem* find_line(ListItem* list, uint32_t n) {
  if (list == nullptr) return nullptr;
  if (n < list->number) return list;
  ListItem* item = list;
  while (item->next != nullptr) {
    if (n == item->number) return item;
    // Falls in a gap: with numbers 1, 2, 5, 6 and n = 4 the walk stops at 5 and returns 2. The
    // head was ruled out above, so a previous item exists.
    if (n < item->number) return item->prev;
    item = item->next;
  }
  // The last item is returned uncompared: for 0, 1, 2, 0 and n = 9 that is the closing 0.
  return item;
}

ListItem* find_text(ListItem* first, std::string_view s) {
  for (ListItem* item = first; item != nullptr;) {
    if (item->text.find(s) != std::string::npos) return item;
    item = item->next;
    if (item == first) break;
  }
  return nullptr;
}

int text_pos(const char* text, std::string_view s) {
  if (text == nullptr) return -1;
  std::string_view t(text);
  size_t pos = t.find(s);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

bool replace_span(ListItem* item, std::string_view old, std::string_view repl, size_t offset) {
  if (item == nullptr || item->text.empty() || old.empty()) return false;
  std::string& t = item->text;
  if (offset > t.size()) return false;
  // Only the length of the old text counts; its characters aren't compared. For "a=10;b", old
  // "10", new "2.5" and offset 2, the tail starts at 4 and the result is "a=2.5;b".
  size_t tail = std::min(offset + old.size(), t.size());
  try {
    std::string result;
    result.reserve(offset + repl.size() + (t.size() - tail));
    result.append(t, 0, offset).append(repl).append(t, tail, std::string::npos);
    // Swapped in only when complete, so running out of memory leaves the item's text unchanged.
    t.swap(result);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace qvex
