/*
 * Checks the objective functions of a fit on small sets of points whose results can be worked out
 * on paper. load_points writes fit, data, deviation and mask straight into a workspace's columns,
 * so an entry of kObjectives can be applied without running a model. The table of cases pins down
 * the term of a point, the points that are skipped and the division by the number left. Other
 * tests keep apart the results for no data (0) and for no usable point or a perfect fit (1e-307),
 * and follow a deviation column from its file number to its place in the matrix.
 */
#include "fit/objectives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "fit_test_support.h"

namespace qvex {
namespace {

using testing::ModelProvider;
using testing::ParamView;
using testing::set_data;

constexpr double kE = 2.718281828459045;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One point: the fit and data values, its mask and its standard deviation (column 2).
struct Pt {
  // mask and d have defaults, so {2, 1} is a used point with deviation 1. A deviation is the
  // fourth value, so giving one means writing the mask too.
  double fit, y, mask = 0.0, d = 1.0;
};

void load_points(Workspace& ws, const std::vector<Pt>& pts) {
  // The last argument asks for one additional column; it becomes column 2 and takes the
  // deviations, which makes six columns in all.
  set_data(ws, static_cast<int>(pts.size()), 1);
  DataSet& d = *ws.data;
  for (size_t i = 0; i < pts.size(); ++i) {
    d.column(1)[i] = pts[i].y;
    d.column(2)[i] = pts[i].d;
    d.column(d.fit_col())[i] = pts[i].fit;
    d.column(d.mask_col())[i] = pts[i].mask;
  }
  ws.settings.options.std_dev_column = 2;
}

double objective(Workspace& ws, ObjectiveKind kind) {
  return kObjectives[kind].fn(*ws.data, ws.settings.options);
}

struct TermCase {
  const char* name;
  ObjectiveKind kind;
  bool log;
  std::vector<Pt> pts;
  double expected;
  // The default 1 leaves linear residuals undivided, but its logarithm is 0, which is how the
  // logarithmic fixed-sd case with s = 1 comes to an infinity.
  double s = 1.0;
};

// Two cases traced: for sqrt(y) the point with y = 0 is dropped and the others give (3 - 1)^2 / 1
// = 4 and (6 - 4)^2 / 4 = 1, so the mean over two points is 2.5. For the fixed s = e^2 on a
// logarithmic axis, fit 2e against y = 2 gives residual 1 and divisor ln s = 2, hence (1 / 2)^2 =
// 0.25.
TEST(Objectives, TermsSkipsAndMeans) {
  const TermCase cases[] = {
      // linear residuals
      {"square diff is the mean of squares", OBJ_SUM_SQUARE_DIFF, false, {{2, 1}, {4, 1}}, 5.0},
      {"abs diff is the mean of distances", OBJ_SUM_ABS_DIFF, false, {{2, 1}, {4, 1}}, 2.0},
      {"square diff uses y = 0", OBJ_SUM_SQUARE_DIFF, false, {{1, 0}, {3, 1}}, 2.5},
      {"abs diff uses y = 0", OBJ_SUM_ABS_DIFF, false, {{1, 0}, {3, 1}}, 1.5},
      {"sqrt(y) skips y = 0", OBJ_CHI_SQRT_Y, false, {{1, 0}, {3, 1}, {6, 4}}, 2.5},
      {"sqrt(y) divides by |y|", OBJ_CHI_SQRT_Y, false, {{-1, -2}}, 0.5},
      {"fixed sd skips y = 0 and divides by |s|",
       OBJ_CHI_FIXED_SD,
       false,
       {{1, 0}, {3, 1}, {5, 1}},
       2.5,
       -2.0},
      {"sd column skips y = 0 and divides by |d|",
       OBJ_CHI_SD_COLUMN,
       false,
       {{3, 1, 0, -2}, {1, 0, 0, 5}},
       1.0},
      {"sd column with d = 0 gives an infinity", OBJ_CHI_SD_COLUMN, false, {{3, 1, 0, 0}}, kInf},
      {"sd column with d = 0 and no residual gives NaN",
       OBJ_CHI_SD_COLUMN,
       false,
       {{1, 1, 0, 0}, {3, 1, 0, 1}},
       kNaN},
      {"only a mask of exactly 0.0 is used",
       OBJ_SUM_SQUARE_DIFF,
       false,
       {{2, 1, 1.0}, {4, 1, 0.5}, {3, 1, -0.0}},
       4.0},
      {"an infinite fit spreads", OBJ_SUM_ABS_DIFF, false, {{kInf, 1}, {2, 1}}, kInf},
      // logarithmic residuals
      {"log square diff: fit = e*y either way round",
       OBJ_SUM_SQUARE_DIFF,
       true,
       {{kE * 2, 2}, {2, kE * 2}},
       1.0},
      {"log abs diff: fit = e*y either way round",
       OBJ_SUM_ABS_DIFF,
       true,
       {{kE * 2, 2}, {2, kE * 2}},
       1.0},
      {"log skips fit = 0 and y = 0 and does not count them",
       OBJ_SUM_SQUARE_DIFF,
       true,
       {{0, 2}, {2, 0}, {kE * 3, 3}},
       1.0},
      {"log abs diff skips fit = 0 and y = 0", OBJ_SUM_ABS_DIFF, true, {{0, 2}, {2, 0}}, 1e-307},
      {"log sqrt(y) divides by |ln y|", OBJ_CHI_SQRT_Y, true, {{kE * kE, kE}, {0, 5}}, 1.0},
      {"log sqrt(y) with y = 1 gives an infinity", OBJ_CHI_SQRT_Y, true, {{kE, 1}}, kInf},
      {"log sqrt(y) with y < 0 gives NaN", OBJ_CHI_SQRT_Y, true, {{-kE, -1}}, kNaN},
      {"log fixed sd divides by |ln s|", OBJ_CHI_FIXED_SD, true, {{kE * 2, 2}}, 0.25, kE * kE},
      {"log fixed sd with s = 1 gives an infinity", OBJ_CHI_FIXED_SD, true, {{kE * 2, 2}}, kInf},
      {"log fixed sd with s < 0 gives NaN", OBJ_CHI_FIXED_SD, true, {{kE * 2, 2}}, kNaN, -3.0},
      {"log sd column skips d <= 0",
       OBJ_CHI_SD_COLUMN,
       true,
       {{kE * 2, 2, 0, 0}, {kE * 2, 2, 0, -1}, {kE * 2, 2, 0, kE}},
       1.0},
      {"log of operands of opposite sign gives NaN", OBJ_SUM_SQUARE_DIFF, true, {{-2, 2}}, kNaN},
  };
  for (const TermCase& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    load_points(ws, c.pts);
    ws.settings.options.y_axis_log = c.log ? 1 : 0;
    ws.settings.options.standard_deviation = c.s;
    const double got = objective(ws, c.kind);
    // NaN compares unequal even to itself, so an expected NaN needs its own check.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << got;
    else
      EXPECT_DOUBLE_EQ(got, c.expected);
  }
}

// Without data the result is exactly 0, distinct from the 1e-307 that data without a usable point
// gives. Both a bare data set and a workspace that was given no data must end there.
TEST(Objectives, NoDataGivesZero) {
  for (int log = 0; log <= 1; ++log)
    for (const ObjectiveEntry& e : kObjectives) {
      SCOPED_TRACE(e.name);
      Workspace ws;
      ws.settings.options.y_axis_log = static_cast<int16_t>(log);
      EXPECT_EQ(e.fn(DataSet{}, ws.settings.options), 0.0);
      EXPECT_EQ(objective_value(ws, e.fn), 0.0);
    }
}

TEST(Objectives, AllMaskedAndPerfectFitGiveTheFloor) {
  for (int log = 0; log <= 1; ++log)
    for (const ObjectiveEntry& e : kObjectives) {
      SCOPED_TRACE(std::string(e.name) + (log ? " (log)" : ""));
      Workspace ws;
      ws.settings.options.y_axis_log = static_cast<int16_t>(log);
      ws.settings.options.standard_deviation = 2.0;
      // With both masks at 1.0 no point is counted, and the floor must appear in place of 0 / 0.
      load_points(ws, {{3, 1, 1.0, 2}, {5, 2, 1.0, 2}});
      ws.settings.options.y_axis_log = static_cast<int16_t>(log);
      EXPECT_EQ(e.fn(*ws.data, ws.settings.options), 1e-307) << "all masked";
      // The values 2 and 3 and the deviations of 2 keep the logarithms in the divisors away from
      // 0. With y = 1 a zero residual would be divided by ln 1 = 0 and give NaN instead of the
      // floor.
      load_points(ws, {{2, 2, 0, 2}, {3, 3, 0, 2}});
      EXPECT_EQ(e.fn(*ws.data, ws.settings.options), 1e-307) << "perfect fit";
    }
}

// residual_type serves as an index into the table, so an entry's position must equal its kind; a
// reordered table would make a stored setting select another objective.
TEST(Objectives, TableIsOrderedByKind) {
  for (int k = 0; k < kObjectiveCount; ++k) EXPECT_EQ(kObjectives[k].kind, k);
  Workspace ws;
  install_objectives(ws);
  for (int k = 0; k < kObjectiveCount; ++k) {
    ws.settings.options.residual_type = static_cast<int16_t>(k);
    EXPECT_EQ(ws.current_objective(), kObjectives[k].fn);
  }
}

TEST(Objectives, StdDevColumnIsBoundedToExistingColumns) {
  Workspace ws;
  load_points(ws, {{3, 1, 0, 2}, {1, 2, 0, 4}});
  const int last = ws.data->ncols - 1;  // 5: the mask column
  const struct {
    int32_t k;
    int expected;
  } cases[] = {{INT_MIN, 0}, {-1, 0},          {0, 0},         {2, 2},
               {last, last}, {last + 1, last}, {INT_MAX, last}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(std_dev_column_index(*ws.data, c.k), c.expected);
  }
  // Column 0 (x = 1, 2) as standard deviation: ((3-1)/1)^2 and ((1-2)/2)^2.
  ws.settings.options.std_dev_column = -7;
  EXPECT_DOUBLE_EQ(chi_sd_column(*ws.data, ws.settings.options), (4.0 + 0.25) / 2);
  // Beyond the matrix reads the last column, the masks (0.0 for used points).
  ws.settings.options.std_dev_column = 1000;
  // Both residuals, 2 and -1, are nonzero, so dividing by a mask of 0.0 gives infinity and not the
  // NaN of 0 / 0.
  EXPECT_EQ(chi_sd_column(*ws.data, ws.settings.options), kInf);
}

// With chosen columns the deviation column is a file column: the objective
// reads the data column it went to, and a fit refuses one that is not loaded.
TEST(Objectives, StdDevColumnFollowsTheChosenColumns) {
  Workspace ws;
  set_data(ws, 2, 2);  // file columns 0..3: cell = 10 * column + 1 + row
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 2; ++i) ws.data->column(c)[i] = 10.0 * c + 1 + i;
  FitOptions& o = ws.settings.options;
  o.x_column = "2";
  o.y_column = "3";
  o.extra_columns = "0";
  o.residual_type = OBJ_SUM_ABS_DIFF;
  // File columns 2, 3 and 0 land in matrix columns 0, 1 and 2, and file column 1 is left out; with
  // the three working columns that makes six.
  ASSERT_TRUE(choose_columns(*ws.data, o, {}).ok());
  ASSERT_EQ(ws.data->ncols, 6);
  o.residual_type = OBJ_CHI_SD_COLUMN;
  const struct {
    int32_t sd;
    const char* refusal;
    int index;
  } cases[] = {
      {2, "", 0},
      {3, "", 1},
      {0, "", 2},
      {1, "the standard deviation column 1 is not among the loaded columns: load the data again",
       -1},
      {4, "data file has only 4 columns", -1},
      {-1, "data file has only 4 columns", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sd);
    o.std_dev_column = c.sd;
    EXPECT_EQ(column_refusal(*ws.data, o), c.refusal);
    // The refused cases carry -1 and are not looked up, since a column that is not loaded has no
    // index to compare.
    if (c.index >= 0) {
      EXPECT_EQ(std_dev_column_index(*ws.data, c.sd), c.index);
    }
  }
  // y (file column 3) against a zero fit with file column 0 as deviation: (31/1)^2, (32/2)^2
  o.std_dev_column = 0;
  EXPECT_DOUBLE_EQ(chi_sd_column(*ws.data, o), (31.0 * 31.0 + 16.0 * 16.0) / 2);
}

// The residual is the logarithm of fit over y: swapping the two flips its sign, and operands of
// opposite sign give a negative ratio, hence NaN.
TEST(Objectives, LogResidualBranches) {
  EXPECT_DOUBLE_EQ(log_residual(kE * 5, 5), 1.0);
  EXPECT_DOUBLE_EQ(log_residual(5, kE * 5), -1.0);
  EXPECT_EQ(log_residual(4, 4), 0.0);
  EXPECT_TRUE(std::isnan(log_residual(-1, 1)));
}

TEST(Objectives, EvaluateCallsTheObjectiveSelectedAtThatMoment) {
  Workspace ws;
  set_data(ws, 2);
  ws.data->column(1)[0] = 1;
  ws.data->column(1)[1] = 1;
  ModelProvider provider([](const ParamView&, const DataSet&, double* fit) {
    fit[0] = 2;  // residuals 1 and 3
    fit[1] = 4;
  });
  testing::install(ws, provider, OBJ_SUM_SQUARE_DIFF);
  evaluate(ws);
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 5.0);
  // Just the option changes, with nothing installed again: the residuals 1 and 3 now give (1 + 3)
  // / 2 = 2 instead of (1 + 9) / 2 = 5.
  ws.settings.options.residual_type = OBJ_SUM_ABS_DIFF;
  evaluate(ws);
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 2.0);
}

