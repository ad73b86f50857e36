// Profile-likelihood intervals: exact for a straight line, open at a limit, its text form.
#include "fit/profile.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fit/fit_stats.h"
#include "fit_test_support.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

using testing::add_param;
using testing::install;
using testing::ModelProvider;
using testing::ParamView;

// A straight line through eight points with a fixed sigma, at its least-squares
// solution; its chi-square is exactly quadratic in the parameters.
class LineProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_data(ws, 8, 0);
    for (int i = 0; i < 8; ++i) ws.data->column(1)[i] = y[i];
    install(ws, line, OBJ_CHI_FIXED_SD);
    ws.settings.options.standard_deviation = 0.5;
    add_param(ws, 0.0, 1.0);
    add_param(ws, 0.0, 1.0);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 8; ++i) {
      const double x = i + 1.0;
      sx += x, sy += y[i], sxx += x * x, sxy += x * y[i];
    }
    const double det = 8 * sxx - sx * sx;
    b = (8 * sxy - sx * sy) / det;
    a = (sy - b * sx) / 8;
    ws.params.value[1] = a;
    ws.params.value[2] = b;
    compute_masks(ws);
  }
  // The statistics at the best point, as a finished fit leaves it (marks cleared).
  FitStatistics statistics() {
    EXPECT_TRUE(ws.params.marks.toggle(1).ok());
    EXPECT_TRUE(ws.params.marks.toggle(2).ok());
    FitStatistics st = fit_statistics(ws, line);
    ws.params.marks.unmark_all();
    return st;
  }
  ProfileSetup setup(const FitStatistics& st, bool scaled) {
    ProfileSetup s;
    s.varied = {1, 2};
    s.chi_square = *st.chi_square;
    s.level = profile_level(0.95, scaled, st.reduced_chi_square.value_or(1.0));
    s.scale = {*st.parameters[0].error, *st.parameters[1].error};
    return s;
  }

  const double y[8] = {2.9, 5.2, 6.8, 9.1, 11.2, 12.7, 15.3, 16.8};
  double a = 0, b = 0;
  Workspace ws;
  ModelProvider line{[](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
  }};
};

// With absolute sigmas the interval is value -+ 1.96 E; with scaled ones the
// level is scaled by the reduced chi-square as the covariance is, so again
// value -+ 1.96 E with the scaled E.
TEST_F(LineProfile, EqualsTheCovarianceInterval) {
  for (const ObjectiveKind kind : {OBJ_CHI_FIXED_SD, OBJ_SUM_SQUARE_DIFF}) {
    SCOPED_TRACE(kind);
    ws.settings.options.residual_type = kind;
    const FitStatistics st = statistics();
    ASSERT_TRUE(st.chi_square && st.parameters[0].error && st.parameters[1].error);
    const ProfileSetup s = setup(st, kind == OBJ_SUM_SQUARE_DIFF);
    const double z = 1.959963984540054;
    for (int k = 0; k < 2; ++k) {
      const int number = k + 1;
      const ProfileResult r = profile_parameter(ws, line, s, number);
      const double e = *st.parameters[k].error, best = k == 0 ? a : b;
      ASSERT_EQ(r.lower, ProfileEnd::kFound);
      ASSERT_EQ(r.upper, ProfileEnd::kFound);
      EXPECT_NEAR(r.lo, best - z * e, 1e-7 * e);
      EXPECT_NEAR(r.hi, best + z * e, 1e-7 * e);
      EXPECT_FALSE(r.better_at);
      // the curve rises from 0 at the best value on both sides
      ASSERT_GE(r.curve.size(), 5u);
      EXPECT_LT(r.curve.front().value, r.lo);
      EXPECT_GT(r.curve.back().value, r.hi);
      // the best point is back, nothing is marked
      EXPECT_EQ(ws.params.value[1], a);
      EXPECT_EQ(ws.params.value[2], b);
      EXPECT_EQ(ws.params.marks.marked_count, 0);
      // the two sides apart, merged, give the same interval
      ProfileSetup lower = s, upper = s;
      lower.side = -1;
      upper.side = 1;
      const ProfileResult merged = merge_profile_sides(profile_parameter(ws, line, lower, number),
                                                       profile_parameter(ws, line, upper, number));
      EXPECT_EQ(merged.lo, r.lo);
      EXPECT_EQ(merged.hi, r.hi);
      EXPECT_EQ(merged.upper, ProfileEnd::kFound);
      EXPECT_EQ(merged.curve.size(), r.curve.size());
      // the text form between processes is exact
      ProfileResult back;
      ASSERT_TRUE(profile_from_text(profile_to_text(r), back));
      EXPECT_EQ(back.lo, r.lo);
      EXPECT_EQ(back.hi, r.hi);
      EXPECT_EQ(back.curve.size(), r.curve.size());
      EXPECT_EQ(back.curve.back().rise, r.curve.back().rise);
    }
  }
  ProfileResult bad;
  EXPECT_FALSE(profile_from_text("not a profile", bad));
}

// A limit inside the interval leaves that side open at the limit; a profile
// that never rises is open without a bound.
TEST_F(LineProfile, OpenAtALimitAndFlat) {
  const FitStatistics st = statistics();
  const ProfileSetup s = setup(st, false);
  const double e = *st.parameters[1].error;
  ws.params.upper_limit[2] = b + 0.5 * e;
  ProfileResult r = profile_parameter(ws, line, s, 2);
  EXPECT_EQ(r.lower, ProfileEnd::kFound);
  EXPECT_EQ(r.upper, ProfileEnd::kLimit);
  EXPECT_EQ(r.hi, b + 0.5 * e);
  EXPECT_NEAR(r.lo, b - 1.959963984540054 * e, 1e-7 * e);

  // a parameter the model does not read: the chi-square never rises
  add_param(ws, 3.0, 1.0);
  ProfileSetup flat = s;
  flat.varied = {1, 2, 3};
  flat.scale = {0, 0, 0};
  flat.max_steps = 12;
  r = profile_parameter(ws, line, flat, 3);
  EXPECT_EQ(r.lower, ProfileEnd::kNotFound);
  EXPECT_EQ(r.upper, ProfileEnd::kNotFound);
  EXPECT_TRUE(std::isinf(r.lo) && r.lo < 0);
  EXPECT_TRUE(std::isinf(r.hi) && r.hi > 0);
  EXPECT_EQ(ws.params.value[3], 3.0);
}

}  // namespace
}  // namespace qvex
