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
  ws.settings.options.y_axis_log = e.log_y ? 1 : 0;
  ws.settings.options.fit_tolerance = tolerance;
  ws.settings.options.fit_method = method;
  const std::vector<double>& s = start == 1 ? p.start1 : p.start2;
  for (int i = 0; i < n; ++i) {
    const double inc = s[i] != 0.0 ? s[i] / 3.0 : 1.0;
    add_param(ws, s[i], inc);
  }
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(ws.params.marks.toggle(i).ok());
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

// Simplex then LM from start 1: the simplex hands LM its best point with a
// budget of LM's own. It solves 19 of the 27 problems to six digits (LM alone
// 25: from some starts the simplex settles where LM cannot leave); this floor
// keeps it from getting worse.
TEST(LevenbergMarquardtNist, SimplexThenLmSolvedCount) {
  int lm_six = 0, both_six = 0;
  std::printf("%-10s %8s %8s %6s\n", "problem", "lm", "both", "iter");
  for (const nist::Entry& e : nist::all_problems()) {
    SCOPED_TRACE(e.name);
    nist::Problem p = load(e);
    ASSERT_FALSE(p.certified.empty());
    NistOutcome lm = fit_nist(e, p, 1, FIT_METHOD_LM, 1e-15);
    NistOutcome both = fit_nist(e, p, 1, FIT_METHOD_SIMPLEX_LM, 1e-15);
    std::printf("%-10s %8.1f %8.1f %6d\n", e.name, lm.digits, both.digits, both.iterations);
    if (lm.digits >= 6.0) ++lm_six;
    if (both.digits >= 6.0) ++both_six;
    EXPECT_NE(both.outcome, FitOutcome::kAborted);
  }
  std::printf("6 digits from start 1: lm %d, simplex+lm %d of 27\n", lm_six, both_six);
  EXPECT_GE(both_six, 19);
}

// y = a exp(-b x) over ten points with a little deterministic noise; the
// unconstrained optimum has a near 2 and b near 0.5.
class LmFit : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_data(ws, 10);
    for (int i = 0; i < 10; ++i) {
      const double x = i;
      ws.data->column(0)[i] = x;
      ws.data->column(1)[i] = 2.0 * std::exp(-0.5 * x) + 0.01 * std::sin(7.0 * x);
    }
    install(ws, provider, OBJ_SUM_SQUARE_DIFF);
    ws.settings.options.fit_method = FIT_METHOD_LM;
    ws.settings.options.fit_tolerance = 1e-14;
  }
  void add_and_mark(double a_upper = kDefaultUpperLimit) {
    add_param(ws, 1.0, 0.3, kDefaultLowerLimit, a_upper, "//a");
    add_param(ws, 1.0, 0.3, kDefaultLowerLimit, kDefaultUpperLimit, "//b");
    ASSERT_TRUE(ws.params.marks.toggle(1).ok());
    ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  }
  // The sum of squares and its derivative in b for a fixed a.
  double slope_in_b(double a, double b) const {
    double g = 0.0;
    for (int i = 0; i < 10; ++i) {
      const double x = i, e = std::exp(-b * x);
      g += 2.0 * (a * e - ws.data->column(1)[i]) * (-a * x * e);
    }
    return g;
  }

  RecorderFrontend recorder;
  Workspace ws{&recorder};
  ModelProvider provider{[](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] * std::exp(-p[2] * d.column(0)[i]);
  }};
};

TEST_F(LmFit, ConvergesAndEndsAsEveryFitDoes) {
  add_and_mark();
  int32_t iterations = 0;
  EXPECT_EQ(run_fit(ws, nullptr, &iterations), FitOutcome::kConverged);
  EXPECT_GT(iterations, 0);
  EXPECT_LT(iterations, 60);
  EXPECT_NEAR(ws.params.value[1], 2.0, 0.02);
  EXPECT_NEAR(ws.params.value[2], 0.5, 0.01);
  // the gradient vanishes at the point written back
  EXPECT_NEAR(slope_in_b(ws.params.value[1], ws.params.value[2]), 0.0, 1e-9);
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"fit done"}));
  EXPECT_TRUE(ws.fit.undo_available);
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  EXPECT_EQ(ws.params.saved_value[1], 1.0);
  const double fitted_error = ws.fit.error_value;
  evaluate(ws);
  EXPECT_EQ(ws.fit.error_value, fitted_error);
}

