// Worker threads with a stack large enough for an interpreted fit function.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace qvex {

// An interpreted fit function may use 2 MB of stack for its own calls, on top
// of the minimiser and the provider: every worker gets 16 MB.
inline constexpr size_t kWorkerStackBytes = size_t{16} << 20;

// A joinable thread started with a given stack size; like std::thread, which
// cannot set one. Move-only; joining is the owner's duty (the destructor of a
// still joinable worker joins it rather than leaving it running).
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  // Starts `body` on a new thread. False (nothing started) when the system
  // refuses a thread; a worker that is still joinable is joined first.
  bool start(std::function<void()> body, size_t stack_bytes = kWorkerStackBytes);
  bool joinable() const { return started_; }
  void join();

  // The stack size the calling thread was started with (0 when unknown): for tests.
  static size_t current_stack_bytes();

 private:
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace qvex
