// The finite-difference Jacobian: its schemes against exact slopes, and one-sided columns at
// limits.
#include "fit/jacobian.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fit/simplex.h"
#include "fit_test_support.h"

namespace qvex {
namespace {

using testing::add_param;
using testing::install;
using testing::ModelProvider;
using testing::ParamView;

constexpr int kPoints = 8;

// fit = P1 exp(P2 x / 10) at x = 1..8 against y = 0, so the residuals are the
// fit itself and the slopes are known: exp(P2 x / 10) and P1 x / 10 exp(P2 x / 10).
void growth(const ParamView& p, const DataSet& d, double* fit) {
  for (int32_t i = 0; i < d.npoints; ++i) fit[i] = p[1] * std::exp(p[2] * d.column(0)[i] / 10.0);
}

double exact_slope(int row, double p1, double p2, double x) {
  const double e = std::exp(p2 * x / 10.0);
  return row == 0 ? e : p1 * x / 10.0 * e;
}

struct Limits {
  double value, lower, upper;
};

struct JacobianCase {
  const char* name;
  Difference scheme;
  Limits p1, p2;
  ColumnKind kind1, kind2;
  double rel;  // relative error allowed in each slope
};

const double kInf = 1e300;
const JacobianCase kCases[] = {
    {"central inside",
     Difference::kCentral,
     {2, -kInf, kInf},
     {1, -10, 10},
     ColumnKind::kCentral,
     ColumnKind::kCentral,
     1e-9},
    {"fourth order inside",
     Difference::kFourthOrder,
     {2, -kInf, kInf},
     {1, -10, 10},
     ColumnKind::kCentral,
     ColumnKind::kCentral,
     1e-11},
    {"forward inside",
     Difference::kForward,
     {2, -kInf, kInf},
     {1, -10, 10},
     ColumnKind::kForward,
     ColumnKind::kForward,
     1e-6},
    {"central at the upper limit",
     Difference::kCentral,
     {2, -kInf, kInf},
     {1, -10, 1},
     ColumnKind::kCentral,
     ColumnKind::kBackward,
     1e-6},
    {"central at the lower limit",
     Difference::kCentral,
     {2, 2, kInf},
     {1, 1, 10},
     ColumnKind::kForward,
     ColumnKind::kForward,
     1e-6},
    // room for one fourth-order step but not for the second, twice as far
    {"fourth order near the upper limit",
     Difference::kFourthOrder,
     {2, -kInf, kInf},
     {1, -10, 1 + 1e-3},
     ColumnKind::kCentral,
     ColumnKind::kForward,
     1e-6},
    {"fourth order at the upper limit",
     Difference::kFourthOrder,
     {2, -kInf, 2},
     {1, -10, 10},
     ColumnKind::kBackward,
     ColumnKind::kCentral,
     1e-6},
    // a box narrower than the step on both sides: as far as the wider side goes
    {"box narrower than the step",
     Difference::kCentral,
     {2, -kInf, kInf},
     {1, 1 - 1e-9, 1 + 3e-9},
     ColumnKind::kCentral,
     ColumnKind::kForward,
     1e-5},
    {"box narrower, wider below",
     Difference::kCentral,
     {2, -kInf, kInf},
     {1, 1 - 3e-9, 1 + 1e-9},
     ColumnKind::kCentral,
     ColumnKind::kBackward,
     1e-5},
};

// A workspace with the two marked parameters of the growth model.
struct Bench {
  Workspace ws;
  ModelProvider provider{growth};
  std::optional<ResidualModel> model;