// The optimum of a lies above its upper limit: a ends on the limit and b at
// the optimum for that a.
TEST_F(LmFit, ParameterOnItsLimitOthersAtTheirConstrainedOptimum) {
  add_and_mark(1.5);
  ws.settings.options.fit_tolerance = 1e-15;
  EXPECT_EQ(run_fit(ws), FitOutcome::kConverged);
  EXPECT_EQ(ws.params.value[1], 1.5);
  // b* solves d/db sum (1.5 e^(-b x) - y)^2 = 0
  double lo = 0.01, hi = 5.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (slope_in_b(1.5, mid) > 0.0 ? hi : lo) = mid;
  }
  EXPECT_NEAR(ws.params.value[2], lo, 1e-8 * lo);
}

// A start outside the limits is refused, as the simplex refuses one with no
// vertex within them, instead of being moved onto them without a word.
TEST_F(LmFit, StartOutsideTheLimitsIsRefused) {
  add_param(ws, 3.0, 0.3, kDefaultLowerLimit, 1.5, "//a");
  add_param(ws, 1.0, 0.3, kDefaultLowerLimit, kDefaultUpperLimit, "//b");
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  provider.record = true;
  EXPECT_EQ(run_fit(ws), FitOutcome::kNoUsableStart);
  EXPECT_EQ(ws.params.value[1], 3.0);
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"P1 lies outside its limits"}));
  // the fit function saw the start only in the first evaluation of the fit
  EXPECT_EQ(provider.seen.size(), 1u);
}

// Abort from inside the fit function (the evaluator checks the flag before every
// call, in a Jacobian too): no more calls,
// the best point so far written back, "fit done".
TEST_F(LmFit, AbortMidFitCallsTheFunctionNoMore) {
  add_and_mark();
  const int abort_at = 12;
  provider.before = [&](Workspace& w, int call, const ParamView&) {
    if (call == abort_at) w.fit.abort_flag.store(true);
    return true;
  };
  int32_t iterations = 0;
  EXPECT_EQ(run_fit(ws, nullptr, &iterations), FitOutcome::kAborted);
  EXPECT_EQ(provider.calls, abort_at);
  EXPECT_GT(iterations, 0);
  EXPECT_TRUE(ws.fit.undo_available);
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"fit done"}));
  // the point written back is better than the start and is what error_value says
  EXPECT_NE(ws.params.value[1], 1.0);
  const double written = ws.fit.error_value;
  evaluate(ws);
  EXPECT_EQ(ws.fit.error_value, written);
}

TEST_F(LmFit, ProgressEveryParamUpdateIterations) {
  add_and_mark();
  ws.settings.options.param_update = 3;
  ws.settings.options.graph_update = 5;
  recorder.status_open = true;
  int32_t iterations = 0;
  run_fit(ws, nullptr, &iterations);
  ASSERT_GE(iterations, 6);
  EXPECT_EQ(recorder.count("status "), iterations / 3);
  EXPECT_EQ(recorder.count("rescale y"), iterations / 5);
  int seen = 0;
  for (const std::string& e : recorder.events()) {
    int it = 0;
    if (std::sscanf(e.c_str(), "status %d", &it) != 1) continue;
    EXPECT_EQ(it, 3 * ++seen);
  }
}

TEST_F(LmFit, IterationLimit) {
  add_and_mark();
  ws.settings.options.max_no_iterations = 2;
  int32_t iterations = 0;
  EXPECT_EQ(run_fit(ws, nullptr, &iterations), FitOutcome::kIterationLimit);
  EXPECT_EQ(iterations, 2);
}

