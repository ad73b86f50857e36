// Fit statistics: Student's t, an exact linear case, weights, every note, NIST standard deviations.
#include "fit/fit_stats.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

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

// The first argument is the coverage of the two-sided interval, so 0.95 asks for the point with
// 0.975 of the distribution below it. For one degree of freedom that is tan(0.475 pi), about
// 12.706, and for two about 4.303.
TEST(StudentT, QuantilesOfTheTwoSidedInterval) {
  const struct {
    int dof;
    double t;
    // Relative: the comparison multiplies it by the expected quantile.
    double tolerance;
  } cases[] = {
      {1, std::tan(0.475 * std::numbers::pi), 1e-12},      // Cauchy: tan(pi (p - 1/2))
      {2, 0.95 * std::sqrt(2.0 / (1.0 - 0.9025)), 1e-12},  // closed form for 2
      {10, 2.2281388519649, 1e-9},
      {30, 2.0422724563012, 1e-9},
      {1000000, 1.9599663, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dof);
    EXPECT_NEAR(student_t_quantile(0.95, c.dof), c.t, c.tolerance * c.t);
  }
  // Zero degrees of freedom has no quantile and must come back as NaN, not as a number that could
  // pass for one.
  EXPECT_TRUE(std::isnan(student_t_quantile(0.95, 0)));
}

// A straight line through six points, fitted by least squares: the statistics
// have closed forms.
class LineStats : public ::testing::Test {
 protected:
  // Columns 0, 1 and 2 hold x, y and the standard deviations. The two parameters are left
  // unmarked, and tests that call toggle directly count on that.
  void SetUp() override {
    testing::set_data(ws, 6, 1);
    for (int i = 0; i < 6; ++i) {
      ws.data->column(0)[i] = x[i];
      ws.data->column(1)[i] = y[i];
      ws.data->column(2)[i] = sd[i];
    }
    install(ws, line, OBJ_SUM_SQUARE_DIFF);
    add_param(ws, 0.0, 1.0);
    add_param(ws, 0.0, 1.0);
  }
  // Weighted least squares with weights w: the solution, its covariance
  // s^2 (X^T W X)^-1 and the weighted residual sum.
  void exact(const double* w, double& a, double& b, double& va, double& vb, double& cab,
             double& rss) const {
    // Weighted normal equations of a + b x. With unit weights sw = 6, sx = 21, sxx = 91 and det =
    // 6 * 91 - 21 * 21 = 105, which gives b = 1.98 and a of about 1.0533.
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 6; ++i) {
      sw += w[i], sx += w[i] * x[i], sy += w[i] * y[i];
      sxx += w[i] * x[i] * x[i], sxy += w[i] * x[i] * y[i];
    }
    const double det = sw * sxx - sx * sx;
    b = (sw * sxy - sx * sy) / det;
    a = (sy - b * sx) / sw;
    rss = 0;
    for (int i = 0; i < 6; ++i) rss += w[i] * (a + b * x[i] - y[i]) * (a + b * x[i] - y[i]);
    // Six points less two parameters. The 4 is fixed, so these figures hold only while no point is
    // masked.
    const double s2 = rss / 4;
    va = s2 * sxx / det;
    vb = s2 * sw / det;
    // Negative because sx is positive: with x to the right of zero, a steeper line needs a lower
    // intercept.
    cab = -s2 * sx / det;
  }
  // Marks both and puts (a, b) into the trial point, as a finished fit leaves it.
  void at(double a, double b) {
    // toggle flips a mark, so both are cleared first. That lets at() be called repeatedly on one
    // workspace, as the loops below do.
    ws.params.marks.unmark_all();
    ws.params.value[1] = a;
    ws.params.value[2] = b;
    // A failed ASSERT in a helper returns from the helper alone; the calling test carries on.
    ASSERT_TRUE(ws.params.marks.toggle(1).ok());
    ASSERT_TRUE(ws.params.marks.toggle(2).ok());
    // Masks come last, from the regions present at this moment, so a test must add its regions
    // before calling at().
    compute_masks(ws);
  }

  // The data lie close to y = 1 + 2x, which is why other tests can use (1, 2) as a plausible
  // finished fit.
  const double x[6] = {1, 2, 3, 4, 5, 6};
  const double y[6] = {2.9, 5.2, 6.8, 9.1, 11.2, 12.7};
  const double sd[6] = {0.5, 0.5, 1.0, 1.0, 2.0, 2.0};
  Workspace ws;
  // Parameters are indexed from 1: p[1] is the intercept and p[2] the slope. The member is not
  // const because the notes test replaces it and others read or reset its call counter.
  ModelProvider line{[](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
  }};
};

