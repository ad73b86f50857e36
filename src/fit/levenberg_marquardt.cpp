#include "fit/levenberg_marquardt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "fit/dense_linear.h"
#include "fit/jacobian.h"
#include "fit/residuals.h"

namespace qvex {
namespace {

constexpr double kInitialDamping = 1e-3;  // relative to the squared column norms
constexpr double kAcceptRatio = 1e-4;     // least share of the predicted reduction
constexpr double kMaxDamping = 1e32;      // beyond this no step can lower the objective
constexpr double kNoiseLevel = 1e-12;     // relative gain below which sums of squares are noise
constexpr int kPolishSteps = 4;           // steps at that level, at most, in a run
constexpr int kBestColumn = 1;

class LevenbergMarquardt {
 public:
  LevenbergMarquardt(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                     const ResidualModel& model, IterationObserver* observer, int32_t first)
      : ws_(ws),
        t_(*ws.params.marks.simplex),
        objective_(objective),
        ev_(ws, provider, model),
        observer_(observer != nullptr ? observer : &defaults_),
        n_(ev_.n()),
        m_(ev_.m()),
        iterations_(first),
        central_(ev_.exact()) {}

  SimplexResult run(int32_t limit, double tolerance);

 private:
  enum class Step { kTaken, kConverged, kAborted, kLimit, kStuck };

  bool start();
  bool jacobian();
  Step inner_loop(int32_t limit, double tolerance);
  void take(const std::vector<double>& x, double f);
  double predicted_reduction(const std::vector<double>& s);
  void report(double worst);

  Workspace& ws_;
  SimplexTable& t_;
  ObjectiveFn objective_;
  TrialEvaluator ev_;
  IterationObserver defaults_;
  IterationObserver* observer_;
  int n_;
  int32_t m_;
  int32_t iterations_;
  // Accurate slopes: the fit function's exact derivatives from the start, else
  // fourth-order central differences for the final steps.
  bool central_ = false;
  int polish_left_ = kPolishSteps;
  // The last step taken changed the sum of squares by no more than its
  // rounding noise: no better slopes can change the result any more.
  bool settled_ = false;
  StartSummary start_summary_;  // the start point, for the observer's judgement

