// Small workspaces for the session tests: labelled parameters, a line model, a recorder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workspace/workspace.h"

namespace qvex::testing_support {

// Appends parameters labelled "//" + label with value 10*k, increment k, limits -k..100k.
inline void add_params(Workspace& ws, const std::vector<std::string>& labels) {
  for (const std::string& l : labels) {
    // Numbering continues from the parameters already present, so a second call does not restart
    // it: with two present, the next gets value 30, increment 3 and limits -3 to 300.
    const int k = ws.params.nparams + 1;
    char buf[64];
    // The number is left-justified in 15 places and followed by three blanks, so the label starts
    // at offset 18 of the line whatever the value's width.
    std::snprintf(buf, sizeof buf, "%-15g   ", 10.0 * k);
    append_param(ws.params, 10.0 * k, k, -k, 100.0 * k, "//" + l, buf + ("//" + l));
  }
}

inline std::vector<std::string> labels_of(const Workspace& ws) {
  std::vector<std::string> out;
  // Parameters count from 1, so slot 0 is not read. A null label becomes a visible marker instead
  // of being dereferenced.
  for (int i = 1; i <= ws.params.nparams; ++i)
    out.push_back(ws.params.label[i] ? *ws.params.label[i] : "<null>");
  return out;
}

inline std::vector<std::string> line_texts(const Workspace& ws) {
  std::vector<std::string> out;
  // Walks the linked list of lines, which is held apart from the label array, so a test can check
  // that the two agree.
  for (const ListItem* l = ws.params.param_list.head(); l; l = l->next) out.push_back(l->text);
  return out;
}

inline std::vector<uint32_t> line_numbers(const Workspace& ws) {
  std::vector<uint32_t> out;
  for (const ListItem* l = ws.params.param_list.head(); l; l = l->next) out.push_back(l->number);
  return out;
}

// fit = P1 + P2 * x, read through value_ref; optionally spins until aborted.
class LineModel : public FitProvider {
 public:
  void evaluate(Workspace& ws) override {
    // Counted before either exit, so an aborted call counts too.
    calls.fetch_add(1);
    if (int ms = delay_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (spin.load()) {
      // Raised before the loop, so another thread can wait for it before setting the abort flag.
      // Clearing spin does not end the loop, and this path leaves the fit column unwritten.
      spinning.store(true);
      while (!ws.fit.abort_flag.load()) {
      }
      spinning.store(false);
      return;
    }
    DataSet& d = *ws.data;
    // References count from 1 and are read afresh on each call, so at least two parameters must
    // exist.
    const double a = *ws.params.marks.value_ref[1], b = *ws.params.marks.value_ref[2];
    for (int i = 0; i < d.npoints; ++i) d.column(d.fit_col())[i] = a + b * d.column(0)[i];
  }
  bool available(const Workspace&) const override { return true; }
  std::atomic<int> calls{0};
  std::atomic<bool> spin{false};
  std::atomic<bool> spinning{false};
  std::atomic<int> delay_ms{0};  // a slow fit function that ends by itself
};

inline double sum_abs_diff(const DataSet& d, const FitOptions&) {
  double s = 0;
  for (int i = 0; i < d.npoints; ++i) {
    // Uses whatever the fit column holds, so the model must have been evaluated first. Fits of 0,
    // 2, 4 against 1, 3, 5 give 3.
    const double r = d.column(d.fit_col())[i] - d.column(1)[i];
    s += r < 0 ? -r : r;
  }
  return s;
}

// Three points on y = 1 + 2x, five columns.
inline void load_line_data(Workspace& ws) {
  auto d = std::make_unique<DataSet>();
  d->npoints = 3;
  d->ncols = 5;
  // Stored column by column, three values each: x is 0, 1, 2, y is 1, 3, 5, and the other three
  // columns start at zero.
  d->values = {0, 1, 2, 1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ws.data = std::move(d);
}

// Counts what the core asks of the window.
class RecordingFrontend : public Frontend {
 public:
  void show_message(const std::string& text) override {
    // Messages may come from more than one thread, so a reader running alongside must take the
    // same mutex.
    std::lock_guard<std::mutex> g(m);
    messages.push_back(text);
  }
  bool confirm(const std::string&) override { return true; }
  void redraw(bool) override { redraws.fetch_add(1); }
  void rescale_y() override { rescales.fetch_add(1); }
  void data_loaded() override {}
  bool status_window_open() override { return false; }
  void show_status(int, double, double, const TextList&) override {}
  std::mutex m;
  std::vector<std::string> messages;
  std::atomic<int> redraws{0};
  std::atomic<int> rescales{0};
};

}  // namespace qvex::testing_support
