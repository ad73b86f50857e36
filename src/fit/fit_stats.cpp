/*
 * Computes the statistics of a finished fit at its best point: chi-square, R², information
 * criteria, parameter errors, confidence intervals and correlations. fit_statistics works in
 * stages and returns early with a note when one cannot go on, so results filled in before that
 * stay valid. It reads the best point from the trial cells, so it must run while the marks are
 * still set. Its extra evaluations disturb the workspace, which Restorer puts back on return. The
 * last stage hands the Jacobian to covariance, which consumes it; the quantile for the intervals
 * comes from bisection on erf or on the incomplete beta function.
 */
#include "fit/fit_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "fit/dense_linear.h"
#include "fit/jacobian.h"
#include "fit/residuals.h"

namespace qvex {
namespace {

// ---- Student's t ----

// Continued fraction of the regularised incomplete beta function (modified Lentz).
double beta_fraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  const double eps = std::numeric_limits<double>::epsilon();
  // Lentz's recurrence divides by c and by the guarded sums, so a value near zero is replaced by
  // kTiny to keep the quotients finite.
  auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double c = 1.0;
  double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
  double h = d;
  // One pass applies two terms of the fraction, the even and then the odd one. The second factor
  // is the convergence test: once it is 1 to within eps, further passes change nothing that
  // matters.
  for (int m = 1; m <= 1000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a - 1.0 + m2) * (a + m2));
    d = 1.0 / guard(1.0 + aa * d);
    c = guard(1.0 + aa / c);
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1.0 + m2));
    d = 1.0 / guard(1.0 + aa * d);
    c = guard(1.0 + aa / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < eps) break;
  }
  return h;
}

// I_x(a, b), the regularised incomplete beta function.
double incomplete_beta(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  // The prefactor is summed as logarithms because the gamma functions themselves overflow for
  // large a or b, that is for many degrees of freedom.
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log1p(-x));
  // The fraction converges quickly only for x below this bound; above it the symmetry I_x(a, b) =
  // 1 - I_(1-x)(b, a) is used. With a = 5 and b = 0.5 the switch is at 6 / 7.5 = 0.8.
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
  return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

// ---- helpers ----

std::string parameter_name(int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "P%d", number);
  return buf;
}

// Joins the names for a sentence: {1, 3, 4} gives "P1, P3 and P4", {2} gives "P2".
std::string name_list(const std::vector<int>& numbers) {
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += parameter_name(numbers[i]);
  }
  return text;
}

int first_non_finite(const double* v, int32_t m) {
  for (int32_t k = 0; k < m; ++k)
    if (!std::isfinite(v[k])) return k;
  return -1;
}

// Puts back what the statistics' extra evaluations changed.
class Restorer {
 public:
  // The exchange clears the abort flag, so an abort left from the fit does not carry over into the
  // extra evaluations. Both `ev` and `x` are held by reference and used in the destructor, so they
  // must be declared before this object.
  Restorer(Workspace& ws, TrialEvaluator& ev, const std::vector<double>& x)
      : ws_(ws), ev_(ev), x_(x), aborted_(ws.fit.abort_flag.exchange(false)) {
    const DataSet& d = *ws.data;
    const double* fit = d.column(d.fit_col());
    fit_.assign(fit, fit + d.npoints);
  }
  ~Restorer() {
    ev_.put(x_.data());
    DataSet& d = *ws_.data;
    std::copy(fit_.begin(), fit_.end(), d.column(d.fit_col()));
    ws_.fit.abort_flag.store(aborted_);
  }
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

 private:
  Workspace& ws_;
  TrialEvaluator& ev_;
  const std::vector<double>& x_;
  bool aborted_;
  std::vector<double> fit_;
};

void note_failure(FitStatistics& st, TrialEvaluator::Result result) {
  st.notes.emplace_back(result == TrialEvaluator::Result::kInfeasible ? kNoteOutsideLimits
                                                                      : kNoteStopped);
}

// 1 - sum(r^2) / sum(w (t - mean_w t)^2) over the used points.
std::optional<double> coefficient_of_determination(const TrialEvaluator& ev, const Workspace& ws,
                                                   double residual_sum, FitStatistics& st) {
  const int32_t m = ev.m();
  std::vector<double> target(static_cast<size_t>(m)), weight(static_cast<size_t>(m));
  ev.model().targets(*ws.data, target.data(), weight.data());
  double sw = 0.0, swt = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    sw += weight[k];
    swt += weight[k] * target[k];
  }
  const double mean = swt / sw;
  double total = 0.0;
  for (int32_t k = 0; k < m; ++k) total += weight[k] * (target[k] - mean) * (target[k] - mean);
  // Written as a negation so that NaN is caught too: weights that sum to zero make the mean 0/0.
  // Constant data give a total of 0 and would otherwise divide by it.
  if (!(total > 0.0) || !std::isfinite(total)) {
    st.notes.emplace_back("no r-squared: the fitted data do not vary");
    return std::nullopt;
  }
  return 1.0 - residual_sum / total;
}