  std::vector<double> x_, r_, trial_x_, trial_r_, step_, scale_, gradient_, work_;
  double f_ = 0.0;  // sum of squares at x_
  double lambda_ = kInitialDamping;
  double nu_ = 2.0;
  Matrix jac_, qr_;
  std::vector<double> beta_, qtr_;
  std::vector<int> free_;
  DampedWork damped_;
};

// Evaluates the start. False when the run cannot go on: aborted (the abort
// flag is set), a start outside the limits (refused as the simplex refuses a
// start with no vertex within them, rather than moved silently), or nothing
// finite to start from.
bool LevenbergMarquardt::start() {
  x_.assign(static_cast<size_t>(n_), 0.0);
  ev_.get(x_.data());
  r_.assign(static_cast<size_t>(m_), 0.0);
  t_.value[kBestColumn] = DBL_MAX;
  for (int j = 0; j < n_; ++j) t_.cell[j + 1][kBestColumn] = x_[j];
  start_summary_ = StartSummary{1, 0, 0};
  for (int j = 0; j < n_; ++j)
    if (!(x_[j] >= ev_.lower(j) && x_[j] <= ev_.upper(j))) return false;
  const TrialEvaluator::Result first = ev_.residuals(x_.data(), r_.data());
  if (first != TrialEvaluator::Result::kInfeasible) start_summary_.feasible = 1;
  if (first != TrialEvaluator::Result::kOk) return false;
  f_ = sum_of_squares(r_.data(), m_);
  if (!std::isfinite(f_)) return false;
  start_summary_.finite = 1;
  take(x_, f_);
  scale_.assign(static_cast<size_t>(n_), 0.0);
  return true;
}

// The point x (whose curve the fit column holds) becomes the best one.
void LevenbergMarquardt::take(const std::vector<double>& x, double f) {
  if (&x != &x_) x_ = x;
  f_ = f;
  double v = objective_value(ws_, objective_);
  if (!std::isfinite(v)) v = DBL_MAX;
  for (int j = 0; j < n_; ++j) t_.cell[j + 1][kBestColumn] = x_[j];
  t_.value[kBestColumn] = v;
  observer_->new_best(BestPoint{ws_, kBestColumn, v});
}

// The Jacobian at x_, the gradient J^T r, the scaling, the active set and the QR
// of the free columns. False on an abort or a failure of the fit function.
bool LevenbergMarquardt::jacobian() {
  JacobianOutcome jo =
      residual_jacobian(ev_, x_.data(), r_.data(),
                        central_ ? Difference::kFourthOrder : Difference::kForward, jac_, work_);
  if (jo.result == TrialEvaluator::Result::kFailed) return false;
  gradient_.assign(static_cast<size_t>(n_), 0.0);
  free_.clear();
  for (int j = 0; j < n_; ++j) {
    double* col = jac_.column(j);
    // a column the fit function could not be differentiated in holds its parameter
    const bool unset = jo.result != TrialEvaluator::Result::kOk && j >= jo.failed_row;
    if (unset || !std::all_of(col, col + m_, [](double v) { return std::isfinite(v); }))
      std::fill(col, col + m_, 0.0);
    double g = 0.0, sq = 0.0;
    for (int32_t k = 0; k < m_; ++k) {
      g += col[k] * r_[k];
      sq += col[k] * col[k];
    }
    gradient_[j] = g;
    scale_[j] = std::max(scale_[j], std::sqrt(sq));
    const bool held_low = x_[j] <= ev_.lower(j) && g > 0.0;
    const bool held_high = x_[j] >= ev_.upper(j) && g < 0.0;
    if (!held_low && !held_high && sq > 0.0) free_.push_back(j);
  }
  const int k = static_cast<int>(free_.size());
  // fewer residuals than free parameters: rows of zeros make R square (the
  // damping keeps the problem well posed)
  const int rows = std::max<int>(m_, k);
  qr_.resize(rows, k);
  for (int c = 0; c < k; ++c) std::copy_n(jac_.column(free_[c]), m_, qr_.column(c));
  qr_factor(qr_, beta_);
  qtr_.assign(static_cast<size_t>(rows), 0.0);
  std::copy(r_.begin(), r_.end(), qtr_.begin());
  qr_apply_qt(qr_, beta_, qtr_.data());
  return true;
}

// -(2 r^T J s + ||J s||^2): what the linear model says the step gains.
double LevenbergMarquardt::predicted_reduction(const std::vector<double>& s) {
  work_.assign(static_cast<size_t>(m_), 0.0);
  for (int j = 0; j < n_; ++j) {
    if (s[j] == 0.0) continue;
    const double* col = jac_.column(j);
    for (int32_t k = 0; k < m_; ++k) work_[k] += col[k] * s[j];
  }
  double cross = 0.0, sq = 0.0;
  for (int32_t k = 0; k < m_; ++k) {
    cross += r_[k] * work_[k];
    sq += work_[k] * work_[k];
  }
  return -(2.0 * cross + sq);
}

void LevenbergMarquardt::report(double worst) {
  IterationSummary s;
  s.iterations = iterations_;
  s.lo = kBestColumn;
  s.hi = kBestColumn;
  s.best = t_.value[kBestColumn];
  s.worst = worst;
  observer_->after_iteration(s);
}

// Trial steps from x_ with growing damping until one is taken.
LevenbergMarquardt::Step LevenbergMarquardt::inner_loop(int32_t limit, double tolerance) {
  const int k = static_cast<int>(free_.size());
  if (k == 0) return Step::kConverged;  // held on the limits: nothing can move
  std::vector<double> d(static_cast<size_t>(k)), delta(static_cast<size_t>(k));
  for (int c = 0; c < k; ++c) d[c] = scale_[free_[c]] > 0.0 ? scale_[free_[c]] : 1.0;
  step_.assign(static_cast<size_t>(n_), 0.0);
  trial_r_.assign(static_cast<size_t>(m_), 0.0);
  const double eps = std::numeric_limits<double>::epsilon();
  for (;;) {
    solve_damped(qr_, k, qtr_.data(), d.data(), lambda_, delta.data(), damped_);
    trial_x_ = x_;
    for (int c = 0; c < k; ++c) {
      const int j = free_[c];
      trial_x_[j] = std::clamp(x_[j] + delta[c], ev_.lower(j), ev_.upper(j));
    }
    double step_norm = 0.0, x_norm = 0.0;
    for (int j = 0; j < n_; ++j) {
      step_[j] = trial_x_[j] - x_[j];
      const double dj = scale_[j] > 0.0 ? scale_[j] : 1.0;
      step_norm += (dj * step_[j]) * (dj * step_[j]);
      x_norm += (dj * x_[j]) * (dj * x_[j]);
    }
    step_norm = std::sqrt(step_norm);
    x_norm = std::sqrt(x_norm);
    if (step_norm <= eps * x_norm || step_norm == 0.0) return Step::kStuck;
    const double predicted = predicted_reduction(step_);

    const TrialEvaluator::Result res = ev_.residuals(trial_x_.data(), trial_r_.data());
    if (iterations_ < INT32_MAX) ++iterations_;
    if (res == TrialEvaluator::Result::kFailed) return Step::kAborted;
    double f = res == TrialEvaluator::Result::kOk ? sum_of_squares(trial_r_.data(), m_)
                                                  : std::numeric_limits<double>::infinity();
    if (!std::isfinite(f)) f = std::numeric_limits<double>::infinity();
    const double rho = predicted > 0.0 ? (f_ - f) / predicted : -1.0;
    // Near the minimum the gain of a step can fall below the rounding noise of the
    // residuals (a fit value minus a close data value), so that comparing sums of
    // squares no longer tells a better point. The Gauss-Newton step itself is still
    // accurate there: the final phase takes a few such steps whose change of the
    // objective stays within that noise.
    const bool within_noise = central_ && polish_left_ > 0 && predicted > 0.0 &&
                              predicted <= kNoiseLevel * f_ && f <= f_ + predicted;
    if (within_noise) --polish_left_;
    const bool taken = (rho > kAcceptRatio && f < f_) || within_noise;
    double worst = t_.value[kBestColumn];
    if (taken) {
      const double f_old = f_;
      r_.swap(trial_r_);
      take(trial_x_, f);
      lambda_ *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
      nu_ = 2.0;
      report(worst);
      const bool small_gain = (f_old - f) <= tolerance * f_old && predicted <= tolerance * f_old;
      settled_ = (f_old - f) <= kNoiseLevel * f_old && predicted <= kNoiseLevel * f_old;
      const bool small_step = step_norm <= tolerance * x_norm;
      if (small_gain || small_step || f == 0.0) return Step::kConverged;
    } else {
      if (res == TrialEvaluator::Result::kOk) {
        const double v = objective_value(ws_, objective_);
        if (std::isfinite(v)) worst = std::max(worst, v);
      }
      lambda_ *= nu_;
      nu_ *= 2.0;
      report(worst);
    }
    if (iterations_ >= limit) return Step::kLimit;
    if (ws_.fit.abort_flag.load()) return Step::kAborted;
    if (taken) return Step::kTaken;
    if (lambda_ > kMaxDamping) return Step::kStuck;
  }
}

SimplexResult LevenbergMarquardt::run(int32_t limit, double tolerance) {
  SimplexResult result;
  result.best = kBestColumn;
  const bool started = start();
  if (!started && ws_.fit.abort_flag.load()) {
    result.end = SimplexEnd::kAbortedAtStart;
  } else if (!observer_->after_start(start_summary_)) {
    result.end = SimplexEnd::kStartRefused;
  } else if (!started || f_ == 0.0) {
    result.end = SimplexEnd::kConverged;  // nothing to start from, or an exact fit
  } else if (iterations_ >= limit) {
    result.end = SimplexEnd::kIterationLimit;
  } else {
    for (;;) {
      if (!jacobian()) {
        result.end = SimplexEnd::kAborted;
        break;
      }
      const Step step = inner_loop(limit, tolerance);
      if (step == Step::kTaken) continue;
      if (step == Step::kAborted) {
        result.end = SimplexEnd::kAborted;
        break;
      }
      if (step == Step::kLimit) {
        result.end = SimplexEnd::kIterationLimit;
        break;
      }
      // converged or stuck with forward differences: confirm with fourth-order
      // ones, unless the last step could not change the result any more
      if (!central_ && !settled_) {
        central_ = true;
        lambda_ = std::min(lambda_, kInitialDamping);
        nu_ = 2.0;
        continue;
      }
      result.end = SimplexEnd::kConverged;
      break;
    }
  }
  ev_.put(x_.data());
  for (int j = 0; j < n_; ++j) t_.cell[j + 1][0] = t_.cell[j + 1][kBestColumn];
  t_.value[0] = t_.value[kBestColumn];
  result.best_value = t_.value[kBestColumn];
  result.iterations = iterations_;
  return result;
}

}  // namespace

SimplexResult levenberg_marquardt(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                                  int32_t limit, double tolerance, IterationObserver* observer,
                                  int32_t first_iteration) {
  SimplexResult result;
  const int n = ws.params.marks.marked_count;
  if (n < 1 || n > SimplexTable::kMaxMarked || objective == nullptr) return result;
  std::optional<ResidualModel> model = ResidualModel::make(ws.data.get(), ws.settings.options);
  if (!model) return result;
  LevenbergMarquardt lm(ws, provider, objective, *model, observer, first_iteration);
  return lm.run(limit, tolerance);
}

}  // namespace qvex
