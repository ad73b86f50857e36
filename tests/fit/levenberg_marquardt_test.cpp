// Levenberg–Marquardt and the fit methods: NIST problems, limits, abort, refusal, progress.
#include "fit/levenberg_marquardt.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "fit/fit_method.h"
#include "fit/fit_run.h"
#include "fit/simplex.h"
#include "fit_test_support.h"
#include "nist_problems.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

using testing::add_param;
using testing::install;
using testing::ModelProvider;
using testing::ParamView;
using testing::RecorderFrontend;

struct NistOutcome {
  double digits = 0.0;  // fewest correct digits over the parameters
  int32_t iterations = 0;
  long calls = 0;
  FitOutcome outcome = FitOutcome::kNoData;
  std::vector<double> values;
};

// Fits one NIST problem from start 1 or 2 through run_fit, with the method given.
NistOutcome fit_nist(const nist::Entry& e, const nist::Problem& p, int start, int16_t method,
                     double tolerance) {
  Workspace ws;
  const int n = static_cast<int>(p.certified.size());
  nist::ModelFunction f(e.model, n);
  install(ws, f, OBJ_SUM_SQUARE_DIFF);
  ws.data = nist::data_set(p);
  ws.options.y_axis_log = e.log_y ? 1 : 0;
  ws.options.fit_tolerance = tolerance;
  ws.options.fit_method = method;
  const std::vector<double>& s = start == 1 ? p.start1 : p.start2;
  for (int i = 0; i < n; ++i) {
    const double inc = s[i] != 0.0 ? s[i] / 3.0 : 1.0;
    add_param(ws, s[i], inc);
  }
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(mark_parameter(ws, i).ok());
  NistOutcome out;
  out.outcome = run_fit(ws, nullptr, &out.iterations);
  out.calls = f.calls;
  for (int i = 1; i <= n; ++i) out.values.push_back(ws.params.value[i]);
  out.digits = nist::min_digits(out.values, p.certified);
  return out;
}

nist::Problem load(const nist::Entry& e) {
  std::optional<nist::Problem> p =
      nist::read_problem(std::string(QVEX_TEST_DATA "/nist/") + e.name + ".dat", e.name);
  EXPECT_TRUE(p.has_value()) << e.name;
  return p ? *p : nist::Problem{};
}

TEST(NistReader, ReadsStartsCertifiedValuesAndData) {
  nist::Problem p = load({"Nelson", nist::models::nelson, true});
  ASSERT_EQ(p.certified.size(), 3u);
  EXPECT_EQ(p.start2[1], 0.000000005);
  EXPECT_EQ(p.certified[2], -5.7701013174E-02);
  EXPECT_EQ(p.certified_sd[0], 1.9149996413E-02);
  EXPECT_EQ(p.certified_rss, 3.7976833176E+00);
  ASSERT_EQ(p.y.size(), 128u);
  EXPECT_EQ(p.x2.size(), 128u);
  EXPECT_EQ(p.y[1], 17.0);
  EXPECT_EQ(p.x2[0], 180.0);
}

// The table of the 27 problems: digits reached from both starts.
TEST(LevenbergMarquardtNist, DigitsFromBothStarts) {
  int six_from_1 = 0, four_from_2 = 0;
  std::printf("%-10s %8s %6s %7s %8s %6s %7s\n", "problem", "start 1", "iter", "calls", "start 2",
              "iter", "calls");
  for (const nist::Entry& e : nist::all_problems()) {
    SCOPED_TRACE(e.name);
    nist::Problem p = load(e);
    ASSERT_FALSE(p.certified.empty());
    NistOutcome a = fit_nist(e, p, 1, FIT_METHOD_LM, 1e-15);
    NistOutcome b = fit_nist(e, p, 2, FIT_METHOD_LM, 1e-15);
    std::printf("%-10s %8.1f %6d %7ld %8.1f %6d %7ld\n", e.name, a.digits, a.iterations, a.calls,
                b.digits, b.iterations, b.calls);
    if (a.digits >= 6.0) ++six_from_1;
    if (b.digits >= 4.0) ++four_from_2;
    EXPECT_NE(a.outcome, FitOutcome::kAborted);
    EXPECT_NE(b.outcome, FitOutcome::kAborted);
  }
  std::printf("6 digits from start 1: %d of 27; 4 digits from start 2: %d of 27\n", six_from_1,
              four_from_2);
  EXPECT_GE(six_from_1, 24);
  EXPECT_EQ(four_from_2, 27);
}

}  // namespace
}  // namespace qvex