// The closed-form solution is placed at the trial point directly, so no minimiser runs and a
// mismatch can only come from the statistics or the formulas here.
TEST_F(LineStats, CovarianceOfTheStraightLine) {
  const double w[6] = {1, 1, 1, 1, 1, 1};
  double a, b, va, vb, cab, rss;
  exact(w, a, b, va, vb, cab, rss);
  at(a, b);
  const FitStatistics st = fit_statistics(ws, line);
  EXPECT_TRUE(st.notes.empty());
  EXPECT_EQ(st.points, 6);
  EXPECT_EQ(st.dof, 4);
  ASSERT_TRUE(st.chi_square && st.reduced_chi_square && st.r_squared);
  EXPECT_NEAR(*st.chi_square, rss, 1e-12 * rss);
  // The residual sum is about 0.2213, so the reduced value over 4 degrees of freedom is about
  // 0.0553.
  EXPECT_NEAR(*st.reduced_chi_square, rss / 4, 1e-12 * rss);
  double mean = 0, total = 0;
  // R squared compares the residual sum with the spread of y about its own mean, here without
  // weights.
  for (double v : y) mean += v / 6;
  for (double v : y) total += (v - mean) * (v - mean);
  EXPECT_NEAR(*st.r_squared, 1 - rss / total, 1e-12);
  ASSERT_EQ(st.parameters.size(), 2u);
  ASSERT_TRUE(st.parameters[0].error && st.parameters[1].error);
  EXPECT_NEAR(*st.parameters[0].error, std::sqrt(va), 1e-8 * std::sqrt(va));
  EXPECT_NEAR(*st.parameters[1].error, std::sqrt(vb), 1e-8 * std::sqrt(vb));
  const double t = student_t_quantile(0.95, 4);
  ASSERT_TRUE(st.parameters[1].interval);
  // With t of about 2.776 for 4 degrees of freedom and a slope error of about 0.0562, the interval
  // is roughly 1.98 plus or minus 0.156.
  EXPECT_NEAR(st.parameters[1].interval->first, b - t * std::sqrt(vb), 1e-8);
  EXPECT_NEAR(st.parameters[1].interval->second, b + t * std::sqrt(vb), 1e-8);
  ASSERT_TRUE(st.correlation[0][1]);
  EXPECT_NEAR(*st.correlation[0][1], cab / std::sqrt(va * vb), 1e-8);
  // Compared exactly: the diagonal must be 1, not a quotient that rounds near it.
  EXPECT_EQ(*st.correlation[1][1], 1.0);

  // marked in the other order: the same figures, still in parameter order
  ws.params.marks.unmark_all();
  // Marking parameter 2 first would expose any mix-up between the order of marking and the
  // parameter number, since the two errors differ by a factor of almost four. The masks from at()
  // still apply.
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  const FitStatistics swapped = fit_statistics(ws, line);
  ASSERT_EQ(swapped.parameters.size(), 2u);
  EXPECT_EQ(swapped.parameters[0].number, 1);
  ASSERT_TRUE(swapped.parameters[0].error && swapped.parameters[1].error);
  EXPECT_NEAR(*swapped.parameters[0].error, std::sqrt(va), 1e-8 * std::sqrt(va));
  EXPECT_NEAR(*swapped.parameters[1].error, std::sqrt(vb), 1e-8 * std::sqrt(vb));
  EXPECT_NEAR(*swapped.correlation[0][1], cab / std::sqrt(va * vb), 1e-8);
}

