/*
 * Runs whole fits of small models and checks what each leaves behind: outcome, messages and
 * redraws, parameter values and lines, marks, saved values and the undo state. Most tests fit a
 * straight line whose least-squares answer can be computed directly, and hook the provider's calls
 * to make the model fail, abort or return no number. The recorder notes what the frontend is asked
 * to show, in order. The later tests run the fit on the worker thread of a FitRunner and use a
 * gate inside a model call, so that aborting, queuing and closing happen at a known moment.
 */
#include "fit/fit_run.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "fit/simplex.h"
#include "fit_test_support.h"

namespace qvex {
namespace {

using testing::add_param;
using testing::line_marks;
using testing::line_texts;
using testing::ModelProvider;
using testing::ParamView;
using testing::RecorderFrontend;

using Strings = std::vector<std::string>;

// Formats a value as a parameter line shows it: six significant digits, padded on the right to 15
// characters, so 42 is followed by 13 blanks.
std::string value_field(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-15g", v);
  return buf;
}

// A straight line a + b x through four points, with a third parameter that the
// model does not use and that is never marked.
class FitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The x column has to hold 1, 2, 3, 4 after this call, since exact_line and the expected
    // curves count on it; only y is set here.
    testing::set_data(ws, 4);
    const double y[] = {3.1, 4.9, 7.2, 8.8};
    for (int i = 0; i < 4; ++i) ws.data->column(1)[i] = y[i];
    testing::install(ws, provider, OBJ_SUM_SQUARE_DIFF);
    // The order of these calls fixes the numbers, which start at 1: the model reads a as p[1] and
    // b as p[2].
    add_param(ws, 0, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//a");
    add_param(ws, 0, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//b");
    add_param(ws, 42, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//unused");
    // Tight enough for the fitted line to be compared with the exact one to within 1e-5.
    ws.settings.options.fit_tolerance = 1e-12;
  }
  // A fit that has run clears the marks, so a test that wants to fit again has to call this again.
  void mark_line() {
    ASSERT_TRUE(ws.params.marks.toggle(1).ok());
    ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  }
  // The least-squares line through the four points.
  static void exact_line(double& a, double& b) {
    const double x[] = {1, 2, 3, 4}, y[] = {3.1, 4.9, 7.2, 8.8};
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 4; ++i) {
      sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i];
    }
    // The sums are sx = 10, sy = 24, sxx = 30 and sxy = 69.7, so b = (278.8 - 240) / (120 - 100) =
    // 1.94 and a = (24 - 19.4) / 4 = 1.15.
    b = (4 * sxy - sx * sy) / (4 * sxx - sx * sx);
    a = (sy - b * sx) / 4;
  }

  // Declared before the workspace that takes its address, so it is also destroyed after it.
  RecorderFrontend recorder;
  Workspace ws{&recorder};
  ModelProvider provider{[](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
  }};
};

TEST_F(FitRun, FitReachesTheLeastSquaresLine) {
  mark_line();
  // Intervals this long keep progress redraws out of the event list, which then holds only the
  // final redraw and the message.
  ws.settings.options.graph_update = 1000000;
  ws.settings.options.param_update = 1000000;
  EXPECT_EQ(run_fit(ws), FitOutcome::kConverged);
  double a, b;
  exact_line(a, b);
  EXPECT_NEAR(ws.params.value[1], a, 1e-5);
  EXPECT_NEAR(ws.params.value[2], b, 1e-5);
  EXPECT_EQ(ws.params.value[3], 42);
  EXPECT_EQ(recorder.events(), (Strings{"redraw with title", "message: fit done"}));
  EXPECT_TRUE(ws.fit.undo_available);
  // The saved values are the ones from before the fit, which undo brings back.
  EXPECT_EQ(ws.params.saved_value[1], 0);
  EXPECT_EQ(ws.params.saved_value[2], 0);
  EXPECT_EQ(ws.params.saved_value[3], 42);
  // the marks are gone
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  EXPECT_EQ(line_marks(ws), (std::vector<int>{0, 0, 0}));
  // Each reference must point at the parameter's own value once the fit is over, for the unmarked
  // parameter too.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ws.params.marks.value_ref[i], &ws.params.value[i]);
  // the lines carry the fitted values before their labels
  const Strings lines = line_texts(ws);
  EXPECT_EQ(lines[0], value_field(ws.params.value[1]) + "   //a");
  EXPECT_EQ(lines[1], value_field(ws.params.value[2]) + "   //b");
  EXPECT_EQ(lines[2], value_field(42) + "   //unused");
  // error_value is the objective at the values written back
  const double fitted_error = ws.fit.error_value;
  evaluate(ws);
  // Compared exactly, because evaluating again at the same values repeats the same arithmetic.
  EXPECT_EQ(ws.fit.error_value, fitted_error);
}

TEST_F(FitRun, NoDataLoaded) {
  mark_line();
  ws.data.reset();
  // A value that this fit would never save, as P1 stands at 0; finding it again shows that the
  // saved values were left alone.
  ws.params.saved_value[1] = -5;
  EXPECT_EQ(run_fit(ws), FitOutcome::kNoData);
  EXPECT_EQ(recorder.events(), (Strings{"message: no data loaded"}));
  EXPECT_EQ(ws.params.saved_value[1], -5);
  EXPECT_FALSE(ws.fit.undo_available);
  EXPECT_EQ(provider.calls, 0);
  // The early return has to give up the lock as well, or a later fit would wait for it.
  EXPECT_FALSE(ws.fit.fit_lock.held());
}

TEST_F(FitRun, NoParametersMarkedLeavesEverythingAsItWas) {
  // Both states are tried because a refused fit must neither offer an undo nor take away an
  // earlier one.
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo);
    recorder.clear();
    ws.fit.undo_available = undo;
    ws.params.saved_value[1] = -5;
    EXPECT_EQ(run_fit(ws), FitOutcome::kNoMarks);
    EXPECT_EQ(recorder.events(), (Strings{"message: no parameters marked"}));
    EXPECT_EQ(ws.fit.undo_available, undo);
    EXPECT_EQ(ws.params.saved_value[1], -5);
    EXPECT_EQ(provider.calls, 0);
  }
}

