// Residuals of the least-squares objectives: each objective is the mean square of these.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {

// Whether the objective `residual_type` is a mean of squared terms (sum square
// diff and the three chi-square variants); the absolute difference is not.
bool least_squares_objective(int residual_type);

// The weighted residuals r_k = (fit - y) / sigma of the points an objective uses,
// so that the objective is sum(r_k^2) / count. On a logarithmic y axis fit - y is
// the logarithmic residual and sigma is taken on the same scale (|ln y|, |ln s|,
// |ln d|, under the root for the square-root-of-y variant). The point set is fixed
// when the model is made: the mask and the conditions that depend on the data
// alone (y != 0, a positive standard deviation on a log axis). A point whose fit
// value later makes its residual meaningless (zero on a log axis) gives a
// non-finite residual, which the callers report rather than skip.
class ResidualModel {
 public:
  // For the least-squares objective options.residual_type on data set `data`
  // (none: nullopt) with its masks computed; nullopt for another objective.
  static std::optional<ResidualModel> make(const DataSet* data, const FitOptions& options);
  // The same for the objective `residual_type` instead of the selected one.
  static std::optional<ResidualModel> make(const DataSet* data, const FitOptions& options,
                                           int residual_type);

  // Number of residuals (used points).
  int32_t size() const { return static_cast<int32_t>(points_.size()); }
  // The data index of each residual, in point order.
  const std::vector<int32_t>& points() const { return points_; }
  // 1 / sigma of each residual (1 for the sum of squares).
  const std::vector<double>& inverse_sigmas() const { return inv_sigma_; }
  // Fills r[0..size()) from the fit column.
  void compute(const DataSet& d, double* r) const;
  // Column j of the residuals' Jacobian from the fit's slopes: out[k] = d r_k / d P
  // for dfit[i] = d fit[i] / d P (all npoints of the data set), at the fit
  // column's current curve (a logarithmic residual varies as 1 / fit).
  void jacobian_column(const DataSet& d, const double* dfit, double* out) const;
  // The fitted quantity of each used point (y, or ln y on a log axis) and its
  // weight 1 / sigma^2, for the coefficient of determination.
  void targets(const DataSet& d, double* target, double* weight) const;

 private:
  bool log_ = false;
  std::vector<int32_t> points_;
  std::vector<double> inv_sigma_;
};

// Sum of squares of r[0..m).
double sum_of_squares(const double* r, int32_t m);

}  // namespace qvex