// The chi-square with a column of standard deviations weighs each point by
// 1 / d^2. Its sigmas are absolute: the covariance is (X^T W X)^-1 and the
// interval takes the normal quantile; --scale-errors multiplies the covariance
// by the reduced chi-square and takes Student's t, as the sum of squares does.
TEST_F(LineStats, WeightsOfTheStandardDeviationColumn) {
  ws.settings.options.residual_type = OBJ_CHI_SD_COLUMN;
  ws.settings.options.std_dev_column = 2;
  double w[6];
  // The weights come out as 4, 4, 1, 1, 0.25 and 0.25.
  for (int i = 0; i < 6; ++i) w[i] = 1 / (sd[i] * sd[i]);
  double a, b, va, vb, cab, rss;
  exact(w, a, b, va, vb, cab, rss);
  const double s2 = rss / 4;
  // Both conventions are checked at the same point, so the chi-square stays the same while the
  // errors, the interval and the criteria change.
  for (const bool scale : {false, true}) {
    SCOPED_TRACE(scale ? "scaled" : "absolute");
    ws.settings.scale_errors = scale;
    at(a, b);
    const FitStatistics st = fit_statistics(ws, line);
    EXPECT_TRUE(st.notes.empty());
    ASSERT_TRUE(st.chi_square);
    EXPECT_NEAR(*st.chi_square, rss, 1e-12 * rss);
    ASSERT_TRUE(st.errors_scaled);
    EXPECT_EQ(*st.errors_scaled, scale);
    // exact() has already multiplied the variances by s2. Dividing it out again leaves the bare
    // inverse matrix that absolute sigmas call for.
    const double f = scale ? 1.0 : 1.0 / s2;
    ASSERT_TRUE(st.parameters[0].error && st.parameters[1].error);
    EXPECT_NEAR(*st.parameters[0].error, std::sqrt(va * f), 1e-8 * std::sqrt(va * f));
    EXPECT_NEAR(*st.parameters[1].error, std::sqrt(vb * f), 1e-8 * std::sqrt(vb * f));
    // 1.96 is the normal quantile for 95 percent; the scaled case uses the wider Student value,
    // about 2.776.
    const double q = scale ? student_t_quantile(0.95, 4) : 1.959963984540054;
    ASSERT_TRUE(st.parameters[1].interval);
    EXPECT_NEAR(st.parameters[1].interval->second - b, q * std::sqrt(vb * f), 1e-8);
    // the criteria: chi-square + 2k (+ k ln n) with absolute sigmas, else from n ln(S/n)
    const double fit_term = scale ? 6 * std::log(rss / 6) : rss;
    ASSERT_TRUE(st.aic && st.bic);
    // The 4 is 2k for k = 2 parameters; the line below puts k ln n = 2 ln 6 in its place.
    EXPECT_NEAR(*st.aic, fit_term + 4, 1e-10);
    EXPECT_NEAR(*st.bic, fit_term + 2 * std::log(6.0), 1e-10);
  }
}

// Which objectives have absolute errors, and the quantiles of both conventions.
TEST(SigmaConvention, ScaledForTheObjectivesWithoutSigmas) {
  // The two difference objectives are scaled whether or not it is requested, while the chi-square
  // ones are scaled only on request.
  const struct {
    int objective;
    bool scaled, scaled_on_request;
  } cases[] = {
      {OBJ_SUM_SQUARE_DIFF, true, true}, {OBJ_SUM_ABS_DIFF, true, true},
      {OBJ_CHI_SQRT_Y, false, true},     {OBJ_CHI_FIXED_SD, false, true},
      {OBJ_CHI_SD_COLUMN, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objective);
    EXPECT_EQ(errors_scaled_for(c.objective, false), c.scaled);
    EXPECT_EQ(errors_scaled_for(c.objective, true), c.scaled_on_request);
  }
  // With absolute errors the 3 degrees of freedom must have no effect; Student's t would give
  // about 3.18 here.
  EXPECT_NEAR(interval_quantile(0.95, 3, false), 1.959963984540054, 1e-12);
  // This coverage is the normal probability within one standard deviation, so the quantile is 1.
  EXPECT_NEAR(interval_quantile(0.6826894921370859, 3, false), 1.0, 1e-12);
  EXPECT_EQ(interval_quantile(0.95, 3, true), student_t_quantile(0.95, 3));
  // Laplace errors: twice the log term of the Gaussian ones
  const auto [aic, bic] = information_criteria(3.0, 10, 2, false, true);
  // For S = 3, n = 10 and k = 2 the log term is 2 * 10 * ln(0.3), about -24.08, so the AIC is
  // about -20.08 and the BIC about -19.47.
  EXPECT_NEAR(aic, 20 * std::log(0.3) + 4, 1e-12);
  EXPECT_NEAR(bic, 20 * std::log(0.3) + 2 * std::log(10.0), 1e-12);
}

