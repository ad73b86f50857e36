// Fit run control: the fit worker, abort, Show Current, Undo Fit and the status refresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fit/fit_stats.h"
#include "fit/worker_thread.h"
#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kMsgFitDone = "fit done";
inline constexpr const char* kMsgNoDataLoaded = "no data loaded";
inline constexpr const char* kMsgNoParametersMarked = "no parameters marked";
inline constexpr const char* kMsgNoFitFunction = "no fit function selected";
inline constexpr const char* kMsgBadResidualType = "unknown residual type";

// Why a fit cannot start. Formats take the parameter number (or the data
// point's number, from 1) with "%d".
inline constexpr const char* kFmtLimitsCrossed = "P%d has a lower limit above its upper limit";
inline constexpr const char* kFmtIncrementNotFinite = "the increment of P%d is not a finite number";
inline constexpr const char* kMsgIncrementsZero =
    "every increment of the marked parameters is zero";
inline constexpr const char* kMsgToleranceNotFinite = "the fit tolerance is not a finite number";
inline constexpr const char* kMsgNoPointUsed = "no data point is used by the regions";
inline constexpr const char* kFmtOutsideLimits = "P%d lies outside its limits";
inline constexpr const char* kFmtNotANumber = "P%d is not a number";
inline constexpr const char* kFmtDataNotFinite = "data point %d is not a finite number";
inline constexpr const char* kMsgErrorNotFinite =
    "the fit error is not a finite number at the start of the fit";

// How a fit ended. Only the three outcomes of a run that went its way
// (kConverged, kIterationLimit, kAborted) write the best vertex back into the
// parameter values, set undo_available and end with the fit's last word
// (kMsgFitDone, unless the caller says otherwise: see FitEnding).
enum class FitOutcome {
  kNoData,                 // kMsgNoDataLoaded; values, saved values and flags untouched
  kNoMarks,                // kMsgNoParametersMarked; untouched as above
  kNoFunction,             // kMsgNoFitFunction or kMsgBadResidualType; untouched as above
  kCannotStart,            // a check before the first evaluation failed (crossed limits,
                           // an increment that is not finite or every one zero, a
                           // tolerance that is not finite, no point left by the
                           // regions); its message names the parameter or the cause;
                           // untouched as above, the marks stay
  kFirstEvaluationFailed,  // the fit function failed before the minimiser ran and
                           // showed its own message; saved values were taken,
                           // nothing is written back, undo_available unchanged
  kNoUsableStart,          // no vertex of the starting simplex (no start point, for
                           // Levenberg-Marquardt) has a finite fit error: every one
                           // outside the limits, or the objective not finite there;
                           // the message names the parameter or the cause. Ends as
                           // kProviderFailed does
  kProviderFailed,         // the fit function failed while the minimiser ran and
                           // showed its own message. Nothing is written back: the
                           // values, the parameter lines, error_value and the shown
                           // curve are those of the fit's first evaluation, as after
                           // a failed evaluation; the marks are cleared; saved values
                           // were taken and undo_available is unchanged
  kConverged,              // the spread fell below fit_tolerance
  kIterationLimit,         // max_no_iterations iterations were done
  kAborted,                // "Abort Fit", Ctrl-C or closing ended the run: its best
                           // point is the result
};

// Whether the fit ran its course (converged, at the limit or aborted by the user)
// and so wrote its result back.
bool fit_completed(FitOutcome outcome);

// The fit procedure, on the calling thread: holds fit_lock from before the first
// evaluation until "fit done" has been acknowledged. While `closing` is set the
// run is aborted and nothing more is shown (the window is waiting to close).
// `iterations_done`, when given, receives the minimiser's iteration count (0 when
// it did not run). The minimiser is the one options.fit_method selects. When
// `statistics` is given and the minimiser did at least one iteration, it
// receives the fit statistics at the best point (extra evaluations after the
// fit, which change nothing of its result).
FitOutcome run_fit(Workspace& ws, const std::atomic<bool>* closing = nullptr,
                   int32_t* iterations_done = nullptr, FitStatistics* statistics = nullptr);

