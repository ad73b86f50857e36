/*
 * Turns a trial vector of the marked parameters into residuals, and builds from such evaluations
 * the slope of each residual in each of those parameters. An evaluation first writes the vector
 * into the workspace's simplex cells, then checks limits, runs the provider and reads the
 * residuals, so consecutive evaluations overwrite one another's trial point and fit curve. The
 * difference routine moves one parameter at a time and puts the base point back before returning.
 * When the provider has exact derivatives, a single call replaces the differences.
 */
#include "fit/jacobian.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/simplex.h"

namespace qvex {
namespace {

int parameter_count(const Workspace& ws) {
  return std::clamp(ws.params.nparams, 0, MAX_PARAMS);
}

// Returns x + h rounded to a double, and sets h to the step that was really
// taken, so that the quotient divides by the exact difference of the arguments.
double stepped(double x, double& h) {
  // The volatile store forces rounding to a double and keeps the subtraction from being simplified
  // back to h. With x = 1 and h = 1.6 eps, moved becomes 1 + 2 eps and h becomes 2 eps.
  volatile double moved = x + h;
  h = moved - x;
  return moved;
}

}  // namespace

// Unmarked parameters are checked too, so one of them outside its limits makes every trial point
// infeasible. Marked ones are read from the trial cells, hence put() has to come first.
bool within_limits(const ParamTable& p) {
  const int np = std::clamp(p.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= np; ++i) {
    const double v = *p.marks.value_ref[i];
    // The negated >= is what rejects a NaN; a plain v < lower would be false for it and let it
    // pass.
    if (!(v >= p.lower_limit[i]) || v > p.upper_limit[i]) return false;
  }
  return true;
}

TrialEvaluator::TrialEvaluator(Workspace& ws, FitProvider& provider, const ResidualModel& model)
    : ws_(ws),
      provider_(provider),
      model_(model),
      n_(std::clamp(ws.params.marks.marked_count, 0, SimplexTable::kMaxMarked)) {
  params_.assign(static_cast<size_t>(n_), 0);
  // Table rows count from 1 and params_ from 0: if parameter 5 has row 2, params_[1] becomes 5.
  for (int p = 1; p <= parameter_count(ws); ++p)
    if (int r = ws.params.marks.row_of(p); r >= 1 && r <= n_) params_[r - 1] = p;
}

double TrialEvaluator::lower(int j) const {
  return ws_.params.lower_limit[params_[j]];
}

double TrialEvaluator::upper(int j) const {
  return ws_.params.upper_limit[params_[j]];
}

double TrialEvaluator::increment(int j) const {
  return ws_.params.marks.simplex->step[j + 1];
}

void TrialEvaluator::get(double* x) const {
  for (int j = 0; j < n_; ++j) x[j] = ws_.params.marks.simplex->cell[j + 1][0];
}

void TrialEvaluator::put(const double* x) {
  for (int j = 0; j < n_; ++j) ws_.params.marks.simplex->cell[j + 1][0] = x[j];
}

// The abort flag is read before the call to avoid a needless evaluation, and again after it
// because the provider may have set it. Unless the result is kOk, r is left unwritten, while the
// trial cells already hold x.
TrialEvaluator::Result TrialEvaluator::residuals(const double* x, double* r) {
  put(x);
  if (!within_limits(ws_.params)) return Result::kInfeasible;
  if (ws_.fit.abort_flag.load()) return Result::kFailed;
  ++calls_;
  provider_.evaluate(ws_);
  if (ws_.fit.abort_flag.load()) return Result::kFailed;
  model_.compute(*ws_.data, r);
  return Result::kOk;
}

bool TrialEvaluator::exact() const {
  return provider_.has_jacobian(ws_);
}

TrialEvaluator::Result TrialEvaluator::residuals_and_jacobian(const double* x, double* r,
                                                              Matrix& jac) {
  put(x);
  if (!within_limits(ws_.params)) return Result::kInfeasible;
  if (ws_.fit.abort_flag.load()) return Result::kFailed;
  const DataSet& d = *ws_.data;
  const size_t np = static_cast<size_t>(parameter_count(ws_));
  const size_t npoints = static_cast<size_t>(std::max<int32_t>(d.npoints, 0));
  // Slopes are requested for all parameters, marked or not, and cleared first so that nothing from
  // an earlier point survives.
  slopes_.assign(npoints * np, 0.0);
  ++calls_;
  ++jacobian_calls_;
  if (!provider_.evaluate_jacobian(ws_, slopes_.data())) return Result::kFailed;
  if (ws_.fit.abort_flag.load()) return Result::kFailed;
  model_.compute(d, r);
  jac.resize(model_.size(), n_);
  // Each parameter owns a block of npoints slopes: with 100 points, parameter 3 starts at offset
  // 200.
  for (int j = 0; j < n_; ++j)
    model_.jacobian_column(d, slopes_.data() + static_cast<size_t>(params_[j] - 1) * npoints,
                           jac.column(j));
  return Result::kOk;
}

double step_scale(double x, double increment) {
  if (x != 0.0 && std::isfinite(x)) return std::fabs(x);
  if (increment != 0.0 && std::isfinite(increment)) return std::fabs(increment);
  return 1.0;
}

JacobianOutcome finite_difference_jacobian(TrialEvaluator& ev, const double* x, const double* r0,
                                           Difference scheme, Matrix& jac,
                                           std::vector<double>& work) {
  const int n = ev.n();
  const int32_t m = ev.m();
  jac.resize(m, n);
  work.resize(static_cast<size_t>(m));
  JacobianOutcome out;
  out.kinds.assign(static_cast<size_t>(n), ColumnKind::kCentral);
  out.steps.assign(static_cast<size_t>(n), 0.0);
  std::vector<double> point(x, x + n);
  const double eps = std::numeric_limits<double>::epsilon();
  // The best relative step grows with the order of the scheme, as truncation error is traded
  // against rounding: about 6.1e-6 central, 7.4e-4 fourth order, 1.5e-8 forward.
  const double relative = scheme == Difference::kCentral       ? std::cbrt(eps)
                          : scheme == Difference::kFourthOrder ? std::pow(eps, 0.2)
                                                               : std::sqrt(eps);
  // The fourth-order scheme also evaluates at x ± 2h, so it needs twice the room.
  const double reach = scheme == Difference::kFourthOrder ? 2.0 : 1.0;
  std::vector<double> far;
  if (scheme == Difference::kFourthOrder) far.resize(static_cast<size_t>(m));

  // On failure the columns before j are complete, but column j and later ones must not be used;
  // the minimiser zeroes them from failed_row on.
  auto fail = [&](TrialEvaluator::Result result, int j) {
    out.result = result;
    out.failed_row = j;
    ev.put(x);
    return out;
  };

  for (int j = 0; j < n; ++j) {
    const double h0 = relative * step_scale(x[j], ev.increment(j));
    const bool room_up = x[j] + reach * h0 <= ev.upper(j);
    const bool room_down = x[j] - reach * h0 >= ev.lower(j);
    double* col = jac.column(j);
    if (scheme == Difference::kFourthOrder && room_up && room_down) {
      // (4 D(h) - D(2h)) / 3 with D(h) = (r(x + h) - r(x - h)) / 2h
      double h = h0;
      const double x_up = stepped(x[j], h);
      auto eval_at = [&](double v, double* dest) {
        point[j] = v;
        return ev.residuals(point.data(), dest);
      };
      TrialEvaluator::Result res = eval_at(x_up, col);
      if (res == TrialEvaluator::Result::kOk) res = eval_at(x[j] - h, work.data());
      if (res != TrialEvaluator::Result::kOk) return fail(res, j);
      // Storing D(h) in col right away frees work for the residuals at x - 2h.
      for (int32_t k = 0; k < m; ++k) col[k] = (col[k] - work[k]) / (2.0 * h);
      res = eval_at(x[j] + 2.0 * h, far.data());
      if (res == TrialEvaluator::Result::kOk) res = eval_at(x[j] - 2.0 * h, work.data());
      if (res != TrialEvaluator::Result::kOk) return fail(res, j);
      // For r = x³ at x = 1 with h = 0.1, D(h) = 3.01 and D(2h) = 3.04, giving (12.04 - 3.04) / 3
      // = 3, the exact slope.
      for (int32_t k = 0; k < m; ++k)
        col[k] = (4.0 * col[k] - (far[k] - work[k]) / (4.0 * h)) / 3.0;
      out.steps[j] = h;
    } else if (scheme != Difference::kForward && room_up && room_down) {
      double up = h0, down = -h0;
      const double xu = stepped(x[j], up);
      const double xd = stepped(x[j], down);
      point[j] = xu;
      TrialEvaluator::Result res = ev.residuals(point.data(), col);
      if (res != TrialEvaluator::Result::kOk) return fail(res, j);
      point[j] = xd;
      res = ev.residuals(point.data(), work.data());
      if (res != TrialEvaluator::Result::kOk) return fail(res, j);
      // The two sides round separately, so the span is taken from the steps really made; down is
      // negative.
      const double span = up - down;
      for (int32_t k = 0; k < m; ++k) col[k] = (col[k] - work[k]) / span;
      out.steps[j] = up;
    } else {
      // one-sided, towards the side with room (upwards when both have it); the
      // step of a one-sided difference is the smaller one its error calls for
      double h = std::sqrt(eps) * step_scale(x[j], ev.increment(j));
      if (x[j] + h > ev.upper(j)) {
        if (x[j] - h >= ev.lower(j)) {
          h = -h;
        } else {
          // a box narrower than the step: as far as the wider side allows
          const double up = ev.upper(j) - x[j];
          const double down = x[j] - ev.lower(j);
          // With x = 1 and limits 1 - 1e-9 and 1 + 2e-9, the step of 1.5e-8 fits neither side, so
          // h = 2e-9. Equal limits at x give h = 0, handled below.
          h = up >= down ? up : -down;
        }
      }
      out.kinds[j] = h >= 0 ? ColumnKind::kForward : ColumnKind::kBackward;
      if (h == 0.0 || !std::isfinite(h)) {
        std::fill(col, col + m, 0.0);  // a parameter that cannot move has no slope
        continue;
      }
      point[j] = stepped(x[j], h);
      const TrialEvaluator::Result res = ev.residuals(point.data(), col);
      if (res != TrialEvaluator::Result::kOk) return fail(res, j);
      // A backward step has negative h, which keeps the sign right: residuals falling from 5 to 4
      // over h = -0.1 give a slope of 10.
      for (int32_t k = 0; k < m; ++k) col[k] = (col[k] - r0[k]) / h;
      out.steps[j] = h;
    }
    // Without this reset the next column would be measured with two parameters displaced.
    point[j] = x[j];
  }
  ev.put(x);
  return out;
}

JacobianOutcome residual_jacobian(TrialEvaluator& ev, const double* x, double* r0,
                                  Difference scheme, Matrix& jac, std::vector<double>& work) {
  if (!ev.exact()) return finite_difference_jacobian(ev, x, r0, scheme, jac, work);
  const int n = ev.n();
  JacobianOutcome out;
  out.kinds.assign(static_cast<size_t>(n), ColumnKind::kCentral);
  out.steps.assign(static_cast<size_t>(n), 0.0);
  const double eps = std::numeric_limits<double>::epsilon();
  const double relative = scheme == Difference::kCentral       ? std::cbrt(eps)
                          : scheme == Difference::kFourthOrder ? std::pow(eps, 0.2)
                                                               : std::sqrt(eps);
  const double reach = scheme == Difference::kFourthOrder ? 2.0 : 1.0;
  for (int j = 0; j < n; ++j) {
    const double h = relative * step_scale(x[j], ev.increment(j));
    const bool room_up = x[j] + reach * h <= ev.upper(j);
    const bool room_down = x[j] - reach * h >= ev.lower(j);
    // No evaluation happens in this loop; it only classifies, and kinds already starts out as
    // kCentral.
    if (scheme != Difference::kForward && room_up && room_down) continue;
    const double h1 = std::sqrt(eps) * step_scale(x[j], ev.increment(j));
    const bool down = x[j] + h1 > ev.upper(j) && x[j] - h1 >= ev.lower(j);
    out.kinds[j] = down ? ColumnKind::kBackward : ColumnKind::kForward;
  }
  out.result = ev.residuals_and_jacobian(x, r0, jac);
  // One call yields every column, so a failure invalidates them all, which row 0 expresses to
  // callers that discard from failed_row on.
  if (out.result != TrialEvaluator::Result::kOk) out.failed_row = 0;
  ev.put(x);
  return out;
}

}  // namespace qvex