// The parameters (by number, in parameter order) with a large share in the
// directions that the data leave undetermined: singular vectors whose singular
// value lies below the largest divided by kIllConditioned.
std::vector<int> undetermined(const std::vector<double>& s, const Matrix& v,
                              const std::vector<int>& numbers) {
  const double largest = *std::max_element(s.begin(), s.end());
  std::vector<int> named;
  for (size_t i = 0; i < s.size(); ++i) {
    // Multiplying instead of dividing keeps a singular value of exactly 0 from causing a division
    // by zero.
    if (s[i] * kIllConditioned > largest) continue;
    double biggest = 0.0;
    for (int j = 0; j < v.rows; ++j) biggest = std::max(biggest, std::fabs(v.at(j, i)));
    // The comparison with the biggest share names at least one parameter even when the direction
    // is spread so thinly that no share reaches 0.1.
    for (int j = 0; j < v.rows; ++j)
      if (std::fabs(v.at(j, i)) >= 0.1 || std::fabs(v.at(j, i)) == biggest)
        named.push_back(numbers[j]);
  }
  // One parameter can take part in several undetermined directions but is to be named once.
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  return named;
}

// Standard errors, intervals and correlations of the rows in `rows` from the
// Jacobian; false (with a note) when its matrix is singular or ill-conditioned.
bool covariance(Matrix& jac, const std::vector<int>& rows, const std::vector<int>& numbers,
                double s2, double quantile, const std::vector<int>& slot, FitStatistics& st) {
  const int k = static_cast<int>(rows.size());
  const int32_t m = jac.rows;
  // The Jacobian is factored in place (it can be large: points times
  // parameters): the columns of `rows` are swapped to the front in that order
  // and scaled to unit length, so the condition number does not depend on the
  // units of the parameters.
  Matrix& a = jac;
  // position[j] is where original column j now stands, and column_at[c] is which original column
  // stands at c; both must follow each swap, since a later entry of `rows` may have been
  // displaced. With three columns and rows = {2, 0}, the first swap moves column 0 to place 2, the
  // second fetches it from there into place 1, and the final order is 2, 0, 1.
  std::vector<int> position(static_cast<size_t>(a.cols)), column_at(static_cast<size_t>(a.cols));
  std::iota(position.begin(), position.end(), 0);
  std::iota(column_at.begin(), column_at.end(), 0);
  for (int c = 0; c < k; ++c) {
    const int p = position[rows[c]];
    if (p == c) continue;
    std::swap_ranges(a.column(c), a.column(c) + m, a.column(p));
    const int displaced = column_at[c];
    column_at[c] = rows[c];
    column_at[p] = displaced;
    position[rows[c]] = c;
    position[displaced] = p;
  }
  // Only the first k columns take part from here on. The caller's matrix is changed for good and
  // is no longer a Jacobian afterwards.
  a.cols = k;
  std::vector<double> norm(static_cast<size_t>(k), 1.0);
  for (int c = 0; c < k; ++c) {
    double* col = a.column(c);
    double sum = 0.0;
    for (int32_t i = 0; i < m; ++i) sum += col[i] * col[i];
    // A column of zeros keeps the norm 1, which avoids 0/0. It then yields a zero singular value
    // and is reported below as a singular matrix.
    if (sum > 0.0) norm[c] = std::sqrt(sum);
    for (int32_t i = 0; i < m; ++i) col[i] /= norm[c];
  }
  std::vector<double> beta;
  // R^T R equals A^T A, so R has the singular values and right singular vectors of the whole
  // matrix. The SVD therefore runs on k by k numbers instead of m by k, and Q, held in beta and
  // below the diagonal, is not needed.
  qr_factor(a, beta);
  Matrix r(k, k);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i <= j; ++i) r.at(i, j) = a.at(i, j);
  std::vector<double> s;
  Matrix v;
  jacobi_svd(r, s, v);

  std::vector<int> names;
  for (int c = 0; c < k; ++c) names.push_back(numbers[rows[c]]);
  const double largest = *std::max_element(s.begin(), s.end());
  const double smallest = *std::min_element(s.begin(), s.end());
  if (!(smallest * kIllConditioned > largest)) {
    const std::vector<int> named = undetermined(s, v, names);
    std::string text;
    // A smallest value of 0 always takes this branch, so the condition number in the other one
    // never divides by zero.
    if (smallest * kSingular <= largest) {
      text = "singular matrix: ";
    } else {
      char buf[80];
      std::snprintf(buf, sizeof buf,
                    "ill-conditioned matrix (condition number %.3g): ", largest / smallest);
      text = buf;
    }
    text += named.size() == 1 ? "the data do not determine " + name_list(named)
                              : "the data cannot tell apart " + name_list(named);
    st.notes.push_back(text);
    return false;
  }

  // (J^T J)^-1 = V S^-2 V^T for the scaled columns; undo the scaling
  Matrix cov(k, k);
  for (int p = 0; p < k; ++p)
    for (int q = 0; q < k; ++q) {
      double sum = 0.0;
      for (int i = 0; i < k; ++i) sum += v.at(p, i) * v.at(q, i) / (s[i] * s[i]);
      cov.at(p, q) = s2 * sum / (norm[p] * norm[q]);
    }
  const double t = quantile;
  for (int p = 0; p < k; ++p) {
    // rows[p] is a Jacobian column and slot turns it into the index in parameter order. Parameters
    // not in `rows` keep their empty error, interval and correlations.
    ParameterStatistics& ps = st.parameters[slot[rows[p]]];
    const double e = std::sqrt(cov.at(p, p));
    ps.error = e;
    ps.interval = std::make_pair(ps.value - t * e, ps.value + t * e);
    for (int q = 0; q < k; ++q) {
      // A perfect fit with scaled errors has s2 = 0 and so zero variances; the off-diagonal
      // correlations are then set to 0 instead of 0/0.
      const double denom = std::sqrt(cov.at(p, p) * cov.at(q, q));
      st.correlation[slot[rows[p]]][slot[rows[q]]] =
          p == q ? 1.0 : (denom > 0.0 ? cov.at(p, q) / denom : 0.0);
    }
  }
  return true;
}

}  // namespace

