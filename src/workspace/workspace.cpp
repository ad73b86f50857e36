/*
 * Runs an evaluation of the fit function and keeps the parameter lines and contents around it in
 * step. evaluate goes from the masks to the provider to the objective, and hands the curve to the
 * plot only if abort_flag is still clear after the provider returns. Provider and objective are
 * looked up by the kinds in the settings, and a kind outside its table gives null: evaluate treats
 * a null provider as a failure, while a null objective gives an error of 0.0.
 */
#include "workspace/workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text/number_text.h"
#include "workspace/regions.h"

namespace qvex {

Workspace::Workspace(Frontend* frontend) : frontend_(frontend ? frontend : &silent_) {}

FitProvider* Workspace::current_provider() const {
  const int kind = settings.fitfn_kind;
  if (kind < 0 || kind >= static_cast<int>(fit_providers.size())) return nullptr;
  return fit_providers[kind];
}

ObjectiveFn Workspace::current_objective() const {
  const int kind = settings.options.residual_type;
  if (kind < 0 || kind >= kObjectiveCount) return nullptr;
  return objectives[kind];
}

// The format pads to 15 characters, so 2.5 is written with 12 blanks after it, which wipe out a
// longer old number.
void rewrite_value_field(ListItem& line, double value) {
  const std::string field = format_double("%-15g", value);
  if (line.text.size() < field.size()) line.text.resize(field.size(), ' ');
  line.text.replace(0, field.size(), field);
}

void rewrite_param_lines(ParamTable& params, const std::array<double, kParamSlots>& values) {
  int i = 1;
  for (ListItem* line = params.param_list.head(); line && i <= MAX_PARAMS; line = line->next, ++i)
    rewrite_value_field(*line, values[i]);
}

void signal_provider_failure(FitShared& fit) {
  // The reason is stored first, so a thread that sees the abort raised here also sees
  // provider_failed.
  fit.provider_failed.store(true);
  fit.abort_flag.store(true);
}

double objective_value(const Workspace& ws, ObjectiveFn objective) {
  if (objective == nullptr || !ws.data) return 0.0;
  return objective(*ws.data, ws.settings.options);
}

void copy_fit_to_shown(DataSet* data, FitShared& fit) {
  if (data == nullptr) return;
  std::lock_guard<std::mutex> guard(fit.shown_fit_lock);
  std::copy_n(data->column(data->fit_col()), data->npoints, data->column(data->shown_fit_col()));
}

void evaluate(Workspace& ws) {
  if (!ws.data) return;
  compute_masks(ws);
  ws.fit.abort_flag.store(false);
  ws.fit.provider_failed.store(false);
  FitProvider* provider = ws.current_provider();
  if (provider == nullptr) {
    signal_provider_failure(ws.fit);
    return;
  }
  provider->evaluate(ws);
  // After an abort the previous error_value, shown curve and fit_valid stay as they were.
  if (ws.fit.abort_flag.load()) return;
  ws.fit.error_value = objective_value(ws, ws.current_objective());
  copy_fit_to_shown(ws.data.get(), ws.fit);
  // Taken only after copy_fit_to_shown has released the same mutex, which is not recursive;
  // holding it across that call would deadlock.
  std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);  // the plot reads it while painting
  ws.fit.fit_valid = true;
}

void release_contents(Workspace& ws) {
  ws.params.marks.unmark_all();
  {
    std::lock_guard<std::mutex> guard(ws.fit.data_lock);
    ws.data.reset();
  }
  ws.params.param_list.clear();
  ws.params.nparams = 0;
  ws.view.region_ring.clear();
  ws.view.zoom_history.clear();
  for (auto& label : ws.params.label) label.reset();
  for (FitProvider* provider : ws.fit_providers)
    if (provider) provider->release();
  // Drops the raw pointers captured earlier, since values pointed into the data set released
  // above.
  ws.provider_init = ProviderInit{};
}

bool append_param(ParamTable& params, double value, double increment, double lower, double upper,
                  std::optional<std::string> label, const std::string& line_text) {
  ParamTable& p = params;
  if (p.nparams >= MAX_PARAMS) return false;
  // The line is added before nparams grows, so a refused append leaves the count equal to the
  // number of lines.
  if (!p.param_list.append(line_text)) return false;
  int i = ++p.nparams;
  p.param_list.last()->number = static_cast<uint32_t>(i);
  p.value[i] = value;
  p.increment[i] = increment;
  p.lower_limit[i] = lower;
  p.upper_limit[i] = upper;
  p.label[i] = std::move(label);
  p.marks.value_ref[i] = &p.value[i];
  return true;
}

}  // namespace qvex
