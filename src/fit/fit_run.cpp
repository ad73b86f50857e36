#include "fit/fit_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "fit/fit_method.h"
#include "fit/objectives.h"
#include "fit/simplex.h"
#include "text/number_text.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

bool is_set(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load();
}

// An interval below 1 (which the state reader never stores) counts as every iteration.
bool due(int32_t iterations, int32_t interval) {
  return interval <= 1 || iterations % interval == 0;
}

void rescale_and_redraw(Workspace& ws) {
  if (ws.fit.fit_valid && ws.fit.auto_scale_y) ws.frontend().rescale_y();
  ws.frontend().redraw(true);
}

// The run control's side of each iteration: the plot every graph_update
// iterations, the status every param_update iterations; nothing once the window
// is closing (it waits for the worker and answers no more calls).
class RunProgress : public IterationObserver {
 public:
  RunProgress(Workspace& ws, const FitOptions& options, const std::atomic<bool>* closing)
      : ws_(ws),
        graph_update_(options.graph_update),
        param_update_(options.param_update),
        closing_(closing) {}

  // A start without a single vertex of finite error cannot lead anywhere: the
  // run would end after one iteration and report DBL_MAX (or, every value being
  // equal, a converged fit) as its result.
  bool after_start(const StartSummary& s) override {
    if (s.finite > 0) return true;
    refused_start_ = s;
    return false;
  }
  // What after_start refused, if it did.
  const StartSummary& refused_start() const { return refused_start_; }

  void after_iteration(const IterationSummary& s) override {
    if (is_set(closing_)) return;
    if (due(s.iterations, graph_update_)) {
      if (ws_.fit.auto_scale_y) ws_.frontend().rescale_y();
      ws_.frontend().redraw(true);
    }
    if (due(s.iterations, param_update_)) {
      ws_.params.marks.copy_column(s.lo, ws_.fit.status_values);
      status_refresh(ws_, s.iterations, s.best, s.worst);
    }
  }

 private:
  Workspace& ws_;
  int32_t graph_update_;
  int32_t param_update_;
  const std::atomic<bool>* closing_;
  StartSummary refused_start_;
};

FitOutcome outcome_of(SimplexEnd end) {
  switch (end) {
    case SimplexEnd::kConverged:
      return FitOutcome::kConverged;
    case SimplexEnd::kIterationLimit:
      return FitOutcome::kIterationLimit;
    default:
      return FitOutcome::kAborted;
  }
}

void save_values(Workspace& ws) {
  const int np = std::clamp(ws.params.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= np; ++i) ws.params.saved_value[i] = ws.params.value[i];
}

// The checks before anything is touched; the message, or null when the fit can run.
const char* refusal(const Workspace& ws, FitOutcome& outcome) {
  if (!ws.data) {
    outcome = FitOutcome::kNoData;
    return kMsgNoDataLoaded;
  }
  if (ws.params.marks.marked_count <= 0) {
    outcome = FitOutcome::kNoMarks;
    return kMsgNoParametersMarked;
  }
  if (ws.params.marks.marked_count > SimplexTable::kMaxMarked) {
    outcome = FitOutcome::kNoMarks;
    return kMsgTooManyMarks;
  }
  outcome = FitOutcome::kNoFunction;
  if (ws.current_provider() == nullptr) return kMsgNoFitFunction;
  if (ws.current_objective() == nullptr) return kMsgBadResidualType;
  return nullptr;
}

int used_points(const DataSet& d) {
  const double* mask = d.column(d.mask_col());
  return static_cast<int>(std::count(mask, mask + d.npoints, 0.0));
}

// The checks that need no evaluation, made before anything is touched: a fit
// that fails one could only end with a meaningless result (every point outside
// the limits, a simplex that never moves or never stops moving, no point to
// compare with). The message, or empty when the fit can start. Computes the masks.
std::string start_refusal(Workspace& ws, const FitOptions& options) {
  const ParamTable& params = ws.params;
  const int np = std::clamp(params.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= np; ++i)
    if (params.lower_limit[i] > params.upper_limit[i]) return format_text(kFmtLimitsCrossed, i);
  if (!std::isfinite(options.fit_tolerance)) return kMsgToleranceNotFinite;
  bool any_step = false;
  for (int p = 1; p <= np; ++p) {
    const int row = ws.params.marks.row_of(p);
    if (row == 0) continue;
    const double step = ws.params.marks.simplex->step[row];
    if (!std::isfinite(step)) return format_text(kFmtIncrementNotFinite, p);
    if (step != 0.0) any_step = true;
  }
  if (!any_step) return kMsgIncrementsZero;
  if (std::string why = column_refusal(*ws.data, options); !why.empty()) return why;
  compute_masks(ws);
  if (used_points(*ws.data) == 0) return kMsgNoPointUsed;
  return {};
}

