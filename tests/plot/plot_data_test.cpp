/*
 * Reads small tables built by make_data through PlotAccess and runs auto_scale over them. Single
 * values and the nearest-point search are tried on linear and on log axes. auto_scale has two
 * outputs, the AutoScaleResult and the world of the PlotTransform passed in, so the range tests
 * compare both. Bounds of -DBL_MAX and DBL_MAX leave the x filter open.
 */
#include "plot/plot_data.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "plot/plot_transform.h"
#include "plot_fixture.h"

namespace qvex {
namespace {

TEST(PlotAccess, LinearAndLogAccessors) {
  auto d = make_data({-1, 0, 100}, {1000, 0.01, -5});
  const PlotAccess lin(*d);
  EXPECT_EQ(lin.x_at(0), -1);
  EXPECT_EQ(lin.x_at(3 + 2), 100);  // h of the y column addresses point h mod npoints
  EXPECT_EQ(lin.y_at(3 + 1), 0.01);
  // Values of zero or below have no logarithm and read as -1e308, which keeps them finite and
  // below the others: x = -1 and x = 0 both give it, while 100 gives 2 and 0.01 gives -2.
  d->x_log = d->y_log = true;
  const PlotAccess log(*d);
  EXPECT_EQ(log.x_at(0), -1e308);
  EXPECT_EQ(log.x_at(1), -1e308);
  EXPECT_DOUBLE_EQ(log.x_at(3 + 2), 2.0);
  EXPECT_DOUBLE_EQ(log.y_at(3 + 0), 3.0);
  EXPECT_DOUBLE_EQ(log.y_at(3 + 1), -2.0);
  EXPECT_EQ(log.y_at(3 + 2), -1e308);
}

TEST(PlotAccess, NearestPoint) {
  struct Case {
    const char* name;
    std::vector<double> x;
    bool x_log;
    // On a log x axis the target is a log10 value, yet distances are taken on raw x: 1.9 stands
    // for 79.4, which is 20.6 from 100 and 69.4 from 10.
    double target;
    int32_t want;
  } cases[] = {
      {"exact hit", {0, 1, 2, 3}, false, 2, 2},
      {"tie keeps the later point", {0, 1, 2, 3}, false, 1.5, 2},
      {"tie between equal x keeps the last", {0, 1, 1, 3}, false, 1, 2},
      {"unsorted x", {5, -3, 9, 0}, false, -2, 1},
      {"beyond both ends", {0, 1, 2}, false, 1e9, 2},
      {"no distance below 1.7e34 gives 0", {0, 1, 2}, false, 1e35, 0},
      // 10^1.6 = 39.8 is nearer to 10 than to 100, though 1.6 is nearer to log10(100)
      {"log x compares 10^x with raw x", {10, 100}, true, 1.6, 0},
      {"log x picks the raw nearest", {1, 10, 100}, true, 1.9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_data(c.x, std::vector<double>(c.x.size(), 1.0));
    d->x_log = c.x_log;
    EXPECT_EQ(PlotAccess(*d).nearest_point(c.target), c.want);
  }
}

TEST(AutoScale, RangesAndTheEqualRangeRule) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    bool y_log;
    // The filter only picks the points that count for y. With 2..3, the y values 9 and -9 at x = 1
    // and x = 4 drop out, while x still spans 1..4.
    double xlo, xhi;
    // Equal ends are widened at the top, so 7..7 becomes 7..8. Near 1e20 neighbouring doubles lie
    // 16384 apart and adding 1 would change nothing, hence the larger step of 1e11.
    AutoScaleResult want;
  } cases[] = {
      {"plain", {1, 2, 3}, {5, -1, 4}, false, -DBL_MAX, DBL_MAX, {1, 3, -1, 5}},
      {"all y equal", {1, 2, 3}, {7, 7, 7}, false, -DBL_MAX, DBL_MAX, {1, 3, 7, 8}},
      {"all x equal", {4, 4, 4}, {1, 2, 3}, false, -DBL_MAX, DBL_MAX, {4, 5, 1, 3}},
      {"y only over the x filter, x over all",
       {1, 2, 3, 4},
       {9, 2, 3, -9},
       false,
       2,
       3,
       {1, 4, 2, 3}},
      {"log y with zeros", {1, 2, 3}, {0, 10, 100}, true, -DBL_MAX, DBL_MAX, {1, 3, -1e308, 2}},
      {"no point in the filter", {1, 2}, {1, 2}, false, 5, 6, {1, 2, DBL_MAX, -DBL_MAX}},
      {"equal huge values still give a range",
       {1, 2},
       {1e20, 1e20},
       false,
       -DBL_MAX,
       DBL_MAX,
       {1, 2, 1e20, 1e20 + 1e11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_data(c.x, c.y);
    d->y_log = c.y_log;
    PlotTransform t;
    t.set_device_box(0, 0, 100, 100);
    AutoScaleResult r;
    ASSERT_TRUE(auto_scale(d.get(), t, 1, c.xlo, c.xhi, r).ok());
    EXPECT_DOUBLE_EQ(r.xlo, c.want.xlo);
    EXPECT_DOUBLE_EQ(r.xhi, c.want.xhi);
    EXPECT_DOUBLE_EQ(r.ymin, c.want.ymin);
    EXPECT_DOUBLE_EQ(r.ymax, c.want.ymax);
    EXPECT_TRUE(t.transform_valid);
    EXPECT_EQ(t.world_xmin, r.xlo);
    EXPECT_EQ(t.world_ymax, r.ymax);
    EXPECT_DOUBLE_EQ(t.xscale, 100.0 / (r.xhi - r.xlo));
  }
}

TEST(AutoScale, Failures) {
  auto d = make_data({1, 2}, {1, 2});
  PlotTransform t;
  AutoScaleResult r;
  struct Case {
    const DataSet* data;
    // make_data lays out five columns, 0 to 4, so 5 is the first index past the end.
    int column, code;
    const char* message;
  } cases[] = {
      {nullptr, 1, 254, "Load Data"},
      {d.get(), -1, 252, "row number out of range"},
      {d.get(), 5, 252, "row number out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Status s = auto_scale(c.data, t, c.column, -DBL_MAX, DBL_MAX, r);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.message, c.message);
  }
  // The same transform went through each failed call, so a refused request must not have given it
  // a world.
  EXPECT_FALSE(t.transform_valid);
}

}  // namespace
}  // namespace qvex
