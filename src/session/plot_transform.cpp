/*
 * Maps world coordinates of a plot to integer device coordinates and back. set_device_box and
 * set_world each store four limits and recompute both scales, so a change of either side takes
 * effect at once. Conversions to the device measure from the left and bottom edges and saturate at
 * the 32-bit limits.
 */
#include "session/plot_transform.h"

#include <cmath>
#include <limits>

namespace qvex {

int32_t round_half_to_zero(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  // Ties go towards zero: 2.5 gives ceil(2.0) = 2 and -2.5 gives floor(-2.0) = -2.
  const double r = v >= 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
  // The limits are tested before the cast, which is undefined for a double outside the integer's
  // range.
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

namespace {

// The device coordinate plus the rounded offset, saturating like the rounding.
int32_t offset_by(int32_t base, double offset) {
  const int64_t sum = static_cast<int64_t>(base) + round_half_to_zero(offset);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

void PlotTransform::set_device_box(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  dev_left = left;
  dev_bottom = bottom;
  dev_right = right;
  dev_top = top;
  recompute_xscale();
  recompute_yscale();
}

void PlotTransform::set_world(double xmin, double xmax, double ymin, double ymax) {
  world_xmin = xmin;
  world_xmax = xmax;
  world_ymin = ymin;
  world_ymax = ymax;
  recompute_xscale();
  recompute_yscale();
}

void PlotTransform::recompute_xscale() {
  const double range = world_xmax - world_xmin;
  // A zero range has no scale; the previous scale and transform_valid stay as they were.
  if (range == 0) return;
  xscale = static_cast<double>(dev_right - dev_left) / range;
  transform_valid = true;
}

void PlotTransform::recompute_yscale() {
  const double range = world_ymax - world_ymin;
  if (range == 0) return;
  // The scale is negative when the device's y grows downwards: bottom 400, top 0 and a world of 0
  // to 10 give -40, so y = 2.5 lands on 400 - 100 = 300.
  yscale = static_cast<double>(dev_top - dev_bottom) / range;
  transform_valid = true;
}

int32_t PlotTransform::to_dev_x(double x) const {
  return offset_by(dev_left, (x - world_xmin) * xscale);
}

int32_t PlotTransform::to_dev_y(double y) const {
  return offset_by(dev_bottom, (y - world_ymin) * yscale);
}

double PlotTransform::from_dev_x(int32_t px) const {
  return (static_cast<double>(px) - dev_left) / xscale + world_xmin;
}

double PlotTransform::from_dev_y(int32_t py) const {
  return (static_cast<double>(py) - dev_bottom) / yscale + world_ymin;
}

}  // namespace qvex
