// The batch tool's frontend: messages on stderr and a progress line.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "workspace/frontend.h"

namespace qvex {

class StderrFrontend : public Frontend {
 public:
  // `progress`: show a progress line at the status refreshes. On a terminal the
  // line is redrawn in place at every refresh; elsewhere (a log file, a pipe) a
  // line is printed at most once per kProgressInterval, the first one at once.
  StderrFrontend(FILE* err, bool progress, bool terminal);

  static constexpr std::chrono::milliseconds kProgressInterval{1000};

  void show_message(const std::string& text) override;
  bool confirm(const std::string& text) override;
  void redraw(bool) override {}
  void rescale_y() override {}
  void data_loaded() override {}
  bool status_window_open() override { return progress_; }
  void show_status(int iterations, double best, double worst, const TextList&) override;

  // Ends a progress line drawn in place, so the next output starts on its own line.
  void finish_progress();
  bool terminal() const { return terminal_; }
  bool progress_shown() const { return progress_; }
  // Every message shown, in order.
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  FILE* err_;
  bool progress_;
  bool terminal_;
  bool line_open_ = false;
  std::chrono::steady_clock::time_point last_line_{};
  bool printed_line_ = false;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace qvex