TEST_F(LineStats, MaskedPointsDoNotCount) {
  // The box spans x from 5.5 to 7 and so takes in just the point at x = 6. It is added before
  // at(), which computes the masks.
  ASSERT_TRUE(ws.view.region_ring.ring_add_item("5.5 -100 7 100").ok());
  ws.view.region_ring.current()->mark = 0;  // an exclude region over the last point
  at(1, 2);
  EXPECT_EQ(fit_statistics(ws, line).points, 5);
}

TEST_F(LineStats, NothingOfTheFitChanges) {
  at(1.0, 2.0);
  line.evaluate(ws);
  double* fit = ws.data->column(ws.data->fit_col());
  // The model gives 3 at the first point, so 123 is a marker: a recomputed column left in place
  // would show up as a difference.
  fit[0] = 123.0;  // whatever the last trial left there
  const std::vector<double> before(fit, fit + 6);
  const int calls = line.calls;
  fit_statistics(ws, line);
  // Shows that the model really was evaluated, without which the unchanged column below would
  // prove nothing.
  EXPECT_GT(line.calls, calls);
  EXPECT_EQ(std::vector<double>(fit, fit + 6), before);
  EXPECT_EQ(*ws.params.marks.value_ref[1], 1.0);
  EXPECT_EQ(*ws.params.marks.value_ref[2], 2.0);
  EXPECT_FALSE(ws.fit.abort_flag.load());
}

// Each note, from a case that calls for it, with the lines it leaves out.
TEST_F(LineStats, Notes) {
  // The setup closures capture the fixture by reference and alter it before at() is called. There
  // is no flag for the second parameter, because no case leaves it an error.
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> notes;
    bool chi_square;
    bool errors;  // of the first parameter
  };
  const Case cases[] = {
      {"absolute difference",
       [&] { ws.settings.options.residual_type = OBJ_SUM_ABS_DIFF; },
       {"no standard errors for the absolute-difference objective"},
       false,
       false},
      {"no degrees of freedom",
       [&] {
         // Excludes x = 3 to 6, leaving two points for two parameters.
         ASSERT_TRUE(ws.view.region_ring.ring_add_item("2.5 -100 7 100").ok());
         ws.view.region_ring.current()->mark = 0;
       },
       {"no degrees of freedom left (2 points, 2 varied parameters)"},
       true,
       false},
      {"on a limit",
       [&] { ws.params.upper_limit[2] = 2.0; },
       {"P2 is at or within one step of a limit: no error for it"},
       true,
       true},
      {"trading parameters",
       [&] {
         line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
           // Only the sum p[1] + p[2] matters, so both parameters have the same derivative and the
           // matrix is exactly singular.
           for (int i = 0; i < d.npoints; ++i) fit[i] = (p[1] + p[2]) * d.column(0)[i];
         });
       },
       {"singular matrix: the data cannot tell apart P1 and P2"},
       true,
       false},
      {"a parameter without effect",
       [&] {
         line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
           // p[2] is never read, so its derivative is zero at all points and the note names P2
           // alone.
           for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] * d.column(0)[i];
         });
       },
       {"singular matrix: the data do not determine P2"},
       true,
       false},
      {"nearly trading",
       [&] {
         line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
           for (int i = 0; i < d.npoints; ++i) {
             const double x = d.column(0)[i];
             // The two derivatives differ by just 1e-8 x^2, so the matrix is close to singular
             // without being exactly so, and the note has to report ill-conditioning instead.
             fit[i] = p[1] * x + p[2] * x * (1 + 1e-8 * x);
           }
         });
       },
       {},  // filled in below: the condition number is in the text
       true,
       false},
      {"non-finite residual",
       [&] {
         line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
           for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
           // Index 3 is point 4 in the note, which counts from 1.
           fit[3] = NAN;
         });
       },
       {"no statistics: the residual of point 4 is not finite"},
       false,
       false},
      {"non-finite when varied",
       [&] {
         // At P2 = 2 the root is sqrt(0), which is finite, so the chi-square still exists. A step
         // upwards makes the argument negative and the result NaN, which is found only when P2 is
         // varied.
         line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
           for (int i = 0; i < d.npoints; ++i)
             fit[i] = p[1] + std::sqrt(2.0 - p[2]) * d.column(0)[i];
         });
       },
       {"no statistics: a residual is not finite when P2 is varied"},
       true,
       false},
      {"aborted",
       [&] { ws.fit.abort_flag.store(true); },
       {"no statistics: the fit was aborted"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so all that a setup may alter is put back first: objective,
    // limit, regions, abort flag and model.
    ws.settings.options.residual_type = OBJ_SUM_SQUARE_DIFF;
    ws.params.upper_limit[2] = kDefaultUpperLimit;
    ws.view.region_ring.clear();
    ws.fit.abort_flag.store(false);
    line = ModelProvider([](const ParamView& p, const DataSet& d, double* fit) {
      for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
    });
    c.setup();
    // The flag is remembered here and stored again after at(), so the aborted case reaches
    // fit_statistics with it set whatever at() does to it.
    const bool aborted = ws.fit.abort_flag.load();
    at(1.0, 2.0);
    ws.fit.abort_flag.store(aborted);
    const FitStatistics st = fit_statistics(ws, line);
    if (std::string(c.name) == "nearly trading") {
      ASSERT_EQ(st.notes.size(), 1u);
      // rfind from position 0 tests for a prefix. The condition number itself is not compared,
      // just the text on either side of it.
      EXPECT_EQ(st.notes[0].rfind("ill-conditioned matrix (condition number ", 0), 0u)
          << st.notes[0];
      EXPECT_NE(st.notes[0].find("): the data cannot tell apart P1 and P2"), std::string::npos)
          << st.notes[0];
    } else {
      EXPECT_EQ(st.notes, c.notes);
    }
    EXPECT_EQ(st.chi_square.has_value(), c.chi_square);
    ASSERT_FALSE(st.parameters.empty());
    EXPECT_EQ(st.parameters[0].error.has_value(), c.errors);
    // Holds for the limit case too: there P2 loses its error while P1 keeps one.
    EXPECT_EQ(st.parameters[1].error.has_value(), false);
  }
}