TEST_F(FitRun, SecondFitWithoutMarkingAgain) {
  mark_line();
  EXPECT_EQ(run_fit(ws), FitOutcome::kConverged);
  recorder.clear();
  EXPECT_EQ(run_fit(ws), FitOutcome::kNoMarks);
  EXPECT_EQ(recorder.messages(), (Strings{"no parameters marked"}));
}

TEST_F(FitRun, MissingFunctionMessages) {
  mark_line();
  ws.fit_providers[FITFN_PLUGIN] = nullptr;
  EXPECT_EQ(run_fit(ws), FitOutcome::kNoFunction);
  ws.fit_providers[FITFN_PLUGIN] = &provider;
  ws.settings.options.residual_type = 7;
  EXPECT_EQ(run_fit(ws), FitOutcome::kNoFunction);
  EXPECT_EQ(recorder.messages(), (Strings{"no fit function selected", "unknown residual type"}));
  EXPECT_EQ(provider.calls, 0);
  // The marks survive these refusals, so the fit can be started again once the setting is put
  // right.
  EXPECT_EQ(ws.params.marks.marked_count, 2);
}

// The provider fails as a plug-in or the interpreter does: it shows its own
// message and signals the failure. The fit column it leaves is a "perfect" curve.
void fail_at_call(ModelProvider& provider, int call) {
  // Returning true lets the model compute as usual. At the chosen call the data are copied into
  // the fit column instead, which would give an error of 0, so a run that took this call for a
  // result would show it at once.
  provider.before = [call](Workspace& ws, int n, const ParamView&) {
    if (n != call) return true;
    ws.frontend().show_message("fit function failed");
    DataSet& d = *ws.data;
    std::copy_n(d.column(1), d.npoints, d.column(d.fit_col()));
    signal_provider_failure(ws.fit);
    return false;
  };
}

TEST_F(FitRun, FailureInTheFirstEvaluationEndsSilently) {
  mark_line();
  // P1 starts at 0.5 while its saved value is -5, which tells whether saving took place. It does
  // so before the first evaluation, yet no undo is offered.
  ws.params.value[1] = 0.5;
  ws.params.saved_value[1] = -5;
  fail_at_call(provider, 1);
  EXPECT_EQ(run_fit(ws), FitOutcome::kFirstEvaluationFailed);
  EXPECT_EQ(recorder.events(), (Strings{"message: fit function failed"}));
  EXPECT_EQ(ws.params.saved_value[1], 0.5) << "saved values were taken";
  EXPECT_FALSE(ws.fit.undo_available);
  EXPECT_EQ(provider.calls, 1);
  EXPECT_FALSE(ws.fit.fit_lock.held());
}

