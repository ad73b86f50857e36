// Levenberg-Marquardt with a plug-in's exact derivatives against the same fit by differences, on
// the examples.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/session.h"
#include "session_fixture.h"
#include "workspace/fit_options.h"

namespace qvex {
namespace {

// The plug-in with its derivative entry hidden: the minimiser takes differences.
class DifferencesOnly : public FitProvider {
 public:
  // Only evaluate and available are forwarded. has_jacobian is left to the base class, so the
  // wrapped plug-in's own answer never reaches the minimiser.
  explicit DifferencesOnly(FitProvider& inner) : inner_(inner) {}
  void evaluate(Workspace& ws) override {
    ++calls;
    inner_.evaluate(ws);
  }
  bool available(const Workspace& ws) const override { return inner_.available(ws); }
  long calls = 0;

 private:
  FitProvider& inner_;
};

// Counts the calls of the plug-in with its derivatives offered.
class Counting : public FitProvider {
 public:
  explicit Counting(FitProvider& inner) : inner_(inner) {}
  void evaluate(Workspace& ws) override {
    ++calls;
    inner_.evaluate(ws);
  }
  bool available(const Workspace& ws) const override { return inner_.available(ws); }
  bool has_jacobian(const Workspace& ws) const override { return inner_.has_jacobian(ws); }
  // Counted in both totals: calls is the whole cost of a fit, and jacobian_calls is the part of it
  // that asked for derivatives.
  bool evaluate_jacobian(Workspace& ws, double* jacobian) override {
    ++calls;
    ++jacobian_calls;
    return inner_.evaluate_jacobian(ws, jacobian);
  }
  long calls = 0;
  long jacobian_calls = 0;

 private:
  FitProvider& inner_;
};

struct LmRun {
  FitResult result;
  std::vector<double> values;  // P1..Pn
  double error = 0.0;
  long calls = 0;
  long jacobian_calls = 0;
};

// Each call opens the state in a session of its own, so the second fit starts from the stored
// parameters and not from the optimum of the first. The results are copied into LmRun because the
// session ends with the function.
LmRun fit_example(const std::string& state, const std::vector<int>& vary, bool exact) {
  testing::ScriptedFrontend frontend;
  Session session(&frontend, std::string(QVEX_PLUGIN_DIR) + "/../bin");
  OpenOptions options;
  options.look_beside_state = true;
  options.strict = true;
  LmRun run;
  const Status opened = session.open(state, options);
  EXPECT_TRUE(opened.ok()) << opened.message;
  if (!opened.ok()) return run;
  Workspace& ws = session.workspace();
  // Asked of the plug-in itself, in both runs: without its derivative entry the two fits would not
  // differ in method.
  EXPECT_TRUE(session.plugin().has_jacobian(ws));
  DifferencesOnly differences(session.plugin());
  Counting counting(session.plugin());
  // The cast gives both branches the common base type, as the two wrappers are unrelated classes.
  // The workspace keeps a plain pointer, so the wrapper has to live through fit_now.
  ws.fit_providers[FITFN_PLUGIN] = exact ? static_cast<FitProvider*>(&counting) : &differences;
  ws.settings.options.fit_method = FIT_METHOD_LM;
  EXPECT_TRUE(session.set_marks(vary).ok());
  run.result = session.fit_now(true);
  for (int i = 1; i <= ws.params.nparams; ++i) run.values.push_back(ws.params.value[i]);
  run.error = ws.fit.error_value;
  run.calls = exact ? counting.calls : differences.calls;
  // Stays 0 in a run by differences, where counting is never installed.
  run.jacobian_calls = counting.jacobian_calls;
  return run;
}

struct ExampleCase {
  const char* name;
  const char* state;
  std::vector<int> vary;
};

// The optimum is the same within what the differences get wrong, far inside the
// standard errors; the exact run needs a fraction of the evaluations.
TEST(ExactDerivatives, LmReachesTheOptimumOfTheDifferencesOnTheExamples) {
  const std::vector<ExampleCase> cases = {
      {"five gaussians",
       "examples/peaks/qvex.ini",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"decay series, one file", "examples/series/qvex.ini", {2, 3}},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = std::string(QVEX_SOURCE_DIR) + "/" + c.state;
    const LmRun by_differences = fit_example(state, c.vary, false);
    const LmRun exact = fit_example(state, c.vary, true);
    ASSERT_TRUE(by_differences.result.completed());
    ASSERT_TRUE(exact.result.completed());
    EXPECT_GT(exact.jacobian_calls, 0);
    // With 20 exact calls, for example, the differences must have taken at least 61.
    EXPECT_LT(3 * exact.calls, by_differences.calls);
    EXPECT_NEAR(exact.error, by_differences.error, 1e-9 * by_differences.error);
    const std::vector<ParameterStatistics>& ps = exact.result.statistics.parameters;
    ASSERT_EQ(ps.size(), c.vary.size());
    for (const ParameterStatistics& p : ps) {
      ASSERT_TRUE(p.error.has_value()) << "P" << p.number;
      // Parameter numbers start at 1 and values at index 0. In the decay series, P2 and P3 are
      // varied and are read from values[1] and values[2].
      const double a = exact.values[p.number - 1], b = by_differences.values[p.number - 1];
      // The tolerance scales with the parameter's own standard error: an error of 0.5 allows the
      // two optima to lie 0.00005 apart.
      EXPECT_NEAR(a, b, 1e-4 * *p.error) << "P" << p.number;
    }
    // and the standard errors from exact slopes agree with those from differences
    const std::vector<ParameterStatistics>& pd = by_differences.result.statistics.parameters;
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(pd.size(), ps.size());
    for (size_t i = 0; i < ps.size(); ++i)
      EXPECT_NEAR(*ps[i].error, *pd[i].error, 1e-5 * *pd[i].error) << "E" << ps[i].number;
  }
}

}  // namespace
}  // namespace qvex
