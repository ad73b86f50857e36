// Ctrl-C, SIGTERM and SIGHUP in the command-line tools: the first aborts the fit, the second quits.
#pragma once

#include <atomic>

namespace qvex {

// The abort flag that an interrupt sets; null while there is nothing to abort
// (an interrupt then ends the program at once).
std::atomic<std::atomic<bool>*>& interrupt_target();

// Publishes `flag` as the interrupt target (see interrupt_target) while in
// scope; a null `target` publishes nothing.
class InterruptScope {
 public:
  InterruptScope(std::atomic<std::atomic<bool>*>* target, std::atomic<bool>* flag)
      : target_(target) {
    if (target_) target_->store(flag);
  }
  ~InterruptScope() {
    if (target_) target_->store(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  std::atomic<std::atomic<bool>*>* target_;
};

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void install_interrupt_handler();

// Whether an interrupt has arrived (a run of many fits starts no more).
bool interrupted();

// In a worker process of a run of many fits: the parent asks the worker to
// stop with kWorkerStopSignal, which aborts the worker's fit as Ctrl-C does and
// sets interrupted(). SIGINT, SIGTERM and SIGHUP do the same (the worker then
// ends after the row of its fit), and a second one of them ends it at once.
inline constexpr int kWorkerStopSignal = 10;  // SIGUSR1 on Linux
void install_worker_interrupt_handler();

}  // namespace qvex
