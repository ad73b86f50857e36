/*
 * Tests a downhill simplex minimiser together with the table of marks that feeds it. Marking a
 * parameter gives it a row with its value and step and points its value_ref at column 0 of that
 * row, where the fit function reads the trial point. With n marks the vertices are columns 1 to n
 * + 1, the last being the start. After a run, copy_back moves a chosen column into the parameters.
 * The tests go from marks to single iterations with exact numbers, then to the ways a run ends and
 * to known minimisation problems.
 */
#include "fit/simplex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "alloc_counter.h"
#include "fit_test_support.h"
#include "workspace/data_file.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

using testing::add_param;
using testing::install;
using testing::line_marks;
using testing::ModelProvider;
using testing::ParamView;
using testing::set_data;

// ---- Marks ----

class Marks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values 10 to 50 and steps 0.5 to 2.5 differ between parameters, so a row that moves with the
    // wrong content shows up.
    for (int i = 1; i <= 5; ++i) add_param(ws, i * 10.0, i * 0.5);
  }
  // Every parameter's value_ref points at its own value or at column 0 of the
  // row its line's mark names; rows 1..n are used once each.
  void expect_consistent() {
    // owner[row] remembers which parameter claimed a row. A second claim fails at once, and the
    // closing loop finds rows nobody claimed, so marks and rows must pair one to one without gaps.
    std::vector<int> owner(SimplexTable::kRows, 0);
    const std::vector<int> marks = line_marks(ws);
    for (int p = 1; p <= ws.params.nparams; ++p) {
      SCOPED_TRACE(p);
      const int row = marks[p - 1];
      EXPECT_EQ(ws.params.marks.row_of(p), row);
      if (row == 0) {
        EXPECT_EQ(ws.params.marks.value_ref[p], &ws.params.value[p]);
        continue;
      }
      // A fatal check, because the row is about to index the table. It leaves this helper, not the
      // test that called it.
      ASSERT_LE(row, ws.params.marks.marked_count);
      EXPECT_EQ(ws.params.marks.value_ref[p], &ws.params.marks.simplex->cell[row][0]);
      EXPECT_EQ(owner[row], 0);
      owner[row] = p;
      // each row carries its parameter's start value and step along
      EXPECT_EQ(ws.params.marks.simplex->cell[row][0], ws.params.value[p]);
      EXPECT_EQ(ws.params.marks.simplex->step[row], ws.params.increment[p]);
    }
    for (int r = 1; r <= ws.params.marks.marked_count; ++r) EXPECT_NE(owner[r], 0) << "row " << r;
  }
  Workspace ws;
};

// Each expected list gives the rows of parameters 1 to 5, with 0 for unmarked. Rows follow the
// order of marking: when parameter 4 gives up row 2, parameters 1 and 5 move from rows 3 and 4 to
// 2 and 3. Their value_ref must move along, or the fit function would read another parameter's
// coordinate.
TEST_F(Marks, MarkUnmarkAndCloseTheGap) {
  const struct {
    const char* op;
    int p;
    std::vector<int> marks;
  } steps[] = {
      {"mark", 2, {0, 1, 0, 0, 0}},
      {"mark", 4, {0, 1, 0, 2, 0}},
      {"mark", 1, {3, 1, 0, 2, 0}},
      {"mark", 5, {3, 1, 0, 2, 4}},
      {"unmark", 4, {2, 1, 0, 0, 3}},  // rows 3 and 4 move up
      {"mark again toggles", 2, {1, 0, 0, 0, 2}},
      {"unmark an unmarked one", 3, {1, 0, 0, 0, 2}},
      {"mark", 3, {1, 0, 3, 0, 2}},
      {"unmark the last row", 3, {1, 0, 0, 0, 2}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.p));
    // The prefix of the text picks the call, so "mark again toggles" goes through toggle, which
    // removes a mark that is already there.
    if (std::string(s.op).rfind("unmark", 0) == 0)
      ws.params.marks.unmark(s.p);
    else
      ASSERT_TRUE(ws.params.marks.toggle(s.p).ok());
    EXPECT_EQ(line_marks(ws), s.marks);
    int n = 0;
    for (int m : s.marks) n += m != 0;
    EXPECT_EQ(ws.params.marks.marked_count, n);
    expect_consistent();
  }
  ws.params.marks.unmark_all();
  EXPECT_EQ(line_marks(ws), (std::vector<int>{0, 0, 0, 0, 0}));
  expect_consistent();
}

TEST_F(Marks, NoSuchParameterMessage) {
  // Parameters count from 1, so 0 and 6 lie just outside the five that exist.
  for (int p : {0, -1, 6, 101}) {
    SCOPED_TRACE(p);
    Status s = ws.params.marks.toggle(p);
    EXPECT_EQ(s.message, "no such parameter");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(ws.params.marks.marked_count, 0);
  }
}