// A failure of the fit function in the middle of the run is no result: nothing
// is written back, and no "fit done".
TEST_F(FitRun, FailureDuringTheRunFailsTheFit) {
  for (bool undo_before : {false, true}) {
    SCOPED_TRACE(undo_before);
    recorder.clear();
    provider.calls = 0;
    // With a = 1 and b = 0.5 the line gives 1.5, 2, 2.5 and 3, so the residuals are 1.6, 2.9, 4.7
    // and 5.8, whose squares make up the expected error further down.
    ws.params.value[1] = 1;
    ws.params.value[2] = 0.5;
    // The values were set directly, so the lines have to be brought in step before they are
    // recorded for the comparison.
    rewrite_param_lines(ws.params, ws.params.value);
    ws.fit.undo_available = undo_before;
    mark_line();
    ws.settings.options.param_update = 1;  // the status window rewrites the lines while it runs
    recorder.status_open = true;
    const Strings lines_before = line_texts(ws);
    // Starting a fit of two parameters takes at most four calls, so call 30 falls among the
    // iterations.
    fail_at_call(provider, 30);
    EXPECT_EQ(run_fit(ws), FitOutcome::kProviderFailed);
    EXPECT_FALSE(fit_completed(FitOutcome::kProviderFailed));
    EXPECT_EQ(recorder.messages(), (Strings{"fit function failed"}));
    EXPECT_EQ(recorder.events().back(), "redraw with title");
    // The count stays at 30, so the error and the curve of the kept values come back without
    // another model call.
    EXPECT_EQ(provider.calls, 30);
    EXPECT_EQ(ws.params.value[1], 1);
    EXPECT_EQ(ws.params.value[2], 0.5);
    EXPECT_EQ(ws.params.saved_value[2], 0.5) << "saved values were taken";
    EXPECT_EQ(ws.fit.undo_available, undo_before);
    EXPECT_EQ(ws.params.marks.marked_count, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ws.params.marks.value_ref[i], &ws.params.value[i]);
    EXPECT_EQ(line_texts(ws), lines_before);
    // the error and the curve of the values kept: 1 + 0.5 x
    EXPECT_DOUBLE_EQ(ws.fit.error_value, (1.6 * 1.6 + 2.9 * 2.9 + 4.7 * 4.7 + 5.8 * 5.8) / 4);
    const DataSet& d = *ws.data;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.column(d.shown_fit_col())[i], 1 + 0.5 * (i + 1)) << i;
    // the next evaluation starts clean
    provider.before = nullptr;
    evaluate(ws);
    EXPECT_FALSE(ws.fit.provider_failed.load());
    EXPECT_FALSE(ws.fit.abort_flag.load());
  }
}

// Setting only the abort flag from inside the fit function is what an "Abort
// Fit" during a call looks like: an ordinary end with the best point.
TEST_F(FitRun, AbortDuringACallEndsWithTheBestPoint) {
  mark_line();
  // The hook returns true, so call 30 still computes its curve; only the flag is raised and no
  // failure is signalled.
  provider.before = [](Workspace& ws, int n, const ParamView&) {
    if (n == 30) ws.fit.abort_flag.store(true);
    return true;
  };
  EXPECT_EQ(run_fit(ws), FitOutcome::kAborted);
  EXPECT_EQ(recorder.messages(), (Strings{"fit done"}));
  EXPECT_TRUE(ws.fit.undo_available);
  EXPECT_NE(ws.params.value[2], 0) << "the best point found was written back";
}