// Why no starting vertex has a finite error: the first parameter outside its
// limits at the start point (the values the fit started from; a marked one's
// trial cell was set from its value) when no vertex was within them, else the
// first used data point with a cell the objective reads that is not finite.
std::string unusable_start_message(const Workspace& ws, const StartSummary& start) {
  const ParamTable& params = ws.params;
  if (start.feasible == 0) {
    const int np = std::clamp(params.nparams, 0, MAX_PARAMS);
    for (int i = 1; i <= np; ++i) {
      const double v = params.value[i];
      if (std::isnan(v)) return format_text(kFmtNotANumber, i);
      if (!(v >= params.lower_limit[i]) || v > params.upper_limit[i])
        return format_text(kFmtOutsideLimits, i);
    }
  }
  const DataSet& d = *ws.data;
  const double* mask = d.column(d.mask_col());
  const double* x = d.column(0);
  const double* y = d.column(1);
  const double* sd = nullptr;
  if (ws.settings.options.residual_type == OBJ_CHI_SD_COLUMN) {
    const int c = std_dev_column_index(d, ws.settings.options.std_dev_column);
    if (c < d.fit_col()) sd = d.column(c);
  }
  for (int32_t i = 0; i < d.npoints; ++i) {
    if (mask[i] != 0.0) continue;
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || (sd && !std::isfinite(sd[i])))
      return format_text(kFmtDataNotFinite, static_cast<int>(i) + 1);
  }
  return kMsgErrorNotFinite;
}

// What the fit's first evaluation left, for a fit that does not complete.
class FirstEvaluation {
 public:
  explicit FirstEvaluation(const Workspace& ws) : error_value_(ws.fit.error_value) {
    const DataSet& d = *ws.data;
    try {
      const double* shown = d.column(d.shown_fit_col());
      shown_.assign(shown, shown + d.npoints);
      have_shown_ = true;
    } catch (const std::bad_alloc&) {
      // without memory for a copy, the curve shown stays the best one found
    }
  }

  void restore(Workspace& ws) const {
    ws.fit.error_value = error_value_;
    if (!have_shown_ || !ws.data) return;
    DataSet& d = *ws.data;
    std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
    std::copy(shown_.begin(), shown_.end(), d.column(d.shown_fit_col()));
  }

 private:
  double error_value_;
  std::vector<double> shown_;
  bool have_shown_ = false;
};

// A run that did not complete writes nothing back: the parameters keep the
// values they had, and the plot and the title show them again.
void end_unfinished(Workspace& ws, const FirstEvaluation& first, const std::atomic<bool>* closing) {
  ws.params.marks.unmark_all();
  rewrite_param_lines(ws.params, ws.params.value);
  fill_status_values(ws);
  first.restore(ws);
  if (!is_set(closing)) ws.frontend().redraw(true);
}

}  // namespace

bool fit_completed(FitOutcome outcome) {
  switch (outcome) {
    case FitOutcome::kConverged:
    case FitOutcome::kIterationLimit:
    case FitOutcome::kAborted:
      return true;
    default:
      return false;
  }
}

FitEnding fit_done_ending(Workspace& ws) {
  return [&ws](FitOutcome, int32_t) { ws.frontend().show_message(kMsgFitDone); };
}

FitOutcome run_fit(Workspace& ws, const std::atomic<bool>* closing, int32_t* iterations_done,
                   FitStatistics* statistics) {
  return run_fit_ending(ws, fit_done_ending(ws), closing, iterations_done, statistics);
}

FitOutcome run_fit_ending(Workspace& ws, const FitEnding& ending, const std::atomic<bool>* closing,
                          int32_t* iterations_done, FitStatistics* statistics) {
  std::lock_guard<FitLock> hold(ws.fit.fit_lock);
  if (iterations_done) *iterations_done = 0;
  Frontend& frontend = ws.frontend();
  FitOutcome outcome;
  if (const char* message = refusal(ws, outcome)) {
    if (!is_set(closing)) frontend.show_message(message);
    return outcome;
  }
  FitProvider& provider = *ws.current_provider();
  const ObjectiveFn objective = ws.current_objective();
  const FitOptions options = ws.settings.options;
  if (const std::string why = start_refusal(ws, options); !why.empty()) {
    if (!is_set(closing)) frontend.show_message(why);
    return FitOutcome::kCannotStart;
  }

  save_values(ws);
  fill_status_values(ws);
  evaluate(ws);  // computes the masks first
  if (ws.fit.abort_flag.load()) return FitOutcome::kFirstEvaluationFailed;
  // evaluate cleared the flag: a close that came before must still end the run
  if (is_set(closing)) ws.fit.abort_flag.store(true);
  const FirstEvaluation first(ws);

  RunProgress progress(ws, options, closing);
  const SimplexResult result =
      run_fit_method(ws, provider, objective, options, &progress, is_set(closing));
  if (iterations_done) *iterations_done = result.iterations;
  if (ws.fit.provider_failed.load()) {
    end_unfinished(ws, first, closing);
    return FitOutcome::kProviderFailed;
  }
  if (result.end == SimplexEnd::kStartRefused) {
    const std::string why = unusable_start_message(ws, progress.refused_start());
    end_unfinished(ws, first, closing);
    if (!is_set(closing)) frontend.show_message(why);
    return FitOutcome::kNoUsableStart;
  }
  ws.fit.undo_available = true;
  ws.fit.error_value = ws.params.marks.copy_back(result.best);
  rewrite_param_lines(ws.params, ws.params.value);
  // at the best point, still in the trial cells while the marks are set
  if (statistics != nullptr && !is_set(closing)) *statistics = fit_statistics(ws, provider);
  ws.params.marks.unmark_all();
  const FitOutcome ended = outcome_of(result.end);
  if (!is_set(closing)) {
    frontend.redraw(true);
    if (ending) ending(ended, result.iterations);
  }
  return ended;
}