// What a fit that ran its course does last, after the redraw and while it still
// holds fit_lock (a box shown here is answered before another fit can start). It
// is not called for a fit that did not complete, nor while `closing` is set. An
// empty one says nothing.
using FitEnding = std::function<void(FitOutcome outcome, int32_t iterations)>;

// The ending of run_fit: kMsgFitDone on the workspace's frontend.
FitEnding fit_done_ending(Workspace& ws);

// run_fit with the caller's ending in place of kMsgFitDone.
FitOutcome run_fit_ending(Workspace& ws, const FitEnding& ending,
                          const std::atomic<bool>* closing = nullptr,
                          int32_t* iterations_done = nullptr, FitStatistics* statistics = nullptr);

// Called every param_update iterations: error_value becomes `best`; when the
// status window is open, the parameter lines are rewritten from the status values
// and the window is refilled.
void status_refresh(Workspace& ws, int32_t iterations, double best, double worst);

// Opening the status window: every status value starts from the parameter's value.
void fill_status_values(Workspace& ws);

// The status window's parameter field: every param_list line followed by "\n".
std::string status_param_text(const TextList& param_lines);
// The status window's value fields: errors with "%g", the iteration count with "%d".
std::string format_status_error(double value);
std::string format_status_iterations(int32_t iterations);

// "Show Current": unmark, evaluate, rescale (auto_scale_y) and redraw. Returns
// false, doing nothing, while a fit holds fit_lock.
bool show_current(Workspace& ws);

// "Undo Fit": swaps value and saved_value (so a second undo brings the fit back),
// rewrites the parameter lines, evaluates and redraws. Only when undo_available;
// returns false, doing nothing, otherwise or while a fit holds fit_lock.
bool undo_fit(Workspace& ws);

// Runs fits on a worker thread for the window ("Fit", "Abort Fit", closing).
// Call it from one thread; the workspace must outlive it.
class FitRunner {
 public:
  explicit FitRunner(Workspace& ws) : ws_(ws) {}
  FitRunner(const FitRunner&) = delete;
  FitRunner& operator=(const FitRunner&) = delete;
  // Closes: aborts a running fit and waits for the worker.
  ~FitRunner() { close(); }

  // "Fit": queues a fit and returns at once. A fit asked for while another runs
  // waits for it and then runs on its own. Ignored after close(). The worker
  // has a stack of kWorkerStackBytes.
  void start_fit();
  // "Abort Fit": sets the abort flag, which the minimiser polls once per iteration.
  void abort_fit() { ws_.fit.abort_flag.store(true); }
  // Whether a fit holds fit_lock (what the window asks to enable its commands).
  bool fit_running() const { return ws_.fit.fit_lock.held(); }
  // Waits until every queued fit has ended and the worker is gone.
  void wait_idle();
  // Aborts the running fit, drops queued ones and waits for the worker; the
  // fit ends without showing anything more. Afterwards start_fit does nothing.
  void close();
  // The outcome of the last fit that ended, if any.
  bool last_outcome(FitOutcome& outcome);
  // The statistics of the last fit that ended, when it computed them (it ran
  // at least one iteration and the window was not closing).
  bool last_statistics(FitStatistics& statistics);
  // How the fits started from now on end (fit_done_ending when never set).
  // Call it while no fit runs.
  void set_ending(FitEnding ending);

 private:
  void worker_loop();

  Workspace& ws_;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;  // guards the members below
  int pending_ = 0;
  bool worker_alive_ = false;
  bool have_outcome_ = false;
  FitOutcome outcome_ = FitOutcome::kNoData;
  std::optional<FitStatistics> statistics_;
  FitEnding ending_;
  bool ending_set_ = false;
  WorkerThread worker_;
};

}  // namespace qvex