// A refused mark must leave no trace: value_ref still points at the parameter's own value and its
// list line keeps mark 0. Unmarking parameter 1 moves the other 98 up by one row, so row 99 is the
// one free for parameter 100.
TEST(MarksLimit, HundredthMarkIsRefused) {
  Workspace ws;
  for (int i = 1; i <= MAX_PARAMS; ++i) add_param(ws, i, 1);
  for (int i = 1; i <= 99; ++i) ASSERT_TRUE(ws.params.marks.toggle(i).ok()) << i;
  Status s = ws.params.marks.toggle(100);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.message, "at most 99 parameters can be marked");
  EXPECT_EQ(ws.params.marks.marked_count, 99);
  EXPECT_EQ(ws.params.marks.value_ref[100], &ws.params.value[100]);
  EXPECT_EQ(ws.params.param_list.last()->mark, 0);
  // unmarking one makes room again
  ws.params.marks.unmark(1);
  EXPECT_TRUE(ws.params.marks.toggle(100).ok());
  EXPECT_EQ(ws.params.marks.row_of(100), 99);
}

TEST_F(Marks, CopyBackWritesOnlyMarkedParameters) {
  ASSERT_TRUE(ws.params.marks.toggle(4).ok());
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ws.params.marks.simplex->cell[1][3] = -4;  // row 1 = parameter 4
  ws.params.marks.simplex->cell[2][3] = -2;
  ws.params.marks.simplex->value[3] = 0.125;
  // The argument picks a column, that is a vertex. The cell of each marked row goes to the
  // parameter that owns the row, and the column's objective value is returned.
  EXPECT_EQ(ws.params.marks.copy_back(3), 0.125);
  EXPECT_EQ(ws.params.value[4], -4);
  EXPECT_EQ(ws.params.value[2], -2);
  EXPECT_EQ(ws.params.value[1], 10);
  EXPECT_EQ(ws.params.value[3], 30);
  // The number one past the last column yields DBL_MAX, the same value as a point that could not
  // be evaluated.
  EXPECT_EQ(ws.params.marks.copy_back(SimplexTable::kCols), DBL_MAX);
}

// ---- Single steps, traced by hand ----

// One point with y = 0 and the absolute difference: the objective is |g|.
struct ScalarProblem {
  // An exact zero of g comes back as the objective's floor 1e-307, not as 0. Functions that add 1
  // or 2 to their squares stay clear of that floor, and their minimum value is known.
  explicit ScalarProblem(std::function<double(const ParamView&)> g)
      : provider([g](const ParamView& p, const DataSet&, double* fit) { fit[0] = g(p); }) {
    set_data(ws, 1);
    install(ws, provider, OBJ_SUM_ABS_DIFF);
    // Recording keeps the evaluated points in provider.seen in call order. A point outside its
    // limits leaves no entry, since the fit function is not called for it.
    provider.record = true;
  }
  void mark_all() {
    // Marking in list order gives parameter i row i, so the parameters must have been added before
    // this is called.
    for (int i = 1; i <= ws.params.nparams; ++i) ASSERT_TRUE(ws.params.marks.toggle(i).ok());
  }
  std::vector<double> seen(int param) const {
    std::vector<double> out;
    for (const ParamView& p : provider.seen) out.push_back(p[param]);
    return out;
  }
  SimplexResult run(int32_t limit = 100000, double tolerance = 1e-6,
                    IterationObserver* observer = nullptr) {
    return minimise(ws, provider, ws.current_objective(), limit, tolerance, observer);
  }
  Workspace ws;
  ModelProvider provider;
};

double sq(double v) {
  return v * v;
}

// cell[1][k] is the single coordinate of vertex k. With centroid c and worst vertex w, the
// reflected point is 2c - w, the expanded one 3c - 2w and the contracted one (c + w) / 2. So c = 1
// and w = 0 give 2 and 3 for the first two, while c = 3 and w = 1 give 5 for the reflected and 2
// for the contracted point.
TEST(SimplexSteps, OneParameterTrace) {
  // (x - 3)^2 from 0 with step 1: vertices 1 (value 4) and 0 (value 9).
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3); });
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  // The worst vertex is the start, column 2, with (0 - 3)^2 = 9; column 1 gives (1 - 3)^2 = 4.
  EXPECT_EQ(s.hi(), 2);
  EXPECT_EQ(s.lo(), 1);
  // centroid 1, reflected 2 (value 1) beats the best: expanded 3 (value 0) is taken
  s.iterate();
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][2], 3.0);
  EXPECT_EQ(s.value(2), 1e-307);
  EXPECT_EQ(s.lo(), 2);
  // centroid 3, reflected 5 (value 4) only equals the worst: contracted 2 (value 1)
  s.iterate();
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][1], 2.0);
  // centroid 3, reflected 4 (value 1) equals the worst: contracted 2.5 (value 0.25)
  s.iterate();
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][1], 2.5);
  EXPECT_EQ(s.iterations(), 3);
  // Eight calls: one for each of the two vertices and two for each of the three iterations. Values
  // already known are not computed again.
  EXPECT_EQ(pb.seen(1), (std::vector<double>{1, 0, 2, 3, 5, 2, 4, 2.5}));
  // finish puts the best vertex and its value into column 0, where value_ref points, so a reader
  // sees 3 and not the last trial point 2.5.
  s.finish();
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][0], 3.0);
  EXPECT_EQ(pb.ws.params.marks.simplex->value[0], 1e-307);
}