// Fits that cannot lead anywhere fail with a message naming the cause, before
// the first iteration; one whose start lies outside a limit but whose simplex
// reaches inside runs.
TEST_F(FitRun, FitsThatCannotStart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(Workspace&, ModelProvider&)> setup;  // after marking P1 and P2
    FitOutcome outcome;
    std::string message;  // empty: the fit runs and ends with "fit done"
    int calls;            // fit function calls, -1 for any
    // Levenberg-Marquardt has no vertices: a start outside the limits is refused
    const char* lm_message = nullptr;
  } cases[] = {
      {"crossed limits of an unmarked parameter",
       [](Workspace& w, ModelProvider&) {
         // Limits of 50 and 40 are refused before any call, even for a parameter that the fit does
         // not vary. In a later case only the upper limit drops to 40: the limits are then in
         // order, but P3 at 42 lies outside them, which shows at the first evaluation.
         w.params.lower_limit[3] = 50;
         w.params.upper_limit[3] = 40;
       },
       FitOutcome::kCannotStart, "P3 has a lower limit above its upper limit", 0},
      {"infinite tolerance",
       [inf](Workspace& w, ModelProvider&) { w.settings.options.fit_tolerance = inf; },
       FitOutcome::kCannotStart, "the fit tolerance is not a finite number", 0},
      {"every increment zero",
       [](Workspace& w, ModelProvider&) {
         // With no step at all the simplex has no extent. A single zero step, as in the next case,
         // is allowed and the fit still converges.
         w.params.marks.simplex->step[1] = w.params.marks.simplex->step[2] = 0;
       },
       FitOutcome::kCannotStart, "every increment of the marked parameters is zero", 0},
      {"one increment zero",
       [](Workspace& w, ModelProvider&) { w.params.marks.simplex->step[1] = 0; },
       FitOutcome::kConverged, "", -1},
      {"an increment not finite",
       [nan](Workspace& w, ModelProvider&) { w.params.marks.simplex->step[2] = nan; },
       FitOutcome::kCannotStart, "the increment of P2 is not a finite number", 0},
      {"every point excluded",
       [](Workspace& w, ModelProvider&) {
         // The box spans x from 0 to 10 and y from -100 to 100, which covers all four points; mark
         // 0 makes it exclude them, while mark 1 in a later case includes.
         ASSERT_TRUE(w.view.region_ring.ring_add_item("0 -100 10 100").ok());
         w.view.region_ring.current()->mark = 0;
       },
       FitOutcome::kCannotStart, "no data point is used by the regions", 0},
      {"unmarked parameter outside its limits",
       [](Workspace& w, ModelProvider&) { w.params.upper_limit[3] = 40; },
       FitOutcome::kNoUsableStart, "P3 lies outside its limits", 1},
      {"marked start not a number",
       [nan](Workspace& w, ModelProvider&) {
         // The start of a marked parameter stands both in the simplex and in the value, so both
         // become NaN and the line is rewritten to match.
         w.params.marks.simplex->cell[1][0] = w.params.value[1] = nan;
         rewrite_param_lines(w.params, w.params.value);
       },
       FitOutcome::kNoUsableStart, "P1 is not a number", 1},
      {"start outside, a vertex inside",
       [](Workspace& w, ModelProvider&) { w.params.lower_limit[2] = 0.5; }, FitOutcome::kConverged,
       "", -1, "P2 lies outside its limits"},
      {"a used data point not a number",
       [nan](Workspace& w, ModelProvider&) { w.data->column(1)[2] = nan; },
       FitOutcome::kNoUsableStart, "data point 3 is not a finite number", 4},
      {"that point left out (only points 1, 2 and 4 included)",
       [nan](Workspace& w, ModelProvider&) {
         w.data->column(1)[2] = nan;
         // The two boxes take in x = 1 and 2 and then x = 4, which leaves out the NaN at x = 3.
         ASSERT_TRUE(w.view.region_ring.ring_add_item("0 -100 2.5 100").ok());
         w.view.region_ring.current()->mark = 1;
         ASSERT_TRUE(w.view.region_ring.ring_add_item("3.5 -100 4.5 100").ok());
         w.view.region_ring.current()->mark = 1;
       },
       FitOutcome::kConverged, "", -1},
      {"a fit function that gives no number",
       [nan](Workspace&, ModelProvider& m) {
         // Returning false keeps the model from overwriting the NaNs. No failure is signalled, so
         // the fit itself has to notice that the error is not a number.
         m.before = [nan](Workspace& w, int, const ParamView&) {
           std::fill_n(w.data->column(w.data->fit_col()), w.data->npoints, nan);
           return false;
         };
       },
       FitOutcome::kNoUsableStart, "the fit error is not a finite number at the start of the fit",
       4},
  };
  for (const int16_t method : {FIT_METHOD_SIMPLEX, FIT_METHOD_LM})
    for (const Case& table_case : cases) {
      // Where the methods differ, the copy replaces outcome, message and call count. A start below
      // P2's limit of 0.5 is rescued by another vertex of the simplex, but Levenberg-Marquardt has
      // only the start and gives up after one call.
      const Case c = method == FIT_METHOD_LM && table_case.lm_message != nullptr
                         ? Case{table_case.name, table_case.setup, FitOutcome::kNoUsableStart,
                                table_case.lm_message, 1}
                         : table_case;
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(method == FIT_METHOD_LM ? "Levenberg-Marquardt" : "simplex");
      // A workspace of its own for each case, because the setups leave NaNs, crossed limits and
      // regions behind.
      RecorderFrontend rec;
      Workspace w{&rec};
      testing::set_data(w, 4);
      const double y[] = {3.1, 4.9, 7.2, 8.8};
      for (int i = 0; i < 4; ++i) w.data->column(1)[i] = y[i];
      ModelProvider model{[](const ParamView& p, const DataSet& d, double* fit) {
        for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] + p[2] * d.column(0)[i];
      }};
      testing::install(w, model, OBJ_SUM_SQUARE_DIFF);
      add_param(w, 0, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//a");
      add_param(w, 0, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//b");
      add_param(w, 42, 1, kDefaultLowerLimit, kDefaultUpperLimit, "//unused");
      w.settings.options.fit_tolerance = 1e-10;
      w.settings.options.fit_method = method;
      ASSERT_TRUE(w.params.marks.toggle(1).ok());
      ASSERT_TRUE(w.params.marks.toggle(2).ok());
      w.params.saved_value[1] = -5;
      // Runs after the marking and the other settings, so nothing above overrides what the case
      // changes. The lines and P1 are recorded only afterwards, since one case alters them itself.
      c.setup(w, model);
      const Strings lines_before = line_texts(w);
      const double p1 = w.params.value[1];

      EXPECT_EQ(run_fit(w), c.outcome);
      // the simplex evaluates its n + 1 vertices, Levenberg-Marquardt its start
      if (c.calls >= 0) {
        // The simplex needs four calls, the first evaluation and three vertices, where
        // Levenberg-Marquardt needs two. Counts of 0 and 1 are the same for both, hence the
        // minimum.
        EXPECT_EQ(model.calls, method == FIT_METHOD_LM ? std::min(c.calls, 2) : c.calls);
      }
      if (c.message.empty()) {
        EXPECT_EQ(rec.messages(), (Strings{"fit done"}));
        EXPECT_TRUE(w.fit.undo_available);
        continue;
      }
      EXPECT_EQ(rec.messages(), (Strings{c.message}));
      EXPECT_FALSE(w.fit.undo_available);
      EXPECT_EQ(line_texts(w), lines_before);
      // NaN is not equal to itself, so it is replaced by 0 for this comparison and the next line
      // checks separately that it is still NaN.
      EXPECT_EQ(std::isnan(w.params.value[1]) ? 0.0 : w.params.value[1], std::isnan(p1) ? 0.0 : p1)
          << "nothing written back";
      EXPECT_EQ(std::isnan(w.params.value[1]), std::isnan(p1));
      EXPECT_EQ(w.params.value[2], 0);
      // kCannotStart is decided before anything is touched, so marks and saved values stay. The
      // other refusals come after an evaluation and leave no marks.
      if (c.outcome == FitOutcome::kCannotStart) {
        EXPECT_EQ(w.params.saved_value[1], -5) << "nothing touched";
        EXPECT_EQ(w.params.marks.marked_count, 2) << "the marks stay";
      } else {
        EXPECT_EQ(w.params.marks.marked_count, 0);
      }
    }
}