void status_refresh(Workspace& ws, int32_t iterations, double best, double worst) {
  ws.fit.error_value = best;
  Frontend& frontend = ws.frontend();
  if (!frontend.status_window_open()) return;
  if (ws.params.nparams > 0) rewrite_param_lines(ws.params, ws.fit.status_values);
  frontend.show_status(iterations, best, worst, ws.params.param_list);
}

void fill_status_values(Workspace& ws) {
  const int np = std::clamp(ws.params.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= np; ++i) ws.fit.status_values[i] = ws.params.value[i];
}

std::string status_param_text(const TextList& param_lines) {
  std::string text;
  for (const ListItem* line = param_lines.head(); line != nullptr; line = line->next) {
    text += line->text;
    text += '\n';
  }
  return text;
}

std::string format_status_error(double value) {
  return format_g(value);
}

std::string format_status_iterations(int32_t iterations) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(iterations));
  return buf;
}

bool show_current(Workspace& ws) {
  std::unique_lock<FitLock> hold(ws.fit.fit_lock, std::try_to_lock);
  if (!hold.owns_lock()) return false;
  ws.params.marks.unmark_all();
  evaluate(ws);
  rescale_and_redraw(ws);
  return true;
}

bool undo_fit(Workspace& ws) {
  std::unique_lock<FitLock> hold(ws.fit.fit_lock, std::try_to_lock);
  if (!hold.owns_lock() || !ws.fit.undo_available) return false;
  ws.params.marks.unmark_all();
  const int np = std::clamp(ws.params.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= np; ++i) std::swap(ws.params.value[i], ws.params.saved_value[i]);
  rewrite_param_lines(ws.params, ws.params.value);
  evaluate(ws);
  rescale_and_redraw(ws);
  return true;
}

// ---- The worker ----

void FitRunner::start_fit() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (closing_.load()) return;
  ++pending_;
  if (worker_alive_) return;
  // a worker that found nothing more to do has left its loop; collect it
  if (worker_.joinable()) worker_.join();
  worker_alive_ = true;
  if (!worker_.start([this] { worker_loop(); })) {
    worker_alive_ = false;
    pending_ = 0;
  }
}

void FitRunner::worker_loop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (pending_ == 0 || closing_.load()) {
        pending_ = 0;
        worker_alive_ = false;
        return;
      }
      --pending_;
    }
    FitEnding ending;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ending = ending_set_ ? ending_ : fit_done_ending(ws_);
    }
    std::optional<FitStatistics> statistics(std::in_place);
    int32_t iterations = 0;
    const FitOutcome outcome = run_fit_ending(ws_, ending, &closing_, &iterations, &*statistics);
    // only a fit that ended with its best point computed them
    if (!fit_completed(outcome) || iterations == 0 || closing_.load()) statistics.reset();
    std::lock_guard<std::mutex> guard(mutex_);
    outcome_ = outcome;
    have_outcome_ = true;
    statistics_ = std::move(statistics);
  }
}

void FitRunner::wait_idle() {
  WorkerThread worker;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

void FitRunner::close() {
  closing_.store(true);
  ws_.fit.abort_flag.store(true);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    pending_ = 0;
  }
  wait_idle();
}

bool FitRunner::last_statistics(FitStatistics& statistics) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!statistics_) return false;
  statistics = *statistics_;
  return true;
}

void FitRunner::set_ending(FitEnding ending) {
  std::lock_guard<std::mutex> guard(mutex_);
  ending_ = std::move(ending);
  ending_set_ = true;
}

bool FitRunner::last_outcome(FitOutcome& outcome) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!have_outcome_) return false;
  outcome = outcome_;
  return true;
}

}  // namespace qvex