  explicit Bench(const Limits& p1, const Limits& p2) {
    install(ws, provider, OBJ_SUM_SQUARE_DIFF);
    testing::set_data(ws, kPoints);
    add_param(ws, p1.value, 0.5, p1.lower, p1.upper);
    add_param(ws, p2.value, 0.5, p2.lower, p2.upper);
    EXPECT_TRUE(ws.params.marks.mark(1).ok());
    EXPECT_TRUE(ws.params.marks.mark(2).ok());
    model = ResidualModel::make(ws.data.get(), ws.settings.options);
    provider.record = true;
  }
};

TEST(FiniteDifferenceJacobian, SlopesAndOneSidedColumnsAtLimits) {
  for (const JacobianCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench s(c.p1, c.p2);
    ASSERT_TRUE(s.model.has_value());
    TrialEvaluator ev(s.ws, s.provider, *s.model);
    ASSERT_EQ(ev.n(), 2);
    const double x[2] = {c.p1.value, c.p2.value};
    std::vector<double> r0(kPoints), work;
    ASSERT_EQ(ev.residuals(x, r0.data()), TrialEvaluator::Result::kOk);
    Matrix jac;
    const JacobianOutcome out = finite_difference_jacobian(ev, x, r0.data(), c.scheme, jac, work);
    ASSERT_EQ(out.result, TrialEvaluator::Result::kOk);
    EXPECT_EQ(out.kinds[0], c.kind1);
    EXPECT_EQ(out.kinds[1], c.kind2);
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < kPoints; ++k) {
        const double exact = exact_slope(j, x[0], x[1], k + 1.0);
        EXPECT_NEAR(jac.at(k, j), exact, c.rel * std::fabs(exact)) << "row " << j << " point " << k;
      }
    // no evaluation left the box, and the trial point is back at x
    const Limits lim[2] = {c.p1, c.p2};
    for (const ParamView& p : s.provider.seen)
      for (int j = 0; j < 2; ++j) {
        EXPECT_GE(p[j + 1], lim[j].lower);
        EXPECT_LE(p[j + 1], lim[j].upper);
      }
    double back[2];
    ev.get(back);
    EXPECT_EQ(back[0], x[0]);
    EXPECT_EQ(back[1], x[1]);
  }
}

// A parameter whose lower and upper limits coincide cannot move: its column is
// zero and the fit function is never called with it elsewhere.
TEST(FiniteDifferenceJacobian, PinnedParameterHasAZeroColumn) {
  Bench s({2, -kInf, kInf}, {1, 1, 1});
  TrialEvaluator ev(s.ws, s.provider, *s.model);
  const double x[2] = {2, 1};
  std::vector<double> r0(kPoints), work;
  ASSERT_EQ(ev.residuals(x, r0.data()), TrialEvaluator::Result::kOk);
  const int before = s.provider.calls;
  Matrix jac;
  const JacobianOutcome out =
      finite_difference_jacobian(ev, x, r0.data(), Difference::kCentral, jac, work);
  ASSERT_EQ(out.result, TrialEvaluator::Result::kOk);
  EXPECT_EQ(s.provider.calls - before, 2);  // the central column of P1 only
  for (int k = 0; k < kPoints; ++k) EXPECT_EQ(jac.at(k, 1), 0.0);
  EXPECT_EQ(out.steps[1], 0.0);
}

// A fit function that fails during the differences ends them at that row, with
// the trial point put back.
TEST(FiniteDifferenceJacobian, FailingEvaluationNamesItsRow) {
  Bench s({2, -kInf, kInf}, {1, -10, 10});
  s.provider.before = [](Workspace& ws, int call, const ParamView&) {
    if (call < 4) return true;
    ws.fit.abort_flag.store(true);
    return false;
  };
  TrialEvaluator ev(s.ws, s.provider, *s.model);
  const double x[2] = {2, 1};
  std::vector<double> r0(kPoints), work;
  ASSERT_EQ(ev.residuals(x, r0.data()), TrialEvaluator::Result::kOk);
  Matrix jac;
  const JacobianOutcome out =
      finite_difference_jacobian(ev, x, r0.data(), Difference::kCentral, jac, work);
  EXPECT_EQ(out.result, TrialEvaluator::Result::kFailed);
  EXPECT_EQ(out.failed_row, 1);  // calls 2 and 3 formed row 0; call 4 failed in row 1
  double back[2];
  ev.get(back);
  EXPECT_EQ(back[0], 2.0);
  EXPECT_EQ(back[1], 1.0);
}

}  // namespace
}  // namespace qvex
