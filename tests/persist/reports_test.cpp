/*
 * Checks the three text reports made from a workspace: the results table, the parameter list and
 * the plot script. The fixture replaces two entries of the workspace's objective table by
 * functions with known results and names "out.adx" as the output. A test then fills data or
 * parameters, calls a writer and compares the whole file with a stored expected text, or looks for
 * single pieces of the script. The failure cases check both the status and what is left on disk.
 */
#include "persist/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "persist_fixture.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

using testing::exists;
using testing::fixture;
using testing::put;
using testing::slurp;

// Sum of |y - fit| over the included points, as the objective of the sample.
double sum_abs_included(const DataSet& d, const FitOptions&) {
  // For the sample data this gives |10 - 9.5| + |1234567 - 1234560| = 7.5; point 1 is masked and
  // its 0.25 is left out.
  double sum = 0;
  for (int i = 0; i < d.npoints; ++i)
    if (d.column(d.mask_col())[i] == 0.0)
      sum += std::fabs(d.column(1)[i] - d.column(d.fit_col())[i]);
  return sum;
}

// A constant no sum of absolute or squared differences can give, so its appearance in the script
// proves which table entry was called.
double always_minus_one(const DataSet&, const FitOptions&) {
  return -1;
}

class Reports : public testing::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    ws_.objectives[OBJ_SUM_ABS_DIFF] = sum_abs_included;
    ws_.objectives[OBJ_SUM_SQUARE_DIFF] = always_minus_one;
    ws_.settings.options.residual_type = OBJ_SUM_ABS_DIFF;
    ws_.settings.output_file_name = "out.adx";
  }
  // Three points, one additional column; point 1 excluded.
  void add_sample_data() {
    auto d = std::make_unique<DataSet>();
    d->npoints = 3;
    d->ncols = 6;
    // Values are stored column after column, npoints entries each, so column(c)[i] is values[c *
    // npoints + i]. A mask of 0 means included.
    d->values = {1,   2.5,   1e-7,     // x
                 10,  -3.25, 1234567,  // y
                 0,   0,     0,        // additional column
                 9.5, -3,    1234560,  // fit
                 0,   0,     0,        // shown fit: not what the reports write
                 0,   1,     0};       // mask
    ws_.data = std::move(d);
  }
  void add_sample_parameters() {
    ASSERT_TRUE(append_param(ws_.params, 2.5, 1, -1e307, 1e307, "//amp", "l"));
    ASSERT_TRUE(append_param(ws_.params, -1e-3, 1, -1e307, 1e307, std::nullopt, "l"));
    ASSERT_TRUE(append_param(ws_.params, 7, 1, -1e307, 1e307, std::nullopt, "l"));
    live_ = 8;
    // The table still holds 7 while the reference leads to 8, so a writer that reads the table
    // directly gives a different file.
    ws_.params.marks.value_ref[3] = &live_;  // parameter 3 is marked: its live value is elsewhere
  }
  Workspace ws_;
  double live_ = 0;
};

TEST_F(Reports, ResultsTable) {
  add_sample_data();
  ASSERT_TRUE(write_results(ws_).ok());
  EXPECT_EQ(slurp("out.adx"), fixture("results_expected.txt"));
}

TEST_F(Reports, ParameterFileReadsTheLiveValues) {
  add_sample_parameters();
  ASSERT_TRUE(write_parameters(ws_).ok());
  EXPECT_EQ(slurp("out.adx"), fixture("parameters_expected.txt"));
}

TEST_F(Reports, ParameterFileWithoutParametersOrDataIsEmpty) {
  // The old content tells an emptied file from one that was never opened.
  put("out.adx", "old");
  ASSERT_TRUE(write_parameters(ws_).ok());
  EXPECT_TRUE(exists("out.adx"));
  EXPECT_EQ(slurp("out.adx"), "");
}

TEST_F(Reports, PlotScript) {
  add_sample_data();
  add_sample_parameters();
  ws_.settings.data_file_name = "peaks.dat";
  ws_.settings.options.x_axis_log = 1;
  ws_.fit.error_value = 99;  // the residual is computed when the script is written
  ASSERT_TRUE(write_plot_script(ws_).ok());
  EXPECT_EQ(slurp("out.adx"), fixture("script_expected.adx"));
}

TEST_F(Reports, PlotScriptTwoPointsNoFlagsNoLabel) {
  auto d = std::make_unique<DataSet>();
  d->npoints = 2;
  d->ncols = 5;
  // Two points in five columns: x 0 1, y 3 4, fit 3.5 4, shown fit 0 0, mask 1 0. The script
  // prints x, y, fit and mask per point.
  d->values = {0, 1, 3, 4, 3.5, 4, 0, 0, 1, 0};
  ws_.data = std::move(d);
  ASSERT_TRUE(append_param(ws_.params, 5, 1, -1, 1, std::nullopt, "l"));
  ws_.settings.options.data_connect_points = 0;
  ws_.settings.options.residual_type = OBJ_SUM_SQUARE_DIFF;
  const std::string script = plot_script_text(ws_);
  EXPECT_NE(script.find("// Summed Residual = -1           \n"), std::string::npos);
  EXPECT_NE(script.find("double P1 = 5          ;   \n"), std::string::npos);
  EXPECT_NE(script.find("{ \n0          , 3          , 3.5        , 1, \n"
                        "1          , 4          , 4          , 0}; \n\n"
                        "main() \n   { \n   int i; \n   // Draw data \n"),
            std::string::npos);
}

TEST_F(Reports, WithoutDataNoResultsAndNoScript) {
  Status s = write_results(ws_);
  EXPECT_EQ(s.code, kReportFailed);
  EXPECT_EQ(s.message, "no data loaded");
  s = write_plot_script(ws_);
  EXPECT_EQ(s.code, kReportFailed);
  EXPECT_EQ(s.message, "no data loaded");
  EXPECT_FALSE(exists("out.adx"));
}

TEST_F(Reports, UnwritableFile) {
  // A path below a regular file cannot be opened, whatever the user's rights, so this also fails
  // for root.
  put("afile", "");
  add_sample_data();
  ws_.settings.output_file_name = "afile/out.adx";
  for (Status s : {write_results(ws_), write_parameters(ws_), write_plot_script(ws_)}) {
    EXPECT_EQ(s.code, kReportFailed);
    EXPECT_EQ(s.message, "unable to write to afile/out.adx");
  }
}

TEST_F(Reports, AnExistingFileIsReplaced) {
  // Old content this long would leave a tail of z behind the table if the file were not truncated.
  put("out.adx", std::string(10000, 'z'));
  add_sample_data();
  ASSERT_TRUE(write_results(ws_).ok());
  EXPECT_EQ(slurp("out.adx"), fixture("results_expected.txt"));
}

}  // namespace
}  // namespace qvex