// Fewer used points than parameters: the one point left is fitted exactly.
TEST_F(LmFit, FewerPointsThanParameters) {
  add_and_mark();
  ASSERT_TRUE(ws.view.region_ring.ring_add_item("0.5 -100 100 100").ok());
  ws.view.region_ring.current()->mark = 0;  // exclude all but x = 0
  int32_t iterations = 0;
  EXPECT_EQ(run_fit(ws, nullptr, &iterations), FitOutcome::kConverged);
  EXPECT_LT(iterations, 1000);
  EXPECT_NEAR(ws.params.value[1], ws.data->column(1)[0], 1e-6);
}

// The absolute difference has no least-squares form: the choice is refused and
// the simplex runs, exactly as with the simplex chosen.
TEST_F(LmFit, AbsoluteDifferenceRefusesAndRunsTheSimplex) {
  add_and_mark();
  ws.settings.options.residual_type = OBJ_SUM_ABS_DIFF;
  ws.settings.options.fit_tolerance = 1e-8;
  int32_t lm_iterations = 0;
  run_fit(ws, nullptr, &lm_iterations);
  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{"Levenberg-Marquardt needs a least-squares objective: the "
                                      "simplex fits the absolute difference",
                                      "fit done"}));
  const double a = ws.params.value[1], b = ws.params.value[2];

  Workspace plain;
  ModelProvider same{[](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] * std::exp(-p[2] * d.column(0)[i]);
  }};
  plain.data = std::make_unique<DataSet>(*ws.data);
  install(plain, same, OBJ_SUM_ABS_DIFF);
  plain.settings.options.fit_tolerance = 1e-8;
  add_param(plain, 1.0, 0.3, kDefaultLowerLimit, kDefaultUpperLimit, "//a");
  add_param(plain, 1.0, 0.3, kDefaultLowerLimit, kDefaultUpperLimit, "//b");
  ASSERT_TRUE(plain.params.marks.toggle(1).ok());
  ASSERT_TRUE(plain.params.marks.toggle(2).ok());
  int32_t simplex_iterations = 0;
  run_fit(plain, nullptr, &simplex_iterations);
  EXPECT_EQ(lm_iterations, simplex_iterations);
  EXPECT_EQ(plain.params.value[1], a);
  EXPECT_EQ(plain.params.value[2], b);
  EXPECT_EQ(effective_fit_method(ws.settings.options), FIT_METHOD_SIMPLEX);
}

// Simplex then LM is one fit: the simplex's iterations, then LM's on top, one
// "fit done", and LM's optimum.
TEST_F(LmFit, SimplexThenLmIsOneFit) {
  add_and_mark();
  ws.settings.options.fit_method = FIT_METHOD_SIMPLEX;
  ws.settings.options.fit_tolerance = 1e-6;
  int32_t simplex_only = 0;
  run_fit(ws, nullptr, &simplex_only);
  const double simplex_b = ws.params.value[2];

  recorder.clear();
  undo_fit(ws);
  ASSERT_EQ(ws.params.value[1], 1.0);
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ws.settings.options.fit_method = FIT_METHOD_SIMPLEX_LM;
  int32_t both = 0;
  EXPECT_EQ(run_fit(ws, nullptr, &both), FitOutcome::kConverged);
  EXPECT_GT(both, simplex_only);
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"fit done"}));
  EXPECT_NEAR(slope_in_b(ws.params.value[1], ws.params.value[2]), 0.0, 1e-9);
  EXPECT_GT(std::fabs(slope_in_b(ws.params.value[1], simplex_b)), 0.0);
}

}  // namespace
}  // namespace qvex