// The fit procedure computes them after the fit when asked, changing nothing of
// its result, and skips them when the minimiser never ran.
TEST_F(LineStats, AfterTheFitOfRunFit) {
  ws.settings.options.fit_tolerance = 1e-12;
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  FitStatistics st;
  int32_t with_stats = 0;
  run_fit(ws, nullptr, &with_stats, &st);
  const double a = ws.params.value[1], b = ws.params.value[2], e = ws.fit.error_value;
  EXPECT_EQ(st.points, 6);
  EXPECT_TRUE(st.parameters[0].error.has_value());
  EXPECT_EQ(st.parameters[0].value, a);

  Workspace again;
  // A second workspace with the same data, starting values and tolerance repeats the fit without
  // asking for statistics.
  again.data = std::make_unique<DataSet>(*ws.data);
  install(again, line, OBJ_SUM_SQUARE_DIFF);
  again.settings.options.fit_tolerance = 1e-12;
  add_param(again, 0.0, 1.0);
  add_param(again, 0.0, 1.0);
  ASSERT_TRUE(again.params.marks.toggle(1).ok());
  ASSERT_TRUE(again.params.marks.toggle(2).ok());
  int32_t without = 0;
  run_fit(again, nullptr, &without);
  // The counts, parameters and error value are compared exactly, since the statistics must not
  // disturb even the last bit of the result.
  EXPECT_EQ(with_stats, without);
  EXPECT_EQ(again.params.value[1], a);
  EXPECT_EQ(again.params.value[2], b);
  EXPECT_EQ(again.fit.error_value, e);

  FitStatistics none;
  // A marker value: the first fit has left nothing marked, so this run must return without writing
  // to the statistics.
  none.points = -7;
  run_fit(again, nullptr, nullptr, &none);  // nothing marked: no minimiser
  EXPECT_EQ(none.points, -7);
}

