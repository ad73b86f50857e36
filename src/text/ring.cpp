/*
 * Keeps heap items in a circle and owns them all through one current pointer. An added item goes
 * behind the current one and becomes current itself, so items added in a row follow each other in
 * that order, and the last leads back to the first.
 */
#include "text/ring.h"

#include <memory>
#include <new>

namespace qvex {
namespace {

void destroy_ring_item(RingItem* item) {
  std::unique_ptr<RingItem> owner(item);
}

void free_ring(RingItem* first) {
  if (first == nullptr) return;
  // break the circle, then walk
  first->prev->next = nullptr;
  for (RingItem* item = first; item != nullptr;) {
    RingItem* next = item->next;
    destroy_ring_item(item);
    item = next;
  }
}

}  // namespace

Ring::Ring(Ring&& other) noexcept : current_(other.current_) {
  other.current_ = nullptr;
}

Ring& Ring::operator=(Ring&& other) noexcept {
  if (this != &other) {
    clear();
    current_ = other.current_;
    other.current_ = nullptr;
  }
  return *this;
}

Ring::~Ring() {
  clear();
}

void Ring::clear() {
  free_ring(current_);
  current_ = nullptr;
}

int Ring::count() const {
  int n = 0;
  for (const RingItem* item = current_; item != nullptr;) {
    ++n;
    item = item->next;
    // A single item is its own `next`, so the count stops at 1.
    if (item == current_) break;
  }
  return n;
}

Status Ring::ring_add_item(std::string_view text) {
  RingItem* item = nullptr;
  try {
    auto owned = std::make_unique<RingItem>();
    owned->text.assign(text.data(), text.size());
    item = owned.release();
  } catch (const std::bad_alloc&) {
    // A failed allocation empties the whole ring, so pointers to its items are no longer valid
    // after it.
    clear();
    return Status::failure("out of dynamic memory");
  }
  if (current_ == nullptr) {
    item->next = item;
    item->prev = item;
  } else {
    // The old neighbour is reached through current_->next, so that link is changed last.
    item->prev = current_;
    item->next = current_->next;
    current_->next->prev = item;
    current_->next = item;
  }
  current_ = item;
  return Status::success();
}

Status Ring::ring_rem_item() {
  if (current_ == nullptr) return Status::failure("null pointer in ring_rem_item");
  RingItem* item = current_;
  if (item->next == item) {
    current_ = nullptr;
  } else {
    item->prev->next = item->next;
    item->next->prev = item->prev;
    // The handle moves on before the item is destroyed below.
    current_ = item->next;
  }
  destroy_ring_item(item);
  return Status::success();
}

NamedLists::NamedLists() {
  ring_.ring_add_item("exec list");
  ring_.ring_add_item("error list");
  ring_.current()->message_count = 1;
  ring_.ring_add_item("output list");
  ring_.current()->message_count = 1;
  // The output list is current here, and its `next` wraps round to the first item added.
  exec_ = ring_.current()->next;
  ring_.set_current(exec_);
}

}  // namespace qvex