// toggle copies value and step into the table, so the start is fixed at the moment of marking.
// Vertices are numbered by row, not by parameter: parameter 2 was marked first and is the first to
// move, from 2 to 2.25.
TEST(SimplexSteps, StartIsTheValueAtMarkingInListOrder) {
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3) + sq(p[2] - 4) + 1; });
  add_param(pb.ws, 1, 0.5);
  add_param(pb.ws, 2, 0.25);
  ASSERT_TRUE(pb.ws.params.marks.toggle(2).ok());  // row 1
  ASSERT_TRUE(pb.ws.params.marks.toggle(1).ok());  // row 2
  pb.ws.params.value[1] = 100;                     // a later change does not move the start
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  // vertex 1 moves row 1 (parameter 2) by its step, vertex 2 row 2 (parameter 1),
  // vertex 3 is the start itself
  EXPECT_EQ(pb.seen(1), (std::vector<double>{1, 1.5, 1}));
  EXPECT_EQ(pb.seen(2), (std::vector<double>{2.25, 2, 2}));
}

TEST(SimplexSteps, MoreMarksThanRowsRunNothing) {
  ScalarProblem pb([](const ParamView&) { return 1.0; });
  add_param(pb.ws, 1, 1);
  // Parameters take rows from 1 on, so at most kRows - 1 of them fit. A count of kRows must be
  // turned away before it indexes the table; the run then reports the same end as one without
  // marks.
  pb.ws.params.marks.marked_count = SimplexTable::kRows;  // a broken count
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  EXPECT_FALSE(s.runnable());
  EXPECT_EQ(pb.run().end, SimplexEnd::kNothingMarked);
  EXPECT_EQ(pb.provider.calls, 0);
}

// Expansion needs a strict improvement on the best value. The reflected point 2 * 2 - 0 = 4 only
// equals it, so it replaces the worst vertex after a single evaluation.
TEST(SimplexSteps, ReflectedEqualToBestIsNoImprovement) {
  // (x - 3)^2 from 0 with step 2: vertices 2 (value 1) and 0 (value 9); the
  // reflected point 4 has value 1 too, so it is accepted without expansion.
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3); });
  add_param(pb.ws, 0, 2);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  s.iterate();
  EXPECT_EQ(pb.seen(1), (std::vector<double>{2, 0, 4}));
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][1], 2.0);
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][2], 4.0);
  EXPECT_EQ(s.lo(), 1);  // the tie keeps the lower column
}

// The reflected value 0.25 beats the best so far, (1 - 2.5)^2 = 2.25, so expansion is tried; on a
// tie between the two trial points the one further out is kept.
TEST(SimplexSteps, ExpandedEqualToReflectedIsTaken) {
  // (x - 2.5)^2 from 0 with step 1: reflected 2 and expanded 3 both have value 0.25.
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 2.5); });
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  s.iterate();
  EXPECT_EQ(pb.seen(1), (std::vector<double>{1, 0, 2, 3}));
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][2], 3.0);
  EXPECT_EQ(s.value(2), 0.25);
}

// The centroid of the two better vertices is (0, 0.5). Reflecting (1, 0) gives (-1, 1) and
// contracting gives (0.5, 0.25); both are worth 100, more than the worst value 3. Vertices 1 and 3
// then move halfway to (0, 1), to (0.5, 0.5) and (0, 0.5). The best vertex is not evaluated again,
// which makes seven calls.
TEST(SimplexSteps, ShrinkMovesEveryOtherVertexHalfwayAndEvaluatesInOrder) {
  // Values 3, 1, 2 at the start vertices (1,0), (0,1), (0,0); 100 elsewhere, so
  // reflection and contraction fail and the simplex shrinks towards (0,1).
  ScalarProblem pb([](const ParamView& p) {
    if (p[1] == 1 && p[2] == 0) return 3.0;
    if (p[1] == 0 && p[2] == 1) return 1.0;
    if (p[1] == 0 && p[2] == 0) return 2.0;
    return 100.0;
  });
  add_param(pb.ws, 0, 1);
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.hi(), 1);
  EXPECT_EQ(s.lo(), 2);
  s.iterate();
  const std::vector<double> x = pb.seen(1), y = pb.seen(2);
  const std::vector<double> want_x = {1, 0, 0, -1, 0.5, 0.5, 0};
  const std::vector<double> want_y = {0, 1, 0, 1, 0.25, 0.5, 0.5};
  EXPECT_EQ(x, want_x);
  EXPECT_EQ(y, want_y);
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[1][2], 0.0);  // the best vertex stays
  EXPECT_EQ(pb.ws.params.marks.simplex->cell[2][2], 1.0);
  EXPECT_EQ(s.lo(), 2);
}

