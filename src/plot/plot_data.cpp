/*
 * Reads a data set in plot coordinates and fits the world box of a transform to one column. The
 * column scan in auto_scale goes through PlotAccess, so scaling sees the same log10 mapping as
 * drawing, and check_column guards it against missing data and bad column numbers.
 */
#include "plot/plot_data.h"

#include <cfloat>
#include <cmath>

#include "plot/plot_transform.h"
#include "workspace/workspace.h"

namespace qvex {

PlotAccess::PlotAccess(const DataSet& d) : d_(d) {}

double PlotAccess::x_at(int64_t h) const {
  // The modulo lets a flat index of any column find its x in column 0: with 100 points, h = 205
  // gives point 5.
  return plot_coordinate(d_.values[static_cast<size_t>(h % d_.npoints)], d_.x_log);
}

double PlotAccess::y_at(int64_t h) const {
  return plot_coordinate(d_.values[static_cast<size_t>(h)], d_.y_log);
}

int32_t PlotAccess::nearest_point(double x) const {
  const double target = d_.x_log ? std::pow(10.0, x) : x;
  const double* xs = d_.column(0);
  double best = 1.7e34;
  int32_t best_index = 0;
  for (int32_t i = d_.npoints - 1; i >= 0; --i) {
    const double dist = std::fabs(target - xs[i]);
    // A NaN distance fails this test, so such a point is never chosen.
    if (dist < best) {
      best = dist;
      best_index = i;
    }
  }
  return best_index;
}

Status check_column(const DataSet* d, int column) {
  if (d == nullptr || d->npoints <= 0) return Status::failure(kMsgLoadData, kCodeNoData);
  if (column < 0 || column >= d->ncols)
    return Status::failure(kMsgRowOutOfRange, kCodeRowOutOfRange);
  return Status::success();
}

namespace {

// [v, v + 1] for an equal range; where + 1 is lost in rounding (|v| above 2^53)
// the range is widened relative to v instead, so the scale stays finite.
double widened_top(double v) {
  const double top = v + 1.0;
  if (top != v) return top;
  // For v = 1e17, adding 1 changes nothing, so the top becomes 1e17 + 1e8.
  return v + std::fabs(v) * 1e-9;
}

}  // namespace

Status auto_scale(const DataSet* d, PlotTransform& t, int column, double xlo, double xhi,
                  AutoScaleResult& out) {
  Status s = check_column(d, column);
  if (!s.ok()) return s;
  const PlotAccess a(*d);
  const int64_t base = static_cast<int64_t>(column) * d->npoints;

  double ymin = DBL_MAX, ymax = -DBL_MAX;
  for (int32_t i = 0; i < d->npoints; ++i) {
    const double x = a.x_at(base + i);
    // Written as a negation so that a NaN x is skipped too.
    if (!(xlo <= x && x <= xhi)) continue;
    const double y = a.y_at(base + i);
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
  if (ymax == ymin) ymax = widened_top(ymin);
  t.world_ymin = ymin;
  t.world_ymax = ymax;
  t.recompute_yscale();

  // The x range ignores xlo and xhi, which select points for the y range only.
  double xmin = DBL_MAX, xmax = -DBL_MAX;
  for (int32_t i = 0; i < d->npoints; ++i) {
    const double x = a.x_at(base + i);
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
  }
  if (xmax == xmin) xmax = widened_top(xmin);
  t.world_xmin = xmin;
  t.world_xmax = xmax;
  t.recompute_xscale();
  t.transform_valid = true;

  out = {xmin, xmax, ymin, ymax};
  return Status::success();
}

}  // namespace qvex