// The points an objective counts, as the results table shows them: the mask,
// then what each objective's terms skip.
TEST(Objectives, UsedPointsAreThoseTheTermsCount) {
  // fit, y, mask, deviation
  const std::vector<Pt> pts = {{1, 0}, {0, 2}, {2, 3, 0.0, -1.0}, {2, 3, 1.0}, {4, 5}};
  const struct {
    ObjectiveKind kind;
    bool log;
    std::vector<uint8_t> used;
  } cases[] = {
      {OBJ_SUM_SQUARE_DIFF, false, {1, 1, 1, 0, 1}}, {OBJ_SUM_ABS_DIFF, false, {1, 1, 1, 0, 1}},
      {OBJ_CHI_SQRT_Y, false, {0, 1, 1, 0, 1}},      {OBJ_CHI_FIXED_SD, false, {0, 1, 1, 0, 1}},
      {OBJ_CHI_SD_COLUMN, false, {0, 1, 1, 0, 1}},   {OBJ_SUM_SQUARE_DIFF, true, {0, 0, 1, 0, 1}},
      {OBJ_CHI_SQRT_Y, true, {0, 0, 1, 0, 1}},       {OBJ_CHI_SD_COLUMN, true, {0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.log ? " log" : ""));
    Workspace ws;
    load_points(ws, pts);
    ws.settings.options.residual_type = static_cast<int16_t>(c.kind);
    ws.settings.options.y_axis_log = c.log ? 1 : 0;
    EXPECT_EQ(objective_used_points(ws.data.get(), ws.settings.options), c.used);
  }
  Workspace empty;
  EXPECT_TRUE(objective_used_points(empty.data.get(), empty.settings.options).empty());
}

}  // namespace
}  // namespace qvex
