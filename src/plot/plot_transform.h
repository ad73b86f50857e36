// Plot transform: plot coordinates to device pixels and back (device y grows upwards).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qvex {

// A device position. y counts from the bottom of the client area upwards; the
// widget turns it into its own downward rows in one place.
struct DevPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const DevPoint&) const = default;
};

// Rounds to the nearest integer with halves going towards zero (2.5 -> 2,
// -2.5 -> -2). Values beyond the 32-bit range saturate and a NaN gives INT32_MIN,
// so far-off points (-1e308 on a log axis) stay far off without overflow.
inline int32_t round_half_to_zero(double v) {
  // truncate, then step away from zero only past the half (no libm call: this
  // runs for every point of every paint)
  if (!(v > -2147483648.5)) return std::numeric_limits<int32_t>::min();  // also NaN
  if (v >= 2147483647.5) return std::numeric_limits<int32_t>::max();
  const int64_t n = static_cast<int64_t>(v);
  const double frac = v - static_cast<double>(n);
  if (frac > 0.5) return static_cast<int32_t>(n + 1);
  if (frac < -0.5) return static_cast<int32_t>(n - 1);
  return static_cast<int32_t>(n);
}

// A device coordinate plus a rounded offset, saturating like the rounding.
inline int32_t offset_by(int32_t base, double offset) {
  const int64_t sum = static_cast<int64_t>(base) + round_half_to_zero(offset);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

// The one mapping between the world box (plot coordinates) and the device box.
struct PlotTransform {
  int32_t dev_left = 0, dev_right = 0;
  int32_t dev_bottom = 0, dev_top = 0;
  double world_xmin = 0, world_xmax = 0, world_ymin = 0, world_ymax = 0;
  double xscale = 0, yscale = 0;  // pixels per plot unit
  bool transform_valid = false;   // a scale was computed once; the cursor readout needs it

  // Keeps the world box and recomputes both scales (on every resize).
  void set_device_box(int32_t left, int32_t bottom, int32_t right, int32_t top);
  // A zero-width range keeps the previous scale of that axis.
  void set_world(double xmin, double xmax, double ymin, double ymax);
  // Recompute one scale from the boxes when its world range is not 0.
  void recompute_xscale();
  void recompute_yscale();

  int32_t to_dev_x(double x) const { return offset_by(dev_left, (x - world_xmin) * xscale); }
  int32_t to_dev_y(double y) const { return offset_by(dev_bottom, (y - world_ymin) * yscale); }
  double from_dev_x(int32_t px) const;
  double from_dev_y(int32_t py) const;
};

}  // namespace qvex