namespace qvex {
namespace {

TEST(MinimiserTable, OrderedByMethodAndRefusedOnlyWhereLeastSquaresIsNeeded) {
  const char* const names[] = {"simplex", "lm", "simplex+lm"};
  for (int k = 0; k < kFitMethodCount; ++k) {
    EXPECT_EQ(kMinimisers[k].method, k);
    EXPECT_STREQ(kMinimisers[k].name, names[k]);
  }
  const struct {
    int method;
    int objective;
    FitMethod runs;
  } cases[] = {
      {FIT_METHOD_SIMPLEX, OBJ_SUM_SQUARE_DIFF, FIT_METHOD_SIMPLEX},
      {FIT_METHOD_SIMPLEX, OBJ_SUM_ABS_DIFF, FIT_METHOD_SIMPLEX},
      {FIT_METHOD_LM, OBJ_SUM_SQUARE_DIFF, FIT_METHOD_LM},
      {FIT_METHOD_LM, OBJ_CHI_SQRT_Y, FIT_METHOD_LM},
      {FIT_METHOD_LM, OBJ_CHI_FIXED_SD, FIT_METHOD_LM},
      {FIT_METHOD_LM, OBJ_CHI_SD_COLUMN, FIT_METHOD_LM},
      {FIT_METHOD_LM, OBJ_SUM_ABS_DIFF, FIT_METHOD_SIMPLEX},
      {FIT_METHOD_SIMPLEX_LM, OBJ_CHI_SD_COLUMN, FIT_METHOD_SIMPLEX_LM},
      {FIT_METHOD_SIMPLEX_LM, OBJ_SUM_ABS_DIFF, FIT_METHOD_SIMPLEX},
      {-1, OBJ_SUM_SQUARE_DIFF, FIT_METHOD_SIMPLEX},
      {kFitMethodCount, OBJ_SUM_SQUARE_DIFF, FIT_METHOD_SIMPLEX},
      {FIT_METHOD_LM, 99, FIT_METHOD_SIMPLEX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " with objective " + std::to_string(c.objective));
    FitOptions o;
    o.fit_method = static_cast<int16_t>(c.method);
    o.residual_type = static_cast<int16_t>(c.objective);
    EXPECT_EQ(effective_fit_method(o), c.runs);
  }
}

// Hears of the best points and shows nothing.
struct BestLog : IterationObserver {
  void new_best(const BestPoint& best) override {
    values.push_back(best.value);
    table_values.push_back(best.ws.params.marks.simplex->value[best.column]);
  }
  std::vector<double> values, table_values;
};

// Every minimiser reports each new best point to its observer and leaves the
// shown curve to it: an observer that shows nothing keeps the curve shown.
TEST_F(LmFit, MinimisersReportTheirBestPointsAndShowNothingThemselves) {
  add_and_mark();
  for (const Minimiser& m : kMinimisers) {
    SCOPED_TRACE(m.name);
    ws.params.marks.unmark_all();
    ws.params.value[1] = ws.params.value[2] = 1.0;
    ASSERT_TRUE(ws.params.marks.mark(1).ok());
    ASSERT_TRUE(ws.params.marks.mark(2).ok());
    evaluate(ws);
    DataSet& d = *ws.data;
    std::fill_n(d.column(d.shown_fit_col()), d.npoints, -1.0);
    BestLog log;
    const SimplexResult r =
        m.run(MinimiserRun{ws, provider, ws.current_objective(), 100000, 1e-10, &log});
    EXPECT_EQ(r.end, SimplexEnd::kConverged);
    ASSERT_FALSE(log.values.empty());
    for (size_t i = 1; i < log.values.size(); ++i) EXPECT_LE(log.values[i], log.values[i - 1]);
    EXPECT_EQ(log.values.back(), r.best_value);
    EXPECT_EQ(log.table_values, log.values) << "the column reported holds the point";
    for (int i = 0; i < d.npoints; ++i) EXPECT_EQ(d.column(d.shown_fit_col())[i], -1.0) << i;
  }
}

}  // namespace
}  // namespace qvex