// True means the residual variance is estimated from the fit itself: the covariance is multiplied
// by chi-square / dof and the interval uses Student's t. False takes the sigmas as known, with
// factor 1 and the normal quantile.
bool errors_scaled_for(int residual_type, bool scale_errors) {
  return residual_type == OBJ_SUM_SQUARE_DIFF || residual_type == OBJ_SUM_ABS_DIFF || scale_errors;
}

// The two-sided quantile, about 1.96 for level 0.95 when not scaled; `dof` matters only when
// scaled. The upper end 40 is ample, as erf already rounds to 1 far below it.
double interval_quantile(double level, int32_t dof, bool scaled) {
  if (scaled) return student_t_quantile(level, dof);
  if (!(level > 0.0) || !(level < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // erf(z / sqrt 2) = level, by bisection: erf is increasing
  double lo = 0.0, hi = 40.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (std::erf(mid / std::sqrt(2.0)) < level)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

// Returns AIC, then BIC. With `absolute` the sum is itself the fit term; otherwise its logarithm
// is taken, so the sum must be above 0. For sum = 50, n = 100, k = 3 and neither flag set, the fit
// term is 100 ln 0.5 = -69.3, giving -63.3 and -69.3 + 3 ln 100 = -55.5.
std::pair<double, double> information_criteria(double sum, int32_t n, int k, bool absolute,
                                               bool laplace) {
  const double fit_term = absolute ? sum : (laplace ? 2.0 : 1.0) * n * std::log(sum / n);
  return {fit_term + 2.0 * k, fit_term + k * std::log(static_cast<double>(n))};
}

// Two-sided: the result t satisfies P(|T| <= t) = level. For dof = 1 and level = 0.5 the search
// ends at x = 0.5 and t = sqrt(0.5 / 0.5) = 1. Arguments out of range give NaN.
double student_t_quantile(double level, int32_t dof) {
  if (dof < 1 || !(level > 0.0) || !(level < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // P(|T| > t) = I_x(dof/2, 1/2) with x = dof / (dof + t^2): find x, then t
  const double a = 0.5 * dof;
  const double tail = 1.0 - level;
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    // I_x grows with x, so a value below the tail means x must rise. A larger x is a smaller t.
    if (incomplete_beta(a, 0.5, mid) < tail)
      lo = mid;
    else
      hi = mid;
  }
  const double x = 0.5 * (lo + hi);
  return std::sqrt(dof * (1.0 - x) / x);
}

FitStatistics fit_statistics(Workspace& ws, FitProvider& provider) {
  FitStatistics st;
  const bool least_squares = least_squares_objective(ws.settings.options.residual_type);
  // the absolute difference still has points, a curve and its R², from plain residuals
  std::optional<ResidualModel> model =
      ResidualModel::make(ws.data.get(), ws.settings.options,
                          least_squares ? static_cast<int>(ws.settings.options.residual_type)
                                        : static_cast<int>(OBJ_SUM_SQUARE_DIFF));
  if (!model || ws.params.marks.marked_count <= 0) return st;
  TrialEvaluator ev(ws, provider, *model);
  const int n = ev.n();
  const int32_t m = ev.m();
  std::vector<double> x(static_cast<size_t>(n));
  ev.get(x.data());
  // Must be read before Restorer is constructed, which clears the flag.
  const bool aborted = ws.fit.abort_flag.load();
  Restorer restore(ws, ev, x);

  st.points = m;
  // Can be zero or negative; the errors are given up further down in that case, after the results
  // that do not need it.
  st.dof = m - n;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Rows follow the order of the marks, while the results are listed by parameter number. If the
  // rows hold P5, P2, P3, then order = {1, 2, 0} and slot = {2, 0, 1}.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return ev.parameter(a) < ev.parameter(b); });
  std::vector<int> slot(static_cast<size_t>(n));  // row -> index in st.parameters
  std::vector<int> numbers(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    slot[order[i]] = i;
    st.parameters.push_back({ev.parameter(order[i]), x[order[i]], std::nullopt, std::nullopt});
  }
  for (int j = 0; j < n; ++j) numbers[j] = ev.parameter(j);
  st.correlation.assign(static_cast<size_t>(n),
                        std::vector<std::optional<double>>(static_cast<size_t>(n)));

  // an aborted fit calls the fit function no more
  if (aborted) {
    st.notes.emplace_back(kNoteAborted);
    return st;
  }

  std::vector<double> r0(static_cast<size_t>(m));
  TrialEvaluator::Result res = ev.residuals(x.data(), r0.data());
  if (res != TrialEvaluator::Result::kOk) {
    note_failure(st, res);
    return st;
  }
  // k counts used points only, so points() translates it to the data row, and 1 is added because
  // messages number points from 1.
  if (int k = first_non_finite(r0.data(), m); k >= 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "no statistics: the residual of point %d is not finite",
                  model->points()[k] + 1);
    st.notes.emplace_back(buf);
    return st;
  }
  const double chi2 = sum_of_squares(r0.data(), m);
  const bool scaled =
      errors_scaled_for(ws.settings.options.residual_type, ws.settings.scale_errors);
  if (least_squares) {
    st.chi_square = chi2;
    if (st.dof > 0) st.reduced_chi_square = chi2 / st.dof;
  }
  if (m > 0) {
    double sum = chi2;
    // The criteria need the sum the fit minimised, which here is that of the absolute residuals;
    // chi2 still serves for R².
    if (!least_squares) {
      sum = 0.0;
      for (int32_t k = 0; k < m; ++k) sum += std::fabs(r0[k]);
    }
    // a perfect fit of a model without sigmas has no finite criterion
    if (!scaled || sum > 0.0) {
      const auto [aic, bic] = information_criteria(sum, m, n, !scaled, !least_squares);
      st.aic = aic;
      st.bic = bic;
    }
  }
  st.r_squared = coefficient_of_determination(ev, ws, chi2, st);
  if (!least_squares) {
    st.notes.emplace_back(kNoteAbsoluteObjective);
    return st;
  }
  // Both chi-square / dof and Student's t need at least one degree of freedom.
  if (st.dof <= 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "no degrees of freedom left (%d points, %d varied parameters)",
                  static_cast<int>(m), n);
    st.notes.emplace_back(buf);
    return st;
  }

  Matrix jac;
  std::vector<double> work;
  JacobianOutcome jo = residual_jacobian(ev, x.data(), r0.data(), Difference::kCentral, jac, work);
  if (jo.result != TrialEvaluator::Result::kOk) {
    note_failure(st, jo.result);
    return st;
  }
  // All columns are checked, including those dropped below for lying near a limit, so one bad
  // column ends the statistics.
  for (int j = 0; j < n; ++j) {
    if (first_non_finite(jac.column(j), m) < 0) continue;
    st.notes.push_back("no statistics: a residual is not finite when " +
                       parameter_name(ev.parameter(j)) + " is varied");
    return st;
  }
  std::vector<int> rows;  // the parameters that get an error: those clear of their limits
  // Going through `order` keeps the notes and the names in later messages in parameter order. A
  // parameter without a central difference is left out of the matrix, so the errors of the others
  // are those with it held fixed; dof still counts it.
  for (int i = 0; i < n; ++i) {
    const int j = order[i];
    if (jo.kinds[j] == ColumnKind::kCentral) {
      rows.push_back(j);
      continue;
    }
    st.notes.push_back(parameter_name(ev.parameter(j)) +
                       " is at or within one step of a limit: no error for it");
  }
  if (rows.empty()) return st;
  // errors_scaled is set only when covariance filled in errors, since it says nothing without
  // them.
  if (covariance(jac, rows, numbers, scaled ? chi2 / st.dof : 1.0,
                 interval_quantile(kConfidence, st.dof, scaled), slot, st))
    st.errors_scaled = scaled;
  return st;
}

}  // namespace qvex
