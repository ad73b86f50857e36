/*
 * Turns a data set's fit column into the weighted residuals that a least-squares minimiser works
 * on. The make functions check the data, then pick the usable points and their inverse sigmas
 * once, through Weighting. The compute, jacobian_column and targets methods afterwards walk that
 * stored list, so their outputs line up index by index. The data set passed to them must keep the
 * layout it had in make, because the stored indices are used unchecked.
 */
#include "fit/residuals.h"

#include <cmath>

#include "fit/objectives.h"

namespace qvex {
namespace {

// Guards the unchecked column access below. A negative point count is refused before the casts to
// size_t, which would turn it into a huge number, and the casts come before the product so that it
// is not computed in int.
bool readable(const DataSet* d) {
  if (d == nullptr || d->npoints < 0 || d->ncols < 5) return false;
  return d->values.size() >= static_cast<size_t>(d->ncols) * static_cast<size_t>(d->npoints);
}

// The standard deviation of point i for the objective, on the residual's scale,
// and whether the point takes part (the conditions that do not depend on the fit).
struct Weighting {
  int kind = OBJ_SUM_SQUARE_DIFF;
  bool log = false;
  double fixed_sd = 1.0;
  const double* sd_column = nullptr;

  // On a linear axis the plain sum of squares takes a point with y = 0, while the chi-square
  // variants drop it. On a log axis y = 0 is dropped for all kinds, since its logarithm is
  // infinite.
  bool used(const double* y, int32_t i) const {
    if (log) return y[i] != 0.0 && (kind != OBJ_CHI_SD_COLUMN || sd_column[i] > 0.0);
    return kind == OBJ_SUM_SQUARE_DIFF || y[i] != 0.0;
  }
  // For y = 100 the square-root variant gives 10 on a linear axis, but sqrt(ln 100), about 2.15,
  // on a log axis.
  double sigma(const double* y, int32_t i) const {
    switch (kind) {
      case OBJ_CHI_SQRT_Y:
        return std::sqrt(log ? std::fabs(std::log(y[i])) : std::fabs(y[i]));
      case OBJ_CHI_FIXED_SD:
        return log ? std::fabs(std::log(fixed_sd)) : std::fabs(fixed_sd);
      case OBJ_CHI_SD_COLUMN:
        return log ? std::fabs(std::log(sd_column[i])) : std::fabs(sd_column[i]);
      default:
        return 1.0;
    }
  }
};

}  // namespace

bool least_squares_objective(int residual_type) {
  return residual_type == OBJ_SUM_SQUARE_DIFF || residual_type == OBJ_CHI_SQRT_Y ||
         residual_type == OBJ_CHI_FIXED_SD || residual_type == OBJ_CHI_SD_COLUMN;
}

std::optional<ResidualModel> ResidualModel::make(const DataSet* data, const FitOptions& options) {
  return make(data, options, options.residual_type);
}

std::optional<ResidualModel> ResidualModel::make(const DataSet* data, const FitOptions& options,
                                                 int residual_type) {
  const DataSet* d = data;
  if (!readable(d) || !least_squares_objective(residual_type)) return std::nullopt;
  Weighting w;
  w.kind = residual_type;
  w.log = options.y_axis_log != 0;
  w.fixed_sd = options.standard_deviation;
  w.sd_column = d->column(std_dev_column_index(*d, options.std_dev_column));
  const double* y = d->column(1);
  const double* mask = d->column(d->mask_col());
  ResidualModel model;
  model.log_ = w.log;
  for (int32_t i = 0; i < d->npoints; ++i) {
    // A nonzero mask value excludes the point. Both vectors grow together below, so entry k of
    // each describes the same residual.
    if (mask[i] != 0.0 || !w.used(y, i)) continue;
    model.points_.push_back(i);
    // a zero sigma gives an infinite weight, as the objective's division by zero does
    model.inv_sigma_.push_back(1.0 / w.sigma(y, i));
  }
  return model;
}

void ResidualModel::compute(const DataSet& d, double* r) const {
  const double* y = d.column(1);
  const double* fit = d.column(d.fit_col());
  const int32_t m = size();
  if (log_) {
    for (int32_t k = 0; k < m; ++k) {
      const int32_t i = points_[k];
      r[k] = log_residual(fit[i], y[i]) * inv_sigma_[k];
    }
    return;
  }
  for (int32_t k = 0; k < m; ++k) {
    const int32_t i = points_[k];
    r[k] = (fit[i] - y[i]) * inv_sigma_[k];
  }
}

void ResidualModel::jacobian_column(const DataSet& d, const double* dfit, double* out) const {
  const double* fit = d.column(d.fit_col());
  const int32_t m = size();
  for (int32_t k = 0; k < m; ++k) {
    const int32_t i = points_[k];
    // The data value is constant, so only the fit's slope remains. With slope 2, inverse sigma 0.5
    // and fit 4, the entry is 1 on a linear axis and 0.25 on a log axis.
    out[k] = log_ ? dfit[i] * inv_sigma_[k] / fit[i] : dfit[i] * inv_sigma_[k];
  }
}

void ResidualModel::targets(const DataSet& d, double* target, double* weight) const {
  const double* y = d.column(1);
  for (int32_t k = 0; k < size(); ++k) {
    const double v = y[points_[k]];
    target[k] = log_ ? std::log(v) : v;
    weight[k] = inv_sigma_[k] * inv_sigma_[k];
  }
}

double sum_of_squares(const double* r, int32_t m) {
  double sum = 0.0;
  for (int32_t k = 0; k < m; ++k) sum += r[k] * r[k];
  return sum;
}

}  // namespace qvex
