/*
 * Prints messages, one per line, and an optional progress line to the given stream; a mutex guards
 * the writes, and line_open_ records that a line redrawn in place still lacks its newline.
 */
#include "cli/stderr_frontend.h"

namespace qvex {

StderrFrontend::StderrFrontend(FILE* err, bool progress, bool terminal)
    : err_(err), progress_(progress), terminal_(terminal) {}

void StderrFrontend::finish_progress() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (line_open_) std::fputc('\n', err_);
  line_open_ = false;
}

void StderrFrontend::show_message(const std::string& text) {
  // The mutex is not recursive, so finish_progress has to take and release it before this function
  // locks it again.
  finish_progress();
  std::lock_guard<std::mutex> guard(mutex_);
  messages_.push_back(text);
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

// There is nobody to ask: a question is shown and answered No.
bool StderrFrontend::confirm(const std::string& text) {
  show_message(text);
  return false;
}

void StderrFrontend::show_status(int iterations, double best, double worst, const TextList&) {
  if (!progress_) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (terminal_) {
    std::fprintf(err_, "\riteration %d  best %g  worst %g\033[K", iterations, best, worst);
    line_open_ = true;
  } else {
    auto now = std::chrono::steady_clock::now();
    // printed_line_ lets the first line through at once, while last_line_ still holds its default
    // value.
    if (printed_line_ && now - last_line_ < kProgressInterval) return;
    printed_line_ = true;
    last_line_ = now;
    std::fprintf(err_, "iteration %d  best %g  worst %g\n", iterations, best, worst);
  }
  std::fflush(err_);
}

}  // namespace qvex
