// Workspace: the one in-memory state of a session, the owner of its named parts
// (data set, parameters, settings, view, fit state) and of the function tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "text/status.h"
#include "text/text_list.h"
#include "workspace/data_set.h"
#include "workspace/fit_shared.h"
#include "workspace/frontend.h"
#include "workspace/param_table.h"
#include "workspace/settings.h"
#include "workspace/view_state.h"

namespace qvex {

// What the next provider initialisation is given; captured by every mask computation.
struct ProviderInit {
  bool init_pending = false;
  int32_t npoints = 0;
  int32_t ncols = 0;
  int32_t nparams = 0;
  double* values = nullptr;
  double** value_ref = nullptr;
};

class Workspace;

// A fit-function provider fills the fit column for the current parameter values.
// On failure it shows its own message through the frontend and calls
// signal_provider_failure, which also ends a running fit.
class FitProvider {
 public:
  virtual ~FitProvider() = default;
  virtual void evaluate(Workspace& ws) = 0;
  // Whether a function is available to evaluate (a loaded plug-in, source text).
  virtual bool available(const Workspace& ws) const = 0;
  // Releases a loaded module, if the provider has one (release_contents).
  virtual void release() {}
  // Whether evaluate_jacobian can give exact derivatives of the current function.
  virtual bool has_jacobian(const Workspace&) const { return false; }
  // evaluate, and in the same call d fit[i] / d P_k for every point i and every
  // parameter k = 1..nparams into `jacobian` (npoints * nparams doubles, the
  // column of P_k at (k-1) * npoints). False, with nothing written, when the
  // provider has no derivatives; a failure is signalled as evaluate signals it.
  virtual bool evaluate_jacobian(Workspace&, double* /*jacobian*/) { return false; }
};

// An objective turns the fit column of a data set into the fit error; the
// options choose its mode (y_axis_log) and the standard deviation it divides by.
using ObjectiveFn = double (*)(const DataSet& data, const FitOptions& options);

class Workspace {
 public:
  explicit Workspace(Frontend* frontend = nullptr);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  Frontend& frontend() { return *frontend_; }
  void set_frontend(Frontend* f) { frontend_ = f ? f : &silent_; }

  // The current data set; null when none is loaded.
  std::unique_ptr<DataSet> data;
  ParamTable params;
  Settings settings;
  ViewState view;
  FitShared fit;
  // "exec list", "error list", "output list" of the interpreted provider
  NamedLists named_lists;
  ProviderInit provider_init;
  // function tables, filled once at start-up
  std::array<FitProvider*, 2> fit_providers{};
  std::array<ObjectiveFn, kObjectiveCount> objectives{};

  FitProvider* current_provider() const;
  ObjectiveFn current_objective() const;

 private:
  SilentFrontend silent_;
  Frontend* frontend_;
};

// The value field of a parameter line: the value formatted "%-15lg" overwrites the
// first characters of the line; the label after them stays.
void rewrite_value_field(ListItem& line, double value);
// Rewrites every param_list line from `values` (indexed by parameter number).
void rewrite_param_lines(ParamTable& params, const std::array<double, kParamSlots>& values);

// What a provider does when it fails (after showing its message): marks the
// failure and sets the abort flag, so that a running fit ends as a failure.
void signal_provider_failure(FitShared& fit);

// `objective` on the current data set with the current options; 0.0 without
// either.
double objective_value(const Workspace& ws, ObjectiveFn objective);

// Copies the fit column of `data` (none: nothing) into its shown-fit column
// under fit.shown_fit_lock.
void copy_fit_to_shown(DataSet* data, FitShared& fit);

// Compute the masks, call the selected provider, then the objective; copies the
// fit column into the shown-fit column and sets fit_valid. Nothing without data.
void evaluate(Workspace& ws);

// Releases the data set, parameters, regions, zoom history and labels, and the
// loaded plug-in (before a restore and at exit).
void release_contents(Workspace& ws);

// Appends a parameter line for a new parameter; refused (false) at MAX_PARAMS.
// The line text is `line_text` as given.
bool append_param(ParamTable& params, double value, double increment, double lower, double upper,
                  std::optional<std::string> label, const std::string& line_text);

}  // namespace qvex