// A step of 0 makes vertex 2 coincide with the start, vertex 3. New points are combinations of the
// vertices, so the second coordinate stays 7 and the run can reach no more than the lowest point
// of that line: p1 = 1, with value 0 + 81 + 1 = 82.
TEST(SimplexSteps, ZeroStepGivesAVertexAtTheStart) {
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 1) + sq(p[2] + 2) + 1; });
  add_param(pb.ws, 5, 1);
  add_param(pb.ws, 7, 0);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  const SimplexTable& t = *pb.ws.params.marks.simplex;
  EXPECT_EQ(t.cell[1][1], 6);
  EXPECT_EQ(t.cell[2][1], 7);
  for (int k : {2, 3}) {
    EXPECT_EQ(t.cell[1][k], 5);
    EXPECT_EQ(t.cell[2][k], 7);
  }
  // the run proceeds (the degenerate simplex never leaves the line p2 = 7)
  s.iterate();
  EXPECT_EQ(s.iterations(), 1);
  SimplexResult r = pb.run(100000, 1e-12);
  EXPECT_EQ(r.end, SimplexEnd::kConverged);
  pb.ws.params.marks.copy_back(r.best);
  EXPECT_NEAR(pb.ws.params.value[1], 1, 1e-3);
  EXPECT_EQ(pb.ws.params.value[2], 7);
}

// ---- Whole runs: how they end ----

TEST(SimplexRuns, EqualValuesEndAfterOneIteration) {
  ScalarProblem pb([](const ParamView&) { return 5.0; });
  add_param(pb.ws, 1, 1);
  add_param(pb.ws, 2, 1);
  pb.mark_all();
  Simplex s(pb.ws, pb.provider, pb.ws.current_objective());
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.hi(), 1) << "ties keep the lower column";
  EXPECT_EQ(s.lo(), 1);
  EXPECT_TRUE(s.converged(1e-300));
  SimplexResult r = pb.run();
  EXPECT_EQ(r.end, SimplexEnd::kConverged);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_EQ(r.best, 1);
  EXPECT_EQ(r.best_value, 5.0);
}

// The objective is the fit value itself, so a test can give any value, also negative.
double raw_fit(const DataSet& d, const FitOptions&) {
  return d.column(d.fit_col())[0];
}

// The measure is (worst - best) / worst, and it must fall below the tolerance. In the last case
// the floor 1e-307 is the divisor, so two perfect vertices give 0 and not 0 / 0. A negative worst
// value makes the quotient negative, which passes a positive tolerance however far apart the
// vertices are.
TEST(SimplexRuns, SpreadIsSignedAndRelativeToTheWorst) {
  const struct {
    double worst, best, tolerance;
    bool converged;
  } cases[] = {
      {2, 1, 0.6, true},     // (2 - 1) / 2 = 0.5
      {2, 1, 0.5, false},    // strict <
      {-1, -2, 1e-6, true},  // (-1 - -2) / -1 = -1: the sign is kept
      {1e-307, 1e-307, 1e-300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worst);
    // vertex 1 (x = 1) has the worst value, vertex 2 (x = 0) the best
    ScalarProblem pb([c](const ParamView& p) { return p[1] == 1 ? c.worst : c.best; });
    add_param(pb.ws, 0, 1);
    pb.mark_all();
    // raw_fit takes the place of the installed objective, because an absolute difference could not
    // yield the values -1 and -2.
    Simplex s(pb.ws, pb.provider, &raw_fit);
    ASSERT_TRUE(s.start());
    EXPECT_EQ(s.value(s.hi()), c.worst);
    EXPECT_EQ(s.value(s.lo()), c.best);
    EXPECT_EQ(s.converged(c.tolerance), c.converged);
  }
}

TEST(SimplexRuns, IterationLimitOne) {
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 100) + 1; });
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  SimplexResult r = pb.run(1);
  EXPECT_EQ(r.end, SimplexEnd::kIterationLimit);
  EXPECT_EQ(r.iterations, 1);
}

TEST(SimplexRuns, NothingMarkedRunsNothing) {
  ScalarProblem pb([](const ParamView&) { return 1.0; });
  add_param(pb.ws, 0, 1);
  SimplexResult r = pb.run();
  EXPECT_EQ(r.end, SimplexEnd::kNothingMarked);
  EXPECT_EQ(pb.provider.calls, 0);
}

// Limits apply to unmarked parameters too, though no step can move them back inside. Each point
// gets DBL_MAX without a call of the fit function, the vertices tie, and the spread of 0 ends the
// run after one iteration. NaN is the easily missed case, since it is neither below the lower nor
// above the upper limit.
TEST(SimplexRuns, InfeasibleUnmarkedParameterBlocksEveryPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double value, lower, upper;
  } cases[] = {
      {"above its upper limit", 5, 0, 1},
      {"below its lower limit", -1, 0, 1},
      {"not a number", nan, kDefaultLowerLimit, kDefaultUpperLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3) + 1; });
    add_param(pb.ws, 0, 1);
    add_param(pb.ws, c.value, 1, c.lower, c.upper);
    ASSERT_TRUE(pb.ws.params.marks.toggle(1).ok());
    SimplexResult r = pb.run();
    EXPECT_EQ(pb.provider.calls, 0);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.end, SimplexEnd::kConverged);
    EXPECT_EQ(r.best, 1);
    EXPECT_EQ(r.best_value, DBL_MAX);
    // One mark makes vertices 1 and 2; column 0 and the two columns after the vertices must hold
    // DBL_MAX as well.
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(pb.ws.params.marks.simplex->value[k], DBL_MAX) << k;
  }
}

