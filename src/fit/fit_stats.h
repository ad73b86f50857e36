// Fit statistics at the best point: standard errors, confidence intervals, correlations,
// chi-square, R².
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kNoteAbsoluteObjective =
    "no standard errors for the absolute-difference objective";
inline constexpr const char* kNoteNoIterations =
    "no statistics: the fit ended before its first iteration";
inline constexpr const char* kNoteAborted = "no statistics: the fit was aborted";
inline constexpr const char* kNoteStopped =
    "no statistics: the fit function failed or the fit was aborted while they were computed";
inline constexpr const char* kNoteOutsideLimits =
    "no statistics: the best point lies outside the parameter limits";
// Condition number (largest over smallest singular value of the Jacobian with
// its columns scaled to unit length) above which the standard errors would be
// mostly noise of the finite differences.
inline constexpr double kIllConditioned = 1e8;
// Above this the smallest singular value cannot be told from zero at the
// precision of central differences: the matrix counts as singular.
inline constexpr double kSingular = 1e10;
// The confidence level of the intervals.
inline constexpr double kConfidence = 0.95;

// One varied parameter.
struct ParameterStatistics {
  int number = 0;  // parameter number, 1..nparams
  double value = 0.0;
  std::optional<double> error;                        // standard error
  std::optional<std::pair<double, double>> interval;  // 95% confidence interval
};

struct FitStatistics {
  int32_t points = 0;  // points the objective uses
  int32_t dof = 0;     // points - varied parameters
  std::optional<double> chi_square;
  std::optional<double> reduced_chi_square;
  std::optional<double> r_squared;
  // Akaike's and the Bayesian information criterion, for comparing models fitted
  // to the same points (lower is better); see information_criteria.
  std::optional<double> aic;
  std::optional<double> bic;
  // How the covariance was scaled: by the reduced chi-square (the sigmas are
  // only relative, or there are none) or not at all (the sigmas are absolute).
  // Unset when there are no standard errors at all (absolute difference).
  std::optional<bool> errors_scaled;
  std::vector<ParameterStatistics> parameters;  // in parameter order
  // correlation[i][j] between parameters[i] and parameters[j]
  std::vector<std::vector<std::optional<double>>> correlation;
  std::vector<std::string> notes;  // why lines are missing, in the order found
};

// Whether the standard errors of the objective `residual_type` are scaled by
// the reduced chi-square: the three chi-square objectives know each point's
// standard deviation, so their errors are absolute unless `scale_errors` asks
// for the scaling (standard deviations known only up to a common factor); the
// sum of squares has no standard deviations and is always scaled.
bool errors_scaled_for(int residual_type, bool scale_errors);

// The two-sided quantile of the intervals: the normal one (1.960 for 95%) when
// the sigmas are absolute, Student's t with `dof` degrees of freedom when the
// covariance is scaled by the reduced chi-square, which is itself estimated.
double interval_quantile(double level, int32_t dof, bool scaled);

// The information criteria of a fit of k parameters to n points whose residual
// measure is `sum`: with absolute sigmas (the chi-square) aic = sum + 2k and
// bic = sum + k ln n; otherwise, from the sum of squares, aic = n ln(sum/n) + 2k
// and bic = n ln(sum/n) + k ln n, and from the sum of absolute differences
// (Laplace errors) 2n ln(sum/n) in place of n ln(sum/n). Constants common to
// every model of the same points are left out.
std::pair<double, double> information_criteria(double sum, int32_t n, int k, bool absolute,
                                               bool laplace);

// The statistics of the marked parameters at the current trial point (the best
// point of a finished fit, marks still set), from a central-difference Jacobian
// of the objective's residuals evaluated through `provider`. The trial point,
// the fit column and the abort flag are as before afterwards; only the fit
// function itself may keep something of the extra calls. The masks must be those
// the fit used. After an abort (the abort flag set) nothing is evaluated: the
// result holds kNoteAborted only. The sigma convention is that of
// errors_scaled_for with ws.settings.scale_errors.
FitStatistics fit_statistics(Workspace& ws, FitProvider& provider);

// The two-sided quantile t with P(|T| <= t) = level for Student's t with `dof`
// degrees of freedom (level 0.95 gives 12.706 for 1, 1.960 in the limit).
double student_t_quantile(double level, int32_t dof);

}  // namespace qvex
