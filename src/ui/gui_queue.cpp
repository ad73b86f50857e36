#include "ui/gui_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cstdint>

namespace qvex::ui {

GuiQueue::GuiQueue(QObject* parent)
    : QObject(parent), wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) return;
  notifier_ = new QSocketNotifier(wake_fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    uint64_t count = 0;
    if (::read(wake_fd_, &count, sizeof count) < 0) count = 0;
    run_posted();
  });
}

GuiQueue::~GuiQueue() {
  delete notifier_;
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void GuiQueue::post(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
  if (wake_pending_ || wake_fd_ < 0) return;
  wake_pending_ = true;
  const uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) wake_pending_ = false;
}

// One call at a time is taken under the lock and run without it: a call may
// open a modal box whose event loop serves the next wake-up (which then runs
// the calls after it, still in order), or post again.
void GuiQueue::run_posted() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_pending_ = false;
  }
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

}  // namespace qvex::ui