// The steps put vertex 1 at (2, 0) and vertex 2 at (0, 0.5), each on an upper limit. The run must
// settle in the corner (2, -3), the point of the box nearest to the minimum, where the value is 9
// + 4 + 1 = 14.
TEST(SimplexRuns, PointsOutsideTheLimitsNeverReachTheFitFunction) {
  // The minimum (5, -5) lies outside the box [-1, 2] x [-3, 0.5]; limits are inclusive.
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 5) + sq(p[2] + 5) + 1; });
  add_param(pb.ws, 0, 2, -1, 2);
  add_param(pb.ws, 0, 0.5, -3, 0.5);
  pb.mark_all();
  SimplexResult r = pb.run();
  ASSERT_FALSE(pb.provider.seen.empty());
  EXPECT_EQ(pb.seen(1)[0], 2.0) << "a vertex on the limit is evaluated";
  EXPECT_EQ(pb.seen(2)[1], 0.5);
  for (const ParamView& p : pb.provider.seen) {
    EXPECT_TRUE(p[1] >= -1 && p[1] <= 2) << p[1];
    EXPECT_TRUE(p[2] >= -3 && p[2] <= 0.5) << p[2];
  }
  pb.ws.params.marks.copy_back(r.best);
  EXPECT_NEAR(pb.ws.params.value[1], 2, 1e-3);
  EXPECT_NEAR(pb.ws.params.value[2], -3, 1e-3);
}

// The vertices start at 5 and 3.5, so the NaN is there from the first comparison. Counted as the
// worst value, it marks the vertex to be replaced; its reflection in 3.5 is x = 2, where the
// function is finite again.
TEST(SimplexRuns, NonFiniteObjectiveCountsAsTheWorstValue) {
  // Vertex 1 (x = 5) gives NaN; left in the table it would defeat the extremes
  // and the spread test, and the run would go on to its limit.
  ScalarProblem pb([](const ParamView& p) {
    return p[1] > 4 ? std::numeric_limits<double>::quiet_NaN() : sq(p[1] - 3) + 1;
  });
  add_param(pb.ws, 3.5, 1.5);
  pb.mark_all();
  SimplexResult r = pb.run(10000, 1e-9);
  EXPECT_EQ(r.end, SimplexEnd::kConverged);
  EXPECT_TRUE(std::isfinite(r.best_value));
  pb.ws.params.marks.copy_back(r.best);
  EXPECT_NEAR(pb.ws.params.value[1], 3, 1e-3);
}

// Records what each iteration reports.
struct SummaryLog : IterationObserver {
  void after_iteration(const IterationSummary& s) override { log.push_back(s); }
  std::vector<IterationSummary> log;
};

// Counts what the starting vertices gave and refuses the start, or lets it run.
struct StartJudge : IterationObserver {
  // The return value decides whether iterations follow. accept starts as false, so a judge refuses
  // the start unless told otherwise.
  bool after_start(const StartSummary& s) override {
    seen = s;
    ++calls;
    return accept;
  }
  void after_iteration(const IterationSummary&) override { ++iterations; }
  StartSummary seen;
  bool accept = false;
  int calls = 0, iterations = 0;
};

