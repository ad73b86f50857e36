// Ctrl-C, SIGTERM and SIGHUP in the command-line tools: the first aborts the fit, the second quits.
#pragma once

#include <atomic>

namespace qvex {

// The abort flag that an interrupt sets; null while there is nothing to abort
// (an interrupt then ends the program at once).
std::atomic<std::atomic<bool>*>& interrupt_target();

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void install_interrupt_handler();

}  // namespace qvex
