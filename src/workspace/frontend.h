// Frontend: how the core reaches the user (messages, questions, redraws, status).
#pragma once

#include <string>

namespace qvex {

class TextList;

// The core never shows anything itself. The batch tool implements this on
// stderr, tests with a recorder, the window with Qt. Calls may come from the fit
// worker thread; an implementation forwards them to its own thread as needed
// (blocking for show_message and confirm, whose answer the worker waits for).
class Frontend {
 public:
  virtual ~Frontend() = default;
  // Modal message box with the exact text.
  virtual void show_message(const std::string& text) = 0;
  // Yes/No question; true for Yes.
  virtual bool confirm(const std::string& text) = 0;
  // Redraw the plot; with_title also refreshes the title (which shows error_value).
  virtual void redraw(bool with_title) = 0;
  // Rescale the y axis to the data and the shown fit (only called when auto_scale_y is set).
  virtual void rescale_y() = 0;
  // A new data set was loaded: auto-scale, reset the zoom history, redraw with the title.
  virtual void data_loaded() = 0;
  // Whether the "Fitting Status" window is open (the status refresh then fills it).
  virtual bool status_window_open() = 0;
  // Fills the open status window: iteration count, best and worst error, the
  // parameter lines (already rewritten from the status values).
  virtual void show_status(int iterations, double best, double worst,
                           const TextList& param_lines) = 0;
};

// A frontend that shows nothing and answers Yes: for tools that only compute.
class SilentFrontend : public Frontend {
 public:
  void show_message(const std::string&) override {}
  bool confirm(const std::string&) override { return true; }
  void redraw(bool) override {}
  void rescale_y() override {}
  void data_loaded() override {}
  bool status_window_open() override { return false; }
  void show_status(int, double, double, const TextList&) override {}
};

}  // namespace qvex
