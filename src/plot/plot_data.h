// Plot data access: the data set seen in plot coordinates (linear or log10), the
// nearest point to an x, and the auto-scale of a column.
#pragma once

#include <cmath>
#include <cstdint>

#include "text/status.h"

namespace qvex {

struct DataSet;
struct PlotTransform;

inline constexpr int kCodeIllegalRange = 251;
inline constexpr int kCodeRowOutOfRange = 252;
inline constexpr int kCodeNoData = 254;
inline constexpr const char* kMsgRowOutOfRange = "row number out of range";
inline constexpr const char* kMsgIllegalRange = "illegal range";
inline constexpr const char* kMsgLoadData = "Load Data";

// Where values that are not above 0 lie on a logarithmic axis.
inline constexpr double kLogOfNonPositive = -1e308;

// log10 on a logarithmic axis, with every value not above 0 at -1e308.
inline double plot_coordinate(double v, bool log_axis) {
  if (!log_axis) return v;
  return v > 0 ? std::log10(v) : kLogOfNonPositive;
}

// The accessors, chosen from the data set's axis flags. Points are addressed by
// the flat index h = column * npoints + point.
class PlotAccess {
 public:
  explicit PlotAccess(const DataSet& d);

  // The x of point (h mod npoints), as a plot coordinate.
  double x_at(int64_t h) const;
  // values[h] as a plot coordinate.
  double y_at(int64_t h) const;
  // The point whose x is nearest to plot coordinate x; the scan runs from the
  // last point to the first and ties keep the later point. On a log axis 10^x is
  // compared with the raw x values. Index 0 when no distance is below 1.7e34.
  int32_t nearest_point(double x) const;

 private:
  const DataSet& d_;
};

// Column check shared by drawing and scaling: 254 without data, 252 outside 0..ncols-1.
Status check_column(const DataSet* d, int column);

struct AutoScaleResult {
  double xlo = 0, xhi = 0, ymin = 0, ymax = 0;
};

// The y range of the column over the points whose x lies in [xlo, xhi], and the
// x range of all points; an equal range is widened to [v, v + 1]. Sets the world
// box of `t` to both ranges and returns them. Without any point in [xlo, xhi]
// the y range stays (largest double, its negative).
Status auto_scale(const DataSet* d, PlotTransform& t, int column, double xlo, double xhi,
                  AutoScaleResult& out);

}  // namespace qvex
