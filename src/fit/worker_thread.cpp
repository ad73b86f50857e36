/*
 * Runs a callable on a POSIX thread with a chosen stack size. The started_ flag marks which object
 * still owes a join, so moves hand it over with the handle.
 */
#include "fit/worker_thread.h"

#include <memory>
#include <utility>

namespace qvex {
namespace {

void* run_body(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    // The thread already held must be joined before its handle is overwritten, or nothing could
    // join it later.
    join();
    thread_ = other.thread_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

WorkerThread::~WorkerThread() {
  join();
}

bool WorkerThread::start(std::function<void()> body, size_t stack_bytes) {
  join();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  // The callable lives on the heap because the new thread may still need it after this function
  // returns. If creation fails, the unique_ptr frees it.
  auto arg = std::make_unique<std::function<void()>>(std::move(body));
  const int rc = pthread_create(&thread_, &attr, &run_body, arg.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  arg.release();  // run_body owns it now
  started_ = true;
  return true;
}

void WorkerThread::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  // Clearing the flag makes a second call, such as the destructor's, do nothing.
  started_ = false;
}

size_t WorkerThread::current_stack_bytes() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

}  // namespace qvex
