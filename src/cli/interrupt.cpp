#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace qvex {
namespace {

// A signal handler can reach only static storage; these two are the tool's
// whole interrupt state. Both are lock-free atomics, safe to touch in a handler.
std::atomic<std::atomic<bool>*> g_target{nullptr};
std::atomic<int> g_interrupts{0};

void on_interrupt(int) {
  std::atomic<bool>* target = g_target.load();
  if (target == nullptr || g_interrupts.fetch_add(1) >= 1) _exit(130);
  target->store(true);
  static const char note[] = "\ninterrupted: aborting the fit (Ctrl-C again to quit)\n";
  ssize_t ignored = write(STDERR_FILENO, note, sizeof note - 1);
  (void)ignored;
}

void on_worker_stop(int) {
  g_interrupts.fetch_add(1);
  if (std::atomic<bool>* target = g_target.load()) target->store(true);
}

// Ctrl-C at the terminal reaches the workers and the parent at once; the
// parent's stop signal that follows does not count as a second one.
std::atomic<int> g_worker_signals{0};

void on_worker_signal(int) {
  if (g_worker_signals.fetch_add(1) >= 1) _exit(130);
  on_worker_stop(0);
}

}  // namespace

static_assert(kWorkerStopSignal == SIGUSR1, "the worker's stop signal");

std::atomic<std::atomic<bool>*>& interrupt_target() {
  return g_target;
}

bool interrupted() {
  return g_interrupts.load() > 0;
}

void install_worker_interrupt_handler() {
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = on_worker_signal;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
  sa.sa_handler = on_worker_stop;
  sigaction(kWorkerStopSignal, &sa, nullptr);
}

void install_interrupt_handler() {
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // a kill or a closed terminal ends the run as Ctrl-C does, so that a save
  // in progress completes first (files are replaced with these signals held)
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
}

}  // namespace qvex
