#include "fit/simplex.h"

#include <algorithm>
#include <cmath>

namespace qvex {
namespace {

int parameter_count(const Workspace& ws) {
  return std::clamp(ws.params.nparams, 0, MAX_PARAMS);
}

}  // namespace

Simplex::Simplex(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                 IterationObserver* observer)
    : ws_(ws),
      t_(*ws.params.marks.simplex),
      provider_(provider),
      objective_(objective),
      observer_(observer != nullptr ? observer : &defaults_),
      // a count the table cannot hold leaves nothing to vary (runnable() is false)
      n_(ws.params.marks.marked_count <= SimplexTable::kMaxMarked ? ws.params.marks.marked_count
                                                                  : 0) {}

bool Simplex::feasible() const {
  const ParamTable& p = ws_.params;
  const int np = parameter_count(ws_);
  for (int i = 1; i <= np; ++i) {
    const double v = *p.marks.value_ref[i];
    // written so that a not-a-number value fails
    if (!(v >= p.lower_limit[i]) || v > p.upper_limit[i]) return false;
  }
  return true;
}

// Puts column c into the trial point and stores its objective value in value[c]:
// DBL_MAX when the point lies outside a limit (the fit function never sees it),
// when the fit function fails (it sets the abort flag; its column is not a
// curve of this point) or when the objective is not finite (a NaN would defeat
// every comparison and an infinity the spread test).
Simplex::Evaluation Simplex::evaluate_point(int c) {
  for (int r = 1; r <= n_; ++r) t_.cell[r][0] = t_.cell[r][c];
  t_.value[0] = t_.value[c];
  if (!feasible()) {
    t_.value[c] = DBL_MAX;
    return Evaluation::kInfeasible;
  }
  // once aborted, the run ends with this iteration: no point in more calls
  if (!ws_.fit.abort_flag.load()) provider_.evaluate(ws_);
  if (ws_.fit.abort_flag.load()) {
    t_.value[c] = DBL_MAX;
    return Evaluation::kProviderFailed;
  }
  const double v = objective_value(ws_, objective_);
  if (!std::isfinite(v)) {
    t_.value[c] = DBL_MAX;
    return Evaluation::kNotFinite;
  }
  t_.value[c] = v;
  if (v < best_so_far_) {
    best_so_far_ = v;
    observer_->new_best(BestPoint{ws_, c, v});
  }
  return Evaluation::kEvaluated;
}

// Ties keep the lower column, so a simplex of equal values has hi = lo = 1.
void Simplex::find_extremes() {
  hi_ = 1;
  lo_ = 1;
  for (int k = 2; k <= n_ + 1; ++k) {
    if (t_.value[k] > t_.value[hi_]) hi_ = k;
    if (t_.value[k] < t_.value[lo_]) lo_ = k;
  }
}

bool Simplex::start() {
  for (int r = 1; r <= n_; ++r) {
    for (int k = 1; k <= n_ + 1; ++k) t_.cell[r][k] = t_.cell[r][0];
    t_.cell[r][r] += t_.step[r];
  }
  iterations_ = 0;
  start_summary_ = StartSummary{n_ + 1, 0, 0};
  for (int k = 1; k <= n_ + 1; ++k) {
    const Evaluation e = evaluate_point(k);
    if (e == Evaluation::kProviderFailed) {
      choose_best_after_start_abort(k);
      return false;
    }
    if (e != Evaluation::kInfeasible) ++start_summary_.feasible;
    if (e == Evaluation::kEvaluated) ++start_summary_.finite;
  }
  find_extremes();
  return true;
}

// Vertices from `first_unevaluated` on still hold values of an earlier run: they
// count as infeasible. If no vertex got a value, the result is vertex n+1, the
// start point itself, so an aborted start leaves the parameters where they were.
void Simplex::choose_best_after_start_abort(int first_unevaluated) {
  for (int k = first_unevaluated; k <= n_ + 1; ++k) t_.value[k] = DBL_MAX;
  find_extremes();
  if (t_.value[lo_] == DBL_MAX) lo_ = n_ + 1;
}

// Sums in column order from 0.0, leaving out the worst vertex.
void Simplex::compute_centroid() {
  for (int r = 1; r <= n_; ++r) {
    double sum = 0.0;
    for (int k = 1; k <= n_ + 1; ++k)
      if (k != hi_) sum += t_.cell[r][k];
    t_.cell[r][centroid()] = sum / n_;
  }
}

void Simplex::reflect() {
  for (int r = 1; r <= n_; ++r)
    t_.cell[r][reflected()] = 2.0 * t_.cell[r][centroid()] - t_.cell[r][hi_];
}

void Simplex::expand() {
  for (int r = 1; r <= n_; ++r)
    t_.cell[r][trial()] = 3.0 * t_.cell[r][centroid()] - 2.0 * t_.cell[r][hi_];
}

void Simplex::contract() {
  for (int r = 1; r <= n_; ++r)
    t_.cell[r][trial()] = (t_.cell[r][hi_] + t_.cell[r][centroid()]) / 2.0;
}

// Every vertex moves halfway to the best one (which stays), then each moved
// vertex is evaluated in column order.
void Simplex::shrink_towards_best() {
  for (int k = 1; k <= n_ + 1; ++k) {
    if (k == lo_) continue;
    for (int r = 1; r <= n_; ++r) t_.cell[r][k] = (t_.cell[r][k] + t_.cell[r][lo_]) / 2.0;
  }
  for (int k = 1; k <= n_ + 1; ++k)
    if (k != lo_) evaluate_point(k);
}

void Simplex::replace_worst(int c) {
  for (int r = 1; r <= n_; ++r) t_.cell[r][hi_] = t_.cell[r][c];
  t_.value[hi_] = t_.value[c];
}

void Simplex::iterate() {
  compute_centroid();
  reflect();
  evaluate_point(reflected());
  const double* v = t_.value;
  if (v[reflected()] < v[lo_]) {
    // better than the best: try going twice as far; an equal expansion is taken
    expand();
    evaluate_point(trial());
    replace_worst(v[trial()] <= v[reflected()] ? trial() : reflected());
  } else if (v[reflected()] < v[hi_]) {
    replace_worst(reflected());
  } else {
    // no better than the worst: look halfway between worst and centroid
    contract();
    evaluate_point(trial());
    if (v[trial()] < v[hi_])
      replace_worst(trial());
    else
      shrink_towards_best();
  }
  find_extremes();
  if (iterations_ < INT32_MAX) ++iterations_;
}

bool Simplex::converged(double tolerance) const {
  return (t_.value[hi_] - t_.value[lo_]) / t_.value[hi_] < tolerance;
}

void Simplex::finish() {
  for (int r = 1; r <= n_; ++r) t_.cell[r][0] = t_.cell[r][lo_];
  t_.value[0] = t_.value[lo_];
}

IterationSummary Simplex::summary() const {
  return {iterations_, lo_, hi_, t_.value[lo_], t_.value[hi_]};
}

SimplexResult minimise(Workspace& ws, FitProvider& provider, ObjectiveFn objective, int32_t limit,
                       double tolerance, IterationObserver* observer) {
  SimplexResult result;
  IterationObserver defaults;
  if (observer == nullptr) observer = &defaults;
  Simplex s(ws, provider, objective, observer);
  if (!s.runnable() || objective == nullptr) return result;
  if (!s.start()) {
    result.end = SimplexEnd::kAbortedAtStart;
  } else if (!observer->after_start(s.start_summary())) {
    result.end = SimplexEnd::kStartRefused;
  } else {
    for (;;) {
      s.iterate();
      observer->after_iteration(s.summary());
      if (s.converged(tolerance)) {
        result.end = SimplexEnd::kConverged;
        break;
      }
      if (s.iterations() >= limit) {
        result.end = SimplexEnd::kIterationLimit;
        break;
      }
      if (ws.fit.abort_flag.load()) {
        result.end = SimplexEnd::kAborted;
        break;
      }
    }
  }
  s.finish();
  result.best = s.lo();
  result.best_value = s.value(s.lo());
  result.iterations = s.iterations();
  return result;
}

}  // namespace qvex
