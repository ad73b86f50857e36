// Calls handed from any thread to the GUI thread, in order, through one mutex and an event counter.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace qvex::ui {

// The window's one way for another thread to reach the GUI thread. A posted
// call is kept under the queue's mutex and the GUI thread's event loop is
// woken through an eventfd it watches; the loop then takes the calls under the
// same mutex and runs them without it. Nothing else crosses the threads, so
// every hand-over is visible to ThreadSanitizer as a lock (Qt's own posted
// events are not, in an uninstrumented Qt).
//
// Made and destroyed on the GUI thread. Calls still queued when it is
// destroyed are dropped; the owner makes sure no thread posts any more by
// then.
class GuiQueue : public QObject {
  Q_OBJECT

 public:
  explicit GuiQueue(QObject* parent = nullptr);
  ~GuiQueue() override;
  GuiQueue(const GuiQueue&) = delete;
  GuiQueue& operator=(const GuiQueue&) = delete;

  // From any thread (the GUI thread too): runs `call` on the GUI thread from
  // its event loop, after every call posted before it.
  void post(std::function<void()> call);

 private:
  void run_posted();

  int wake_fd_ = -1;  // an eventfd: written by post, watched by the GUI thread
  QSocketNotifier* notifier_ = nullptr;
  std::mutex mutex_;  // guards the members below
  std::deque<std::function<void()>> calls_;
  bool wake_pending_ = false;
};

}  // namespace qvex::ui
