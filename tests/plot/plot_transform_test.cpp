/*
 * Checks the mapping between world and device coordinates and the rounding under it. A world value
 * is taken relative to the world minimum, scaled, rounded to a whole pixel and then shifted by the
 * corner of the device box. Setting either the box or the world recomputes the scales from both,
 * except that a zero-width world range leaves the scale of its axis alone.
 */
#include "plot/plot_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvex {
namespace {

TEST(RoundHalfToZero, NearestIntegerWithHalvesTowardsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    // Results saturate at the int32_t limits and NaN gives INT32_MIN, because a plain conversion
    // of such doubles is undefined in C++. Only an exact half goes towards zero:
    // 0.5000000000000001 already gives 1.
    int32_t want;
  } cases[] = {
      {2.5, 2},
      {-2.5, -2},
      {2.6, 3},
      {-2.6, -3},
      {2.4, 2},
      {-2.4, -2},
      {0.5, 0},
      {-0.5, 0},
      {1.4999999, 1},
      {3.0, 3},
      {1e308, INT32_MAX},
      {-1e308, INT32_MIN},
      {nan, INT32_MIN},
      {2147483646.5, 2147483646},
      {2147483647.4, INT32_MAX},
      {-2147483648.4, INT32_MIN},
      {-2147483647.5, -2147483647},
      {0.5000000000000001, 1},
      {-1e-300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(round_half_to_zero(c.v), c.want);
  }
}

// Device box 5..105 by 5..205 on world 0..10 by 0..100: 10 and 2 pixels per unit.
PlotTransform sample() {
  PlotTransform t;
  t.set_device_box(5, 5, 105, 205);
  t.set_world(0, 10, 0, 100);
  return t;
}

TEST(PlotTransform, MapsWorldToDeviceAndBack) {
  const PlotTransform t = sample();
  EXPECT_TRUE(t.transform_valid);
  EXPECT_DOUBLE_EQ(t.xscale, 10.0);
  EXPECT_DOUBLE_EQ(t.yscale, 2.0);
  struct Case {
    double x, y;
    int32_t dx, dy;
  } cases[] = {
      {0, 0, 5, 5},
      {10, 100, 105, 205},
      {0.25, 1.25, 7, 7},    // 2.5 -> 2
      {-0.25, -1.25, 3, 3},  // -2.5 -> -2
      {0.26, 1.3, 8, 8},
      {5, 50, 55, 105},
      {-1e308, -1e308, INT32_MIN + 5, INT32_MIN + 5}  // saturated, then offset,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    // Rounding must come before the offset: -0.25 * 10 = -2.5 goes to -2 and then to 3, whereas
    // rounding the sum 5 - 2.5 = 2.5 would give 2.
    EXPECT_EQ(t.to_dev_x(c.x), c.dx);
    EXPECT_EQ(t.to_dev_y(c.y), c.dy);
  }
  EXPECT_DOUBLE_EQ(t.from_dev_x(55), 5.0);
  EXPECT_DOUBLE_EQ(t.from_dev_x(5), 0.0);
  EXPECT_DOUBLE_EQ(t.from_dev_y(106), 50.5);
  // The way back is not limited to the box: pixel 0 lies 5 below its edge, and -5 / 2 = -2.5.
  EXPECT_DOUBLE_EQ(t.from_dev_y(0), -2.5);
}

TEST(PlotTransform, ZeroWidthRangeKeepsThePreviousScale) {
  PlotTransform t;
  t.set_device_box(0, 0, 100, 100);
  t.set_world(3, 3, 7, 7);
  EXPECT_FALSE(t.transform_valid);  // no scale computed yet
  EXPECT_EQ(t.xscale, 0.0);

  t = sample();
  t.set_world(4, 4, 0, 50);  // x keeps 10 px per unit, y recomputed
  EXPECT_DOUBLE_EQ(t.xscale, 10.0);
  EXPECT_DOUBLE_EQ(t.yscale, 4.0);
  EXPECT_EQ(t.to_dev_x(5), 15);  // (5 - 4) * 10 + 5
  t.set_world(0, 20, 9, 9);
  // The roles are now swapped: x is recomputed as 100 / 20, while the empty y range keeps the 4 of
  // the call before.
  EXPECT_DOUBLE_EQ(t.xscale, 5.0);
  EXPECT_DOUBLE_EQ(t.yscale, 4.0);
}

TEST(PlotTransform, DeviceBoxKeepsTheWorldAndRescales) {
  PlotTransform t = sample();
  t.set_device_box(5, 5, 205, 55);
  EXPECT_DOUBLE_EQ(t.world_xmax, 10.0);
  EXPECT_DOUBLE_EQ(t.xscale, 20.0);
  EXPECT_DOUBLE_EQ(t.yscale, 0.5);
  EXPECT_EQ(t.to_dev_x(10), 205);
  EXPECT_EQ(t.to_dev_y(100), 55);
}

}  // namespace
}  // namespace qvex