TEST_F(FitRun, UndoTwiceReturnsToTheFit) {
  mark_line();
  ASSERT_EQ(run_fit(ws), FitOutcome::kConverged);
  const double a = ws.params.value[1], b = ws.params.value[2], fitted_error = ws.fit.error_value;
  const Strings fitted_lines = line_texts(ws);
  recorder.clear();

  // Undo exchanges the current and the saved values, which is why it stays available and a second
  // undo brings the fit back exactly.
  ASSERT_TRUE(undo_fit(ws));
  EXPECT_EQ(ws.params.value[1], 0);
  EXPECT_EQ(ws.params.value[2], 0);
  EXPECT_EQ(ws.params.value[3], 42);
  EXPECT_EQ(line_texts(ws)[0], value_field(0) + "   //a");
  // error_value follows the evaluation: the mean square of y at a = b = 0
  EXPECT_DOUBLE_EQ(ws.fit.error_value, (3.1 * 3.1 + 4.9 * 4.9 + 7.2 * 7.2 + 8.8 * 8.8) / 4);
  EXPECT_TRUE(ws.fit.undo_available);

  ASSERT_TRUE(undo_fit(ws));
  EXPECT_EQ(ws.params.value[1], a);
  EXPECT_EQ(ws.params.value[2], b);
  EXPECT_EQ(ws.fit.error_value, fitted_error);
  EXPECT_EQ(line_texts(ws), fitted_lines);
  EXPECT_EQ(recorder.events(),
            (Strings{"rescale y", "redraw with title", "rescale y", "redraw with title"}));
}

TEST_F(FitRun, UndoNeedsAFinishedFit) {
  EXPECT_FALSE(undo_fit(ws));
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(provider.calls, 0);
}

