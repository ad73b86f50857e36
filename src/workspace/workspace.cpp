#include "workspace/workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "workspace/regions.h"
#include "text/number_text.h"

namespace qvex {

Workspace::Workspace(Frontend* frontend)
    : simplex(std::make_unique<SimplexTable>()), frontend_(frontend ? frontend : &silent_) {
  for (int i = 0; i < kParamSlots; ++i) {
    params.value_ref[i] = &params.value[i];
    params.lower_limit[i] = kDefaultLowerLimit;
    params.upper_limit[i] = kDefaultUpperLimit;
  }
  params.value_ref[0] = nullptr;
}

FitProvider* Workspace::current_provider() const {
  if (fitfn_kind < 0 || fitfn_kind >= static_cast<int>(fit_providers.size())) return nullptr;
  return fit_providers[fitfn_kind];
}

ObjectiveFn Workspace::current_objective() const {
  if (options.residual_type < 0 || options.residual_type >= kObjectiveCount) return nullptr;
  return objectives[options.residual_type];
}

void rewrite_value_field(ListItem& line, double value) {
  const std::string field = format_double("%-15g", value);
  if (line.text.size() < field.size()) line.text.resize(field.size(), ' ');
  line.text.replace(0, field.size(), field);
}

void rewrite_param_lines(Workspace& ws, const std::array<double, kParamSlots>& values) {
  int i = 1;
  for (ListItem* line = ws.param_list.head(); line && i <= MAX_PARAMS; line = line->next, ++i)
    rewrite_value_field(*line, values[i]);
}

void signal_provider_failure(Workspace& ws) {
  ws.provider_failed.store(true);
  ws.abort_flag.store(true);
}

void copy_fit_to_shown(Workspace& ws) {
  if (!ws.data) return;
  DataSet& d = *ws.data;
  std::lock_guard<std::mutex> guard(ws.shown_fit_lock);
  std::copy_n(d.column(d.fit_col()), d.npoints, d.column(d.shown_fit_col()));
}

void unmark_all(Workspace& ws) {
  for (int i = 1; i < kParamSlots; ++i) ws.params.value_ref[i] = &ws.params.value[i];
  for (ListItem* line = ws.param_list.head(); line; line = line->next) line->mark = 0;
  ws.params.marked_count = 0;
}

void evaluate(Workspace& ws) {
  if (!ws.data) return;
  compute_masks(ws);
  ws.abort_flag.store(false);
  ws.provider_failed.store(false);
  FitProvider* provider = ws.current_provider();
  if (provider == nullptr) {
    signal_provider_failure(ws);
    return;
  }
  provider->evaluate(ws);
  if (ws.abort_flag.load()) return;
  ObjectiveFn objective = ws.current_objective();
  ws.error_value = objective ? objective(ws) : 0.0;
  copy_fit_to_shown(ws);
  std::lock_guard<std::mutex> guard(ws.shown_fit_lock);  // the plot reads it while painting
  ws.fit_valid = true;
}

void release_contents(Workspace& ws) {
  unmark_all(ws);
  {
    std::lock_guard<std::mutex> guard(ws.data_lock);
    ws.data.reset();
  }
  ws.param_list.clear();
  ws.params.nparams = 0;
  ws.region_ring.clear();
  ws.zoom_history.clear();
  for (auto& label : ws.params.label) label.reset();
  for (FitProvider* provider : ws.fit_providers)
    if (provider) provider->release();
  ws.provider_init = ProviderInit{};
}

bool append_param(Workspace& ws, double value, double increment, double lower, double upper,
                  std::optional<std::string> label, const std::string& line_text) {
  ParamTable& p = ws.params;
  if (p.nparams >= MAX_PARAMS) return false;
  if (!ws.param_list.append(line_text)) return false;
  int i = ++p.nparams;
  ws.param_list.last()->number = static_cast<uint32_t>(i);
  p.value[i] = value;
  p.increment[i] = increment;
  p.lower_limit[i] = lower;
  p.upper_limit[i] = upper;
  p.label[i] = std::move(label);
  p.value_ref[i] = &p.value[i];
  return true;
}

}  // namespace qvex
