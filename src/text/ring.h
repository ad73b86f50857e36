// Rings: circular chains of items with a payload, addressed by a current item.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/status.h"
#include "text/text_list.h"

namespace qvex {

// A ring entry: the fields of a list line plus a payload that starts zeroed.
// Regions keep their include flag in `mark`; named lists use `lines`,
// `message_count` and `run_state`; the help ring uses `lines` and `message_count`.
struct RingItem {
  std::string text;
  RingItem* next = nullptr;
  RingItem* prev = nullptr;
  uint32_t number = 0;
  uint16_t changed = 0;
  uint8_t mark = 0;
  uint8_t origin = 0;
  // payload
  TextList lines;
  int32_t message_count = 0;
  uint8_t run_state = 0;  // kRunStateRun: preprocessed, tokenised and run since last load/edit
};

inline constexpr uint8_t kRunStateRun = 2;

// Owns a circular chain; `current` is the handle (the newest item after an add).
class Ring {
 public:
  Ring() = default;
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  Ring(Ring&& other) noexcept;
  Ring& operator=(Ring&& other) noexcept;
  ~Ring();

  RingItem* current() const { return current_; }
  void set_current(RingItem* item) { current_ = item; }
  bool empty() const { return current_ == nullptr; }
  int count() const;

  // Links a new item after the current one and makes it current.
  Status ring_add_item(std::string_view text);
  // Unlinks the current item (its `lines` are released with it); the handle
  // moves to its `next`, or the ring becomes empty.
  Status ring_rem_item();
  void clear();

 private:
  RingItem* current_ = nullptr;
};

// The three named lists through which the interpreter talks to the user.
// Ring order: exec list -> error list -> output list -> exec list.
class NamedLists {
 public:
  NamedLists();
  RingItem& exec() { return *exec_; }
  const RingItem& exec() const { return *exec_; }
  RingItem& errors() { return *exec_->next; }
  RingItem& output() { return *exec_->next->next; }
  const RingItem& errors() const { return *exec_->next; }
  const RingItem& output() const { return *exec_->next->next; }
  Ring& ring() { return ring_; }

 private:
  Ring ring_;
  RingItem* exec_ = nullptr;
};

}  // namespace qvex
