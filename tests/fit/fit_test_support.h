// Test support for the fitting engine: data sets, parameters, a model provider, a recorder.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fit/objectives.h"
#include "workspace/frontend.h"
#include "workspace/workspace.h"

namespace qvex::testing {

// A data set of `npoints` points with `nadd` additional columns, all zero except
// x = 1, 2, 3, ...; masks 0.0 (every point used).
inline void set_data(Workspace& ws, int npoints, int nadd = 0) {
  auto d = std::make_unique<DataSet>();
  d->npoints = npoints;
  d->ncols = static_cast<int16_t>(5 + nadd);
  d->values.assign(static_cast<size_t>(d->ncols) * npoints, 0.0);
  for (int i = 0; i < npoints; ++i) d->column(0)[i] = i + 1.0;
  ws.data = std::move(d);
}

// Appends a parameter with a line "%-15g   %s" as Add Parameter makes it.
inline void add_param(Workspace& ws, double value, double increment,
                      double lower = kDefaultLowerLimit, double upper = kDefaultUpperLimit,
                      const char* label = "//p") {
  char text[128];
  std::snprintf(text, sizeof text, "%-15g   %s", value, label);
  ASSERT_TRUE(append_param(ws.params, value, increment, lower, upper, std::string(label), text));
}

// Parameters as the fit function sees them: through value_ref, 1-based.
using ParamView = std::array<double, kParamSlots>;

inline ParamView read_params(const Workspace& ws) {
  ParamView p{};
  for (int i = 1; i <= ws.params.nparams; ++i) p[i] = *ws.params.marks.value_ref[i];
  return p;
}

// A fit function written in C++: `model` fills the fit column from the parameters
// read through value_ref. `before` (optional) runs first on every call and may
// make the call fail the way a provider does: show a message, set the abort flag
// and return false (the fit column is then left as it is).
class ModelProvider : public FitProvider {
 public:
  using Model = std::function<void(const ParamView& p, const DataSet& d, double* fit)>;
  using Hook = std::function<bool(Workspace& ws, int call, const ParamView& p)>;

  explicit ModelProvider(Model model) : model_(std::move(model)) {}

  void evaluate(Workspace& ws) override {
    ++calls;
    const ParamView p = read_params(ws);
    if (record) seen.push_back(p);
    if (before && !before(ws, calls, p)) return;
    model_(p, *ws.data, ws.data->column(ws.data->fit_col()));
  }
  bool available(const Workspace&) const override { return true; }

  int calls = 0;
  bool record = false;
  std::vector<ParamView> seen;
  Hook before;

 private:
  Model model_;
};

// A workspace whose function tables hold the real objectives and `provider` as
// the plug-in entry, with the residual type given.
inline void install(Workspace& ws, FitProvider& provider, ObjectiveKind kind) {
  install_objectives(ws);
  ws.fit_providers[FITFN_PLUGIN] = &provider;
  ws.settings.fitfn_kind = FITFN_PLUGIN;
  ws.settings.options.residual_type = kind;
}

// Records every frontend call, in order, as text. Thread-safe: the fit worker
// calls it while a test may look.
class RecorderFrontend : public Frontend {
 public:
  void show_message(const std::string& text) override { add("message: " + text); }
  bool confirm(const std::string& text) override {
    add("confirm: " + text);
    return true;
  }
  void redraw(bool with_title) override {
    add(with_title ? "redraw with title" : "redraw");
    if (on_redraw) on_redraw();
  }
  void rescale_y() override { add("rescale y"); }
  void data_loaded() override { add("data loaded"); }
  bool status_window_open() override { return status_open; }
  void show_status(int iterations, double best, double worst,
                   const TextList& param_lines) override {
    char buf[96];
    std::snprintf(buf, sizeof buf, "status %d %g %g", iterations, best, worst);
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back(buf);
    status_lines_.clear();
    for (const ListItem* l = param_lines.head(); l; l = l->next) status_lines_.push_back(l->text);
  }

  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  std::vector<std::string> status_lines() const {
    std::lock_guard<std::mutex> g(mutex_);
    return status_lines_;
  }
  int count(const std::string& prefix) const {
    std::lock_guard<std::mutex> g(mutex_);
    int n = 0;
    for (const auto& e : events_)
      if (e.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events())
      if (e.rfind("message: ", 0) == 0) out.push_back(e.substr(9));
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex_);
    events_.clear();
  }

  bool status_open = false;         // set before the fit starts
  std::function<void()> on_redraw;  // runs on the calling thread, after recording

 private:
  void add(std::string e) {
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> status_lines_;
};

// The param_list line texts, in order.
inline std::vector<std::string> line_texts(const Workspace& ws) {
  std::vector<std::string> out;
  for (const ListItem* l = ws.params.param_list.head(); l; l = l->next) out.push_back(l->text);
  return out;
}

inline std::vector<int> line_marks(const Workspace& ws) {
  std::vector<int> out;
  for (const ListItem* l = ws.params.param_list.head(); l; l = l->next) out.push_back(l->mark);
  return out;
}

}  // namespace qvex::testing