// Two marks make three vertices. With an upper limit of 0.5 and start 0, only vertex 1 at p1 = 1
// falls outside, which leaves 2 feasible; from start 1 all three do. finite counts the feasible
// vertices with a finite objective, so a function that returns NaN gives 3 feasible and 0 finite.
TEST(SimplexRuns, TheObserverJudgesTheStartingVertices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double start, step, upper;
    bool nan_objective;
    int feasible, finite;
  } cases[] = {
      {"all inside", 0, 1, kDefaultUpperLimit, false, 3, 3},
      {"one vertex above the limit", 0, 1, 0.5, false, 2, 2},
      {"every vertex above the limit", 1, 1, 0.5, false, 0, 0},
      {"no finite objective", 0, 1, kDefaultUpperLimit, true, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool nan_objective = c.nan_objective;
    ScalarProblem pb([nan_objective, nan](const ParamView& p) {
      return nan_objective ? nan : sq(p[1] - 3) + sq(p[2] - 1) + 2;
    });
    add_param(pb.ws, c.start, c.step, kDefaultLowerLimit, c.upper);
    add_param(pb.ws, 0, 1);
    pb.mark_all();
    StartJudge judge;
    SimplexResult r = pb.run(100000, 1e-6, &judge);
    EXPECT_EQ(judge.calls, 1);
    EXPECT_EQ(judge.seen.vertices, 3);
    EXPECT_EQ(judge.seen.feasible, c.feasible);
    EXPECT_EQ(judge.seen.finite, c.finite);
    EXPECT_EQ(r.end, SimplexEnd::kStartRefused);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(judge.iterations, 0);
    // An infeasible vertex costs no call, and a refused start costs none beyond its vertices.
    EXPECT_EQ(pb.provider.calls, c.feasible) << "only the starting vertices were evaluated";
  }
  // accepted, the run goes on as without the judge
  ScalarProblem judged([](const ParamView& p) { return sq(p[1] - 3) + 1; });
  ScalarProblem plain([](const ParamView& p) { return sq(p[1] - 3) + 1; });
  // The two problems differ in the observer alone, so equal iteration counts, values and visited
  // points show that an accepting judge does not alter the path.
  for (ScalarProblem* pb : {&judged, &plain}) {
    add_param(pb->ws, 0, 1);
    pb->mark_all();
  }
  StartJudge accept;
  accept.accept = true;
  const SimplexResult a = judged.run(100000, 1e-9, &accept);
  const SimplexResult b = plain.run(100000, 1e-9);
  EXPECT_EQ(a.end, SimplexEnd::kConverged);
  EXPECT_EQ(a.iterations, b.iterations);
  EXPECT_EQ(a.best_value, b.best_value);
  EXPECT_EQ(judged.seen(1), plain.seen(1));
}

// The report follows every iteration, the last included, so the log is as long as r.iterations and
// its final entry agrees with the result. The best value cannot rise, because a step replaces the
// worst vertex or shrinks the others towards the best, which itself stays.
TEST(SimplexRuns, ObserverSeesEveryIterationInOrder) {
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3) + sq(p[2] - 1) + 2; });
  add_param(pb.ws, 0, 1);
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  SummaryLog obs;
  SimplexResult r = pb.run(100000, 1e-8, &obs);
  ASSERT_EQ(static_cast<int>(obs.log.size()), r.iterations);
  for (size_t i = 0; i < obs.log.size(); ++i) {
    const IterationSummary& s = obs.log[i];
    EXPECT_EQ(s.iterations, static_cast<int32_t>(i + 1));
    EXPECT_LE(s.best, s.worst);
    if (i > 0) {
      EXPECT_LE(s.best, obs.log[i - 1].best) << "the best never gets worse";
    }
  }
  EXPECT_EQ(obs.log.back().best, r.best_value);
  EXPECT_EQ(obs.log.back().lo, r.best);
}

// The fit function fails the way a provider does: it sets the abort flag and
// leaves the fit column as it was, here all zeros, a "perfect" curve.
void fail_at(ModelProvider& provider, int call) {
  provider.before = [call](Workspace& ws, int n, const ParamView&) {
    if (n != call) return true;
    DataSet& d = *ws.data;
    std::fill_n(d.column(d.fit_col()), d.npoints, 0.0);
    ws.fit.abort_flag.store(true);
    return false;
  };
}

// Vertex 1 is (1, 0) and vertex 3 the start (0, 0). If call 2 fails, vertex 1 is the best one
// known. If call 1 fails, nothing is known and the start is returned, so copy_back leaves the
// parameters where they began.
TEST(SimplexRuns, FailureDuringTheFirstVerticesStopsAtOnce) {
  const struct {
    int failing_call;
    int best;  // vertex 1 was evaluated; with none evaluated the start (vertex 3) is kept
  } cases[] = {{2, 1}, {1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_call);
    ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3) + sq(p[2] - 1) + 2; });
    add_param(pb.ws, 0, 1);
    add_param(pb.ws, 0, 1);
    pb.mark_all();
    // 0.5 is lower than any value the function can take, so a column that kept it from an earlier
    // run would be chosen as the best.
    std::fill_n(pb.ws.params.marks.simplex->value, SimplexTable::kCols,
                0.5);  // an earlier run's values
    fail_at(pb.provider, c.failing_call);
    SimplexResult r = pb.run();
    EXPECT_EQ(r.end, SimplexEnd::kAbortedAtStart);
    EXPECT_EQ(pb.provider.calls, c.failing_call);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.best, c.best);
    pb.ws.params.marks.copy_back(r.best);
    EXPECT_EQ(pb.ws.params.value[1], c.best == 1 ? 1.0 : 0.0);
    EXPECT_EQ(pb.ws.params.value[2], 0.0);
  }
}

struct IterationCounter : IterationObserver {
  void after_iteration(const IterationSummary& s) override { done = s.iterations; }
  int32_t done = 0;
};