TEST_F(FitRun, ShowCurrentClearsTheMarksAndEvaluates) {
  mark_line();
  // This line gives 3, 5, 7 and 9 against the data 3.1, 4.9, 7.2 and 8.8.
  ws.params.value[1] = 1;
  ws.params.value[2] = 2;
  // Without automatic scaling only a redraw may follow; the second call, with scaling on, adds the
  // one rescale.
  ws.fit.auto_scale_y = false;
  ASSERT_TRUE(show_current(ws));
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  EXPECT_EQ(line_marks(ws), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(ws.fit.fit_valid);
  // residuals 0.1, -0.1, 0.2, -0.2
  EXPECT_NEAR(ws.fit.error_value, (0.01 + 0.01 + 0.04 + 0.04) / 4, 1e-15);
  EXPECT_EQ(recorder.events(), (Strings{"redraw with title"}));
  ws.fit.auto_scale_y = true;
  ASSERT_TRUE(show_current(ws));
  EXPECT_EQ(recorder.count("rescale y"), 1);
}

TEST_F(FitRun, ProgressCadence) {
  // Wood's function does not converge within 250 iterations from this start.
  Workspace wood{&recorder};
  // Wood's function is a sum of six squares and each term fills one data point, so there must be
  // six points.
  testing::set_data(wood, 6);
  ModelProvider model([](const ParamView& p, const DataSet&, double* f) {
    f[0] = 10 * (p[2] - p[1] * p[1]);
    f[1] = 1 - p[1];
    f[2] = std::sqrt(90.0) * (p[4] - p[3] * p[3]);
    f[3] = 1 - p[3];
    f[4] = std::sqrt(10.0) * (p[2] + p[4] - 2);
    f[5] = (p[2] - p[4]) / std::sqrt(10.0);
  });
  testing::install(wood, model, OBJ_SUM_SQUARE_DIFF);
  for (double v : {-3.0, -1.0, -3.0, -1.0}) add_param(wood, v, 1);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(wood.params.marks.toggle(i).ok());
  // At 250 iterations a graph interval of 100 gives progress redraws at 100 and 200, and a
  // parameter interval of 10 gives 25 status refreshes.
  wood.settings.options.max_no_iterations = 250;
  wood.settings.options.graph_update = 100;
  wood.settings.options.param_update = 10;
  recorder.status_open = true;
  EXPECT_EQ(run_fit(wood), FitOutcome::kIterationLimit);
  EXPECT_EQ(recorder.count("redraw"), 2 + 1) << "two progress redraws and the final one";
  // Only the progress redraws rescale; the final one does not.
  EXPECT_EQ(recorder.count("rescale y"), 2);
  EXPECT_EQ(recorder.count("status "), 25);
  const Strings events = recorder.events();
  EXPECT_EQ(events.back(), "message: fit done");
  int status_seen = 0;
  for (const std::string& e : events) {
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    if (e.rfind("status ", 0) != 0) continue;
    ++status_seen;
    int it = 0;
    ASSERT_EQ(std::sscanf(e.c_str(), "status %d", &it), 1);
    // The n-th refresh must come at iteration 10 n, so none is skipped or shown twice.
    EXPECT_EQ(it, 10 * status_seen);
  }
}

TEST_F(FitRun, StatusWindowShowsTheBestVertexWhileItRuns) {
  mark_line();
  ws.settings.options.param_update = 1;
  recorder.status_open = true;
  ASSERT_EQ(run_fit(ws), FitOutcome::kConverged);
  // the last refresh came with the last iteration, whose best vertex was written back
  EXPECT_EQ(recorder.status_lines(), line_texts(ws));
  EXPECT_EQ(recorder.status_lines()[2], value_field(42) + "   //unused");
  const Strings events = recorder.events();
  // A fit ends with a status refresh, a redraw and a message, so the last status is third from the
  // end. The size is unsigned and would wrap in the subtraction below if there were fewer than
  // three events.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3].rfind("status ", 0), 0u);
  double best = 0, worst = 0;
  int it = 0;
  ASSERT_EQ(std::sscanf(events[events.size() - 3].c_str(), "status %d %lg %lg", &it, &best, &worst),
            3);
  EXPECT_LE(best, worst);
}

TEST_F(FitRun, StatusWindowClosedLinesChangeOnlyAtTheEnd) {
  mark_line();
  ws.settings.options.graph_update = 1;
  ws.settings.options.param_update = 1;
  const Strings before = line_texts(ws);
  int checked = 0;
  // The lines are compared only while the lock is held and marks remain, which means during the
  // run. The final redraw comes when the marks are gone and the lines have been rewritten.
  recorder.on_redraw = [&] {
    if (ws.fit.fit_lock.held() && ws.params.marks.marked_count > 0) {
      EXPECT_EQ(line_texts(ws), before);
      ++checked;
    }
  };
  ASSERT_EQ(run_fit(ws), FitOutcome::kConverged);
  // Shows that the comparison in the hook really ran, which it does on redraws during the fit.
  EXPECT_GT(checked, 10);
  EXPECT_NE(line_texts(ws), before);
  EXPECT_EQ(recorder.count("status "), 0);
}

TEST_F(FitRun, ClosingBeforeTheFirstEvaluationEndsAtOnce) {
  ws.params.value[1] = 0.5;
  mark_line();
  // Already set on entry, so the run stops after its first evaluation and shows neither a redraw
  // nor a message.
  std::atomic<bool> closing{true};
  EXPECT_EQ(run_fit(ws, &closing), FitOutcome::kAborted);
  EXPECT_EQ(provider.calls, 1) << "only the first evaluation";
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(ws.params.value[1], 0.5) << "the start point is the result";
  EXPECT_EQ(ws.params.value[2], 0);
  EXPECT_EQ(ws.params.marks.marked_count, 0);
}

TEST(StatusTexts, Formats) {
  // Each line ends in a newline, the last one too, while an empty list gives an empty text.
  TextList lines;
  lines.append("1              //a");
  lines.append("2              //b");
  EXPECT_EQ(status_param_text(lines), "1              //a\n2              //b\n");
  EXPECT_EQ(status_param_text(TextList{}), "");
  EXPECT_EQ(format_status_error(1e-307), "1e-307");
  EXPECT_EQ(format_status_error(0.125), "0.125");
  EXPECT_EQ(format_status_error(DBL_MAX), "1.79769e+308");
  EXPECT_EQ(format_status_iterations(2147483647), "2147483647");
}

TEST_F(FitRun, StatusRefreshSetsTheErrorEvenWhenClosed) {
  // The window is closed, so nothing is shown, but the error is still stored.
  status_refresh(ws, 7, 0.5, 2.0);
  EXPECT_EQ(ws.fit.error_value, 0.5);
  EXPECT_TRUE(recorder.events().empty());
  recorder.status_open = true;
  // Indexed from 1 like the parameters. The status lines combine these values with the labels of
  // the parameter lines.
  ws.fit.status_values[1] = 1.5;
  ws.fit.status_values[2] = -2;
  ws.fit.status_values[3] = 3;
  status_refresh(ws, 8, 0.25, 1.0);
  EXPECT_EQ(recorder.events(), (Strings{"status 8 0.25 1"}));
  EXPECT_EQ(recorder.status_lines(),
            (Strings{value_field(1.5) + "   //a", value_field(-2) + "   //b",
                     value_field(3) + "   //unused"}));
}

// ---- The worker thread ----

// Holds the fit function at one call until the test lets it go on.
struct Gate {
  // Waiting on the flag returns at once if the worker has already arrived, and a spurious wake-up
  // does not end it early.
  void wait_until_reached() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return reached; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    // Never reset, so once released the gate lets later arrivals straight through.
    released = true;
    cv.notify_all();
  }
  // On the worker: announce, then wait for release (unless `hold` is false).
  void arrive(bool hold) {
    std::unique_lock<std::mutex> lock(m);
    // Announced before the wait, which gives up the mutex so that the test thread can see the flag
    // and later call release.
    reached = true;
    cv.notify_all();
    if (hold) cv.wait(lock, [this] { return released; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool reached = false;
  bool released = false;
};

// A fit that never converges: every new trial is worse than all before it.
class WorkerRun : public FitRun {
 protected:
  void SetUp() override {
    // The base sets up data and parameters; its provider is then replaced by the endless one
    // below.
    FitRun::SetUp();
    endless.before = [this](Workspace&, int n, const ParamView&) {
      if (n == gate_call) gate.arrive(hold);
      return true;
    };
    testing::install(ws, endless, OBJ_SUM_ABS_DIFF);
    // The model is positive at this point, so with data of 0 the absolute difference is the model
    // value itself, and the growing call count drives it up. The other points add a constant.
    ws.data->column(1)[0] = 0;
    mark_line();
    // One redraw per iteration lets a test count iterations by counting redraws.
    ws.settings.options.graph_update = 1;
    ws.settings.options.param_update = 1000000;
  }
  ModelProvider endless{[this](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = 0;
    fit[0] = 1 + (p[1] - 1) * (p[1] - 1) + endless.calls;
  }};
  Gate gate;
  int gate_call = 50;
  bool hold = true;
};

TEST_F(WorkerRun, AbortEndsTheFitWithinOneIteration) {
  // Atomic because the worker writes it and the test thread reads it.
  std::atomic<int> iterations_at_abort{-1};
  endless.before = [this, &iterations_at_abort](Workspace&, int n, const ParamView&) {
    if (n == gate_call) {
      iterations_at_abort = recorder.count("redraw");  // one redraw per iteration so far
      gate.arrive(true);
    }
    return true;
  };
  FitRunner runner(ws);
  runner.start_fit();
  gate.wait_until_reached();
  EXPECT_TRUE(runner.fit_running());
  // Both calls have to return false without waiting: the fit goes on only after this thread
  // releases the gate, so waiting for the lock here would never end.
  EXPECT_FALSE(show_current(ws)) << "refused while the fit holds fit_lock";
  EXPECT_FALSE(undo_fit(ws));
  // The flag is raised while the worker still stands in the model call, so the iteration under way
  // is the last one.
  runner.abort_fit();
  gate.release();
  runner.wait_idle();

  EXPECT_FALSE(runner.fit_running());
  FitOutcome outcome;
  ASSERT_TRUE(runner.last_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kAborted);
  EXPECT_EQ(recorder.messages(), (Strings{"fit done"}));
  // iterations = progress redraws; the last redraw is the final one
  EXPECT_EQ(recorder.count("redraw") - 1, iterations_at_abort.load() + 1);
  EXPECT_TRUE(ws.fit.undo_available);
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  // the best point found: its value is the smallest of the simplex
  EXPECT_EQ(ws.fit.error_value, ws.params.marks.simplex->value[0]);
  EXPECT_EQ(endless.calls, gate_call) << "no fit function calls once aborted";
}

TEST_F(WorkerRun, FitAskedForDuringAFitRunsAfterIt) {
  FitRunner runner(ws);
  runner.start_fit();
  gate.wait_until_reached();
  // Returns while the first fit is still held at the gate. That fit clears the marks when it ends,
  // so the queued one finds nothing to vary, and its outcome is the one remembered last.
  runner.start_fit();  // waits for fit_lock, then finds no marks
  runner.abort_fit();
  gate.release();
  runner.wait_idle();
  EXPECT_EQ(recorder.messages(), (Strings{"fit done", "no parameters marked"}));
  FitOutcome outcome;
  ASSERT_TRUE(runner.last_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kNoMarks);
}

TEST_F(WorkerRun, ClosingAbortsAndJoinsWithoutShowingMore) {
  hold = false;  // let the fit run on; it would never end by itself
  FitRunner runner(ws);
  runner.start_fit();
  gate.wait_until_reached();
  // With hold off the worker only reports its arrival and runs on. If it were held at the gate,
  // close would wait for a worker that nobody releases.
  runner.close();
  EXPECT_FALSE(runner.fit_running());
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_EQ(recorder.count("status "), 0);
  EXPECT_TRUE(ws.fit.undo_available) << "the best point was written back";
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  // Read after close has ended the worker, so the count can change only if the next start_fit runs
  // something.
  const int calls = endless.calls;
  runner.start_fit();  // ignored once closed
  runner.wait_idle();
  EXPECT_EQ(endless.calls, calls);
}

TEST_F(WorkerRun, DestroyingTheRunnerClosesIt) {
  hold = false;
  {
    // The inner scope ends the runner's life here, so its destructor has to abort the endless fit,
    // wait for it and leave the lock free.
    FitRunner runner(ws);
    runner.start_fit();
    gate.wait_until_reached();
  }
  EXPECT_FALSE(ws.fit.fit_lock.held());
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(WorkerRun, ClosingRightAfterStartStillEnds) {
  // closing may come before the worker's first evaluation clears the abort flag
  for (int round = 0; round < 20; ++round) {
    // Whether the worker or close gets there first can differ from round to round, so a new
    // workspace is tried each time.
    Workspace fresh{&recorder};
    testing::set_data(fresh, 2);
    testing::install(fresh, endless, OBJ_SUM_ABS_DIFF);
    add_param(fresh, 0, 1);
    ASSERT_TRUE(fresh.params.marks.toggle(1).ok());
    // Without the hook no call stops at the gate, so nothing but close can end the fit.
    endless.before = nullptr;
    FitRunner runner(fresh);
    runner.start_fit();
    runner.close();
    EXPECT_FALSE(fresh.fit.fit_lock.held());
  }
}

}  // namespace
}  // namespace qvex