// The window's fit worker keeps the statistics of its last fit for "Statistics...".
TEST_F(LineStats, TheWorkerKeepsTheLastFitsStatistics) {
  ws.settings.options.fit_tolerance = 1e-12;
  FitRunner runner(ws);
  FitStatistics st;
  EXPECT_FALSE(runner.last_statistics(st));
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  runner.start_fit();
  // The fit runs on the worker, so the test waits for it before reading the workspace or the
  // statistics.
  runner.wait_idle();
  ASSERT_TRUE(runner.last_statistics(st));
  EXPECT_EQ(st.points, 6);
  ASSERT_EQ(st.parameters.size(), 2u);
  EXPECT_EQ(st.parameters[1].value, ws.params.value[2]);
  EXPECT_TRUE(st.parameters[1].error.has_value());
  // a fit that never ran (nothing marked now) leaves no statistics behind
  runner.start_fit();
  runner.wait_idle();
  EXPECT_FALSE(runner.last_statistics(st));

  // nor does one whose fit function failed while it ran
  ASSERT_TRUE(ws.params.marks.toggle(1).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  // Calls numbered below 30 go through; from then on the hook signals a failure and refuses the
  // evaluation, so the fit breaks off after it has begun.
  line.before = [](Workspace& w, int call, const ParamView&) {
    if (call < 30) return true;  // well into the run
    signal_provider_failure(w.fit);
    return false;
  };
  // The earlier fit already advanced the counter; without this reset the failure could strike at
  // the first call instead of well into the run.
  line.calls = 0;
  runner.start_fit();
  runner.wait_idle();
  FitOutcome outcome;
  ASSERT_TRUE(runner.last_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kProviderFailed);
  EXPECT_FALSE(runner.last_statistics(st));
}

// The standard errors against the certified standard deviations of NIST
// problems, after a Levenberg–Marquardt fit from both starts.
TEST(NistStandardErrors, CertifiedDigits) {
  for (const char* name : {"Misra1a", "Chwirut2", "DanWood", "Thurber", "Nelson", "Eckerle4"}) {
    const nist::Entry* entry = nullptr;
    // Looks the problem up by name; the pointer stays null if the table has no such entry, and the
    // assertion below then ends the test.
    for (const nist::Entry& e : nist::all_problems())
      if (std::string(e.name) == name) entry = &e;
    ASSERT_NE(entry, nullptr);
    std::optional<nist::Problem> p =
        nist::read_problem(std::string(QVEX_TEST_DATA "/nist/") + name + ".dat", name);
    ASSERT_TRUE(p);
    for (int start : {1, 2}) {
      SCOPED_TRACE(std::string(name) + " start " + std::to_string(start));
      Workspace ws;
      const int n = static_cast<int>(p->certified.size());
      nist::ModelFunction f(entry->model, n);
      install(ws, f, OBJ_SUM_SQUARE_DIFF);
      ws.data = nist::data_set(*p);
      ws.settings.options.y_axis_log = entry->log_y ? 1 : 0;
      // Very tight, because the standard errors are evaluated where the fit stops and can agree
      // with the certified ones only if that is close to the minimum.
      ws.settings.options.fit_tolerance = 1e-15;
      ws.settings.options.fit_method = FIT_METHOD_LM;
      const std::vector<double>& s = start == 1 ? p->start1 : p->start2;
      // The start vectors count from 0 and the parameters from 1, hence the different bounds of
      // this loop and the next.
      for (int i = 0; i < n; ++i) add_param(ws, s[i], s[i] / 3.0);
      for (int i = 1; i <= n; ++i) ASSERT_TRUE(ws.params.marks.toggle(i).ok());
      FitStatistics st;
      run_fit(ws, nullptr, nullptr, &st);
      ASSERT_EQ(static_cast<int>(st.parameters.size()), n);
      // The streamed text is evaluated only when the expectation fails, so notes[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(st.notes.empty()) << st.notes[0];
      EXPECT_EQ(st.dof, static_cast<int>(p->y.size()) - n);
      ASSERT_TRUE(st.chi_square);
      EXPECT_GE(nist::digits(*st.chi_square, p->certified_rss), 6.0);
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_TRUE(st.parameters[i].error);
        // Three digits are asked of the errors against six of the residual sum above, so the
        // errors have the looser bound.
        EXPECT_GE(nist::digits(*st.parameters[i].error, p->certified_sd[i]), 3.0)
            << *st.parameters[i].error << " against " << p->certified_sd[i];
      }
    }
  }
}

}  // namespace
}  // namespace qvex