TEST(SimplexRuns, FailureDuringAnIterationEndsItThereAndIsNeverTheResult) {
  ScalarProblem pb([](const ParamView& p) { return sq(p[1] - 3) + sq(p[2] - 1) + 2; });
  add_param(pb.ws, 0, 1);
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  IterationCounter counter;
  int32_t iterations_at_failure = -1;
  // counter.done holds the iterations completed when call 20 arrives. The one in progress counts
  // as well when the run ends there, hence the + 1 in the check below.
  pb.provider.before = [&](Workspace& ws, int n, const ParamView&) {
    if (n != 20) return true;
    iterations_at_failure = counter.done;
    std::fill_n(ws.data->column(ws.data->fit_col()), ws.data->npoints, 0.0);
    ws.fit.abort_flag.store(true);
    return false;
  };
  SimplexResult r = pb.run(100000, 1e-12, &counter);
  EXPECT_EQ(r.end, SimplexEnd::kAborted);
  EXPECT_EQ(r.iterations, iterations_at_failure + 1);
  EXPECT_GE(r.best_value, 2.0) << "the failed point's column must not count as a fit";
  // The shown column keeps the curve of the best vertex, at least 2 here, while the failed call
  // has left zeros in the fit column.
  EXPECT_NE(pb.ws.data->column(pb.ws.data->shown_fit_col())[0], 0.0);
  EXPECT_EQ(pb.provider.calls, 20) << "no more calls once aborted";
}

// Two columns serve two purposes: the fit column belongs to the point tried last, the shown column
// to the best vertex, and a run stopped after 15 iterations need not have tried the best point
// last. Exact comparison works because g is applied again to the same coordinates.
TEST(SimplexRuns, ShownFitIsTheBestCurveAndTrialPointTheBestVertex) {
  const auto g = [](const ParamView& p) { return sq(p[1] - 3) + sq(p[2] - 1) + 2; };
  ScalarProblem pb(g);
  add_param(pb.ws, 0, 1);
  add_param(pb.ws, 0, 1);
  pb.mark_all();
  SimplexResult r = pb.run(15);
  const DataSet& d = *pb.ws.data;
  const SimplexTable& t = *pb.ws.params.marks.simplex;
  ParamView best{};
  best[1] = t.cell[1][r.best];
  best[2] = t.cell[2][r.best];
  EXPECT_EQ(d.column(d.shown_fit_col())[0], g(best));
  EXPECT_EQ(t.cell[1][0], best[1]);
  EXPECT_EQ(t.cell[2][0], best[2]);
  EXPECT_EQ(r.best_value, g(best));
  // the fit column keeps the last trial point's curve
  const ParamView& last = pb.provider.seen.back();
  EXPECT_EQ(d.column(d.fit_col())[0], g(last));
}

// The provider is built directly and not through ScalarProblem, whose recording of the points
// would itself allocate. Sixteen points and sixteen parameters give the minimiser a table of some
// size to work on.
TEST(SimplexRuns, RunAllocatesNothing) {
  Workspace ws;
  set_data(ws, 16);
  ModelProvider provider([](const ParamView& p, const DataSet& d, double* fit) {
    for (int i = 0; i < d.npoints; ++i) fit[i] = p[i + 1] - i;  // minimum at p[i+1] = i
  });
  install(ws, provider, OBJ_SUM_SQUARE_DIFF);
  for (int i = 1; i <= 16; ++i) add_param(ws, 0.5, 1);
  for (int i = 1; i <= 16; ++i) ASSERT_TRUE(ws.params.marks.toggle(i).ok());
  compute_masks(ws);
  IterationCounter counter;  // the observer is called too
  testing::start_counting_allocations();
  // One deliberate allocation proves that the counter is at work; a dead counter would report 0
  // for the run as well.
  auto probe = std::make_unique<double>(1.0);
  ASSERT_EQ(testing::stop_counting_allocations(), 1) << "the counter counts";
  testing::start_counting_allocations();
  SimplexResult r = minimise(ws, provider, ws.current_objective(), 2000, 1e-8, &counter);
  EXPECT_EQ(testing::stop_counting_allocations(), 0);
  // Makes sure that the count of 0 covers the iteration loop many times over and not just the
  // starting vertices.
  EXPECT_GT(r.iterations, 100);
}

// ---- Test functions from fixed starts ----

struct LeastSquares {
  // The model writes its residuals into the fit column, and as y is 0 the objective is their mean
  // square. start and minimum count from 0, the model's p from 1. The Rosenbrock start, for
  // example, gives the residuals -4.4 and 2.2, so (19.36 + 4.84) / 2 = 12.1.
  const char* name;
  int residuals;
  std::vector<double> start;
  std::vector<double> minimum;
  void (*model)(const ParamView& p, double* f);
  double tolerance;  // how close every coordinate must end up
};

const LeastSquares kProblems[] = {
    {"Rosenbrock",
     2,
     {-1.2, 1},
     {1, 1},
     [](const ParamView& p, double* f) {
       f[0] = 10 * (p[2] - p[1] * p[1]);
       f[1] = 1 - p[1];
     },
     1e-8},
    {"Wood",
     6,
     {-3, -1, -3, -1},
     {1, 1, 1, 1},
     [](const ParamView& p, double* f) {
       f[0] = 10 * (p[2] - p[1] * p[1]);
       f[1] = 1 - p[1];
       f[2] = std::sqrt(90.0) * (p[4] - p[3] * p[3]);
       f[3] = 1 - p[3];
       // The last two residuals couple p[2] with p[4]; without them the problem would fall apart
       // into two separate valleys. Both are 0 at all ones, as are the four before.
       f[4] = std::sqrt(10.0) * (p[2] + p[4] - 2);
       f[5] = (p[2] - p[4]) / std::sqrt(10.0);
     },
     1e-8},
    {"Powell singular",
     4,
     {3, -1, 0, 1},
     {0, 0, 0, 0},
     [](const ParamView& p, double* f) {
       f[0] = p[1] + 10 * p[2];
       f[1] = std::sqrt(5.0) * (p[3] - p[4]);
       // This residual and the next are squares already, so they enter the objective as fourth
       // powers: a difference of 1e-5 here adds just 1e-20 / 4 to the mean. A tiny objective
       // therefore says little about the coordinates, which are checked on their own.
       f[2] = (p[2] - 2 * p[3]) * (p[2] - 2 * p[3]);
       f[3] = std::sqrt(10.0) * (p[1] - p[4]) * (p[1] - p[4]);
     },
     1e-8},
};

TEST(SimplexProblems, ReachTheMinimumFromTheStandardStart) {
  for (const LeastSquares& pr : kProblems) {
    SCOPED_TRACE(pr.name);
    Workspace ws;
    set_data(ws, pr.residuals);  // y = 0: the objective is the mean square residual
    ModelProvider provider(
        [&pr](const ParamView& p, const DataSet&, double* fit) { pr.model(p, fit); });
    install(ws, provider, OBJ_SUM_SQUARE_DIFF);
    for (double v : pr.start) add_param(ws, v, 1.0);
    for (size_t i = 1; i <= pr.start.size(); ++i)
      ASSERT_TRUE(ws.params.marks.toggle(static_cast<int>(i)).ok());
    compute_masks(ws);
    SimplexResult r = minimise(ws, provider, ws.current_objective(), 100000, 1e-10, nullptr);
    EXPECT_EQ(r.end, SimplexEnd::kConverged);
    // The spread is taken relative to the worst value, so values falling towards 0 do not end the
    // run early as an absolute difference would; it goes on until the vertices agree in
    // proportion.
    EXPECT_LT(r.best_value, 1e-20);
    ws.params.marks.copy_back(r.best);
    for (size_t i = 0; i < pr.minimum.size(); ++i)
      EXPECT_NEAR(ws.params.value[i + 1], pr.minimum[i], pr.tolerance) << "parameter " << i + 1;
  }
}

// Correct digits of a value against a certified one (log relative error).
double lre(double value, double certified) {
  const double rel = std::fabs(value - certified) / std::fabs(certified);
  return rel == 0 ? 15.0 : -std::log10(rel);
}

TEST(SimplexProblems, NistMisra1a) {
  // y = b1 (1 - exp(-b2 x)), certified b1, b2 and residual sum of squares.
  const double b1 = 2.3894212918E+02, b2 = 5.5015643181E-04, rss = 1.2455138894E-01;
  const struct {
    const char* name;
    double b1, b2;
  } starts[] = {{"start 1", 500, 1e-4}, {"start 2", 250, 5e-4}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    Workspace ws;
    Status st;
    ws.data = read_data_file(QVEX_TEST_DATA "/fit/misra1a.dat", st);
    ASSERT_TRUE(st.ok()) << st.message;
    ASSERT_EQ(ws.data->npoints, 14);
    ModelProvider provider([](const ParamView& p, const DataSet& d, double* fit) {
      const double* x = d.column(0);
      for (int i = 0; i < d.npoints; ++i) fit[i] = p[1] * (1 - std::exp(-p[2] * x[i]));
    });
    install(ws, provider, OBJ_SUM_SQUARE_DIFF);
    // increments as a state file without them gives: a third of the value
    add_param(ws, s.b1, s.b1 / 3.0);
    // At start 1 the two parameters differ by a factor of 5 million, 500 against 1e-4, so each
    // needs a step of its own scale; a common step would make the simplex useless in one
    // direction.
    add_param(ws, s.b2, s.b2 / 3.0);
    ASSERT_TRUE(ws.params.marks.toggle(1).ok());
    ASSERT_TRUE(ws.params.marks.toggle(2).ok());
    compute_masks(ws);
    SimplexResult r = minimise(ws, provider, ws.current_objective(), 100000, 1e-10, nullptr);
    EXPECT_EQ(r.end, SimplexEnd::kConverged);
    ws.params.marks.copy_back(r.best);
    // Near the minimum a small error in the parameters enters the sum of squares quadratically, so
    // the sum can be held to 9 digits where the parameters are held to 6.
    EXPECT_GE(lre(ws.params.value[1], b1), 6.0) << ws.params.value[1];
    EXPECT_GE(lre(ws.params.value[2], b2), 6.0) << ws.params.value[2];
    // the objective is the mean over the 14 points
    EXPECT_GE(lre(r.best_value * 14, rss), 9.0) << r.best_value * 14;
  }
}

}  // namespace
}  // namespace qvex
