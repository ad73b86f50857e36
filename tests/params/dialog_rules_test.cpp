/*
 * Checks the rules between the parameter dialogs and the state they edit, with no window involved.
 * A form is built from the fit options or the workspace, a test changes its fields as a user
 * would, and a store call reads them back. Numbers travel as text, so much of the checking is
 * about which text is accepted and what the target holds when it is not. The last test covers the
 * decision taken before a clone asks for its multiplier.
 */
#include "params/dialog_rules.h"

#include <gtest/gtest.h>

#include "params/param_ops.h"
#include "session_test_support.h"

namespace qvex {
namespace {

TEST(ConfigForm, ShowsTheOptionsAsTheirFieldsDo) {
  FitOptions o;
  o.fit_tolerance = 2.5e-7;
  o.y_axis_log = 1;
  o.data_colour = 5;
  const ConfigForm f = config_form(o);
  // These expectations also pin the defaults of FitOptions, since the fields not set above come
  // straight from its initial values.
  EXPECT_EQ(f.status_update, "10");
  EXPECT_EQ(f.graph_update, "100");
  EXPECT_EQ(f.max_iterations, "2147483647");
  EXPECT_EQ(f.tolerance, "2.5e-07");
  EXPECT_FALSE(f.x_axis_log);
  EXPECT_TRUE(f.y_axis_log);
  EXPECT_TRUE(f.data_connect_points);
  EXPECT_EQ(f.data_colour, 5);
  EXPECT_EQ(f.fit_include_colour, 2);
  EXPECT_EQ(f.fit_exclude_colour, 4);
  EXPECT_EQ(f.fit_method, FIT_METHOD_SIMPLEX);
  o.fit_method = FIT_METHOD_SIMPLEX_LM;
  EXPECT_EQ(config_form(o).fit_method, FIT_METHOD_SIMPLEX_LM);
  o.fit_method = 7;  // unknown: fits and shows as the simplex
  EXPECT_EQ(config_form(o).fit_method, FIT_METHOD_SIMPLEX);
}

TEST(StoreConfig, TheMethodIsStoredWhenItIsOneTheProgramKnows) {
  for (int method : {FIT_METHOD_SIMPLEX, FIT_METHOD_LM, FIT_METHOD_SIMPLEX_LM}) {
    FitOptions o;
    ConfigForm f = config_form(o);
    f.fit_method = method;
    store_config(f, o, nullptr);
    EXPECT_EQ(o.fit_method, method);
  }
  FitOptions o;
  // LM is not the default, so the check below tells a kept method from one that fell back to the
  // simplex.
  o.fit_method = FIT_METHOD_LM;
  ConfigForm f = config_form(o);
  f.fit_method = 3;
  store_config(f, o, nullptr);
  EXPECT_EQ(o.fit_method, FIT_METHOD_LM);
}

// Parsing takes a leading number and ignores what follows, so "12abc" gives 12. A value too large
// for int32_t is clamped to 2147483647, while zero, negative or unreadable text leaves the old
// count. In the last case the 9 is the 81st character, so the text reads as 0 and 50 stays.
TEST(StoreConfig, CountsAreStoredOnlyWhenTheyReadAsAPositiveNumber) {
  struct Case {
    std::string text;
    int32_t expected;  // the old value is 50
  } cases[] = {
      {"25", 25},
      {"0", 50},
      {"abc", 50},
      {"", 50},
      {"-5", 50},
      {"12abc", 12},
      {" 7", 7},
      {"99999999999", 2147483647},
      {std::string(80, '0') + "9", 50},  // only 80 characters are read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FitOptions o;
    // 50 differs from the default of each of the three counts, so a refused text that reset a
    // field to its default would show up here.
    o.param_update = o.graph_update = o.max_no_iterations = 50;
    ConfigForm f = config_form(o);
    f.status_update = f.graph_update = f.max_iterations = c.text;
    store_config(f, o, nullptr);
    EXPECT_EQ(o.param_update, c.expected);
    EXPECT_EQ(o.graph_update, c.expected);
    EXPECT_EQ(o.max_no_iterations, c.expected);
  }
}

// Being above zero is not quite enough: infinity is refused too, and so is nan. A refused text
// leaves the tolerance at its default, 1e-6.
TEST(StoreConfig, TheToleranceIsStoredOnlyWhenAboveZero) {
  struct Case {
    std::string text;
    double expected;  // the old value is 1e-6
  } cases[] = {
      {"1e-9", 1e-9}, {"0.5", 0.5},  {"0", 1e-6},   {"-1", 1e-6},
      {"abc", 1e-6},  {"nan", 1e-6}, {"inf", 1e-6}, {"", 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FitOptions o;
    ConfigForm f = config_form(o);
    f.tolerance = c.text;
    store_config(f, o, nullptr);
    EXPECT_EQ(o.fit_tolerance, c.expected);
  }
}

TEST(StoreConfig, DisplayAndColoursAreStoredAndTheLogAxesReachTheData) {
  FitOptions o;
  DataSet data;
  ConfigForm f = config_form(o);
  f.x_axis_log = true;
  f.data_connect_points = false;
  f.fit_connect_points = false;
  f.data_colour = 7;
  f.fit_include_colour = 1;
  f.fit_exclude_colour = 9;  // not a colour: kept
  // With a data set passed, the log flags go to it as well as to the options; the tests above pass
  // nullptr and store into the options alone.
  store_config(f, o, &data);
  EXPECT_EQ(o.x_axis_log, 1);
  EXPECT_EQ(o.y_axis_log, 0);
  EXPECT_TRUE(data.x_log);
  EXPECT_FALSE(data.y_log);
  EXPECT_EQ(o.data_connect_points, 0);
  EXPECT_EQ(o.fit_connect_points, 0);
  EXPECT_EQ(o.data_colour, 7);
  EXPECT_EQ(o.fit_include_colour, 1);
  EXPECT_EQ(o.fit_exclude_colour, 4);
}

TEST(ChiSquareForm, TheRadioButtonFollowsTheResidualTypeAndTheSpinStartsAtTheColumn) {
  struct Case {
    int16_t residual_type;
    int choice;
  } cases[] = {{0, kChiSqrtY}, {1, kChiSqrtY}, {2, kChiSqrtY}, {3, kChiFixedSd}, {4, kChiSdColumn}};
  DataSet data;
  // The largest column offered is ncols - 2, so 7 columns give a spin range of 1 to 5.
  data.ncols = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residual_type);
    FitOptions o;
    o.residual_type = c.residual_type;
    o.std_dev_column = 3;
    const ChiSquareForm f = chi_square_form(o, &data);
    EXPECT_EQ(f.choice, c.choice);
    EXPECT_EQ(f.column, 3);
    EXPECT_EQ(f.column_max, 5);
    EXPECT_EQ(f.standard_deviation, "1");
  }
  // a column outside the spin's range 1..ncols-2 starts it at 1
  for (int column : {0, -2, 6, 100}) {
    // 0 and 6 lie just outside the two ends of the range 1 to 5.
    SCOPED_TRACE(column);
    FitOptions o;
    o.std_dev_column = column;
    EXPECT_EQ(chi_square_form(o, &data).column, 1);
  }
  // without data the current column is offered, and OK keeps it
  FitOptions o;
  // The column is left at its default, 3, which then serves as both the start and the maximum of
  // the spin.
  o.residual_type = OBJ_CHI_SD_COLUMN;
  const ChiSquareForm f = chi_square_form(o, nullptr);
  EXPECT_EQ(f.column, 3);
  EXPECT_EQ(f.column_max, 3);
  store_chi_square(f, o);
  EXPECT_EQ(o.std_dev_column, 3);
  // The maximum never drops below 1 here, even when the stored column is 0.
  o.std_dev_column = 0;
  EXPECT_EQ(chi_square_form(o, nullptr).column_max, 1);
  // the classic dialog always starts at 1, and OK stores what it shows
  o.std_dev_column = 3;
  EXPECT_EQ(chi_square_form(o, &data, true).column, 1);
  EXPECT_EQ(chi_square_form(o, &data, true).column_max, 5);
  EXPECT_EQ(chi_square_form(o, nullptr, true).column_max, 1);
}

TEST(StoreChiSquare, EachButtonStoresItsResidualType) {
  FitOptions o;  // residual type 1
  DataSet data;
  data.ncols = 6;
  // Storing an untouched form must leave the residual type as it was.
  store_chi_square(chi_square_form(o, &data), o);
  EXPECT_EQ(o.residual_type, OBJ_CHI_SQRT_Y);

  o.std_dev_column = 3;
  ChiSquareForm f = chi_square_form(o, &data);
  f.choice = kChiSdColumn;
  store_chi_square(f, o);
  EXPECT_EQ(o.residual_type, OBJ_CHI_SD_COLUMN);
  EXPECT_EQ(o.std_dev_column, 3);  // OK keeps the column the spin started at

  // With 6 columns the range ends at 4, so this is the highest column the spin offers.
  f.column = 4;
  store_chi_square(f, o);
  EXPECT_EQ(o.std_dev_column, 4);

  f = chi_square_form(o, &data);
  f.choice = kChiFixedSd;
  f.standard_deviation = "0.25";
  store_chi_square(f, o);
  EXPECT_EQ(o.residual_type, OBJ_CHI_FIXED_SD);
  EXPECT_EQ(o.standard_deviation, 0.25);
  EXPECT_EQ(o.std_dev_column, 4);
}

// Positions count from 1, and the one past the last parameter is allowed: three parameters give 4,
// which appends.
TEST(AddParamForm, OffersTheEndPositionAndTheDefaultFields) {
  Workspace ws;
  testing_support::add_params(ws, {"a", "b", "c"});
  const AddParamForm f = add_param_form(ws);
  EXPECT_EQ(f.position, 4);
  EXPECT_EQ(f.position_max, 4);
  EXPECT_EQ(f.value, "1");
  EXPECT_EQ(f.increment, "0.333333");
  EXPECT_EQ(f.lower, "-1e+307");
  EXPECT_EQ(f.upper, "1e+307");
  EXPECT_EQ(f.label, " ");
}

TEST(StoreAddParam, ReadsTheFieldsAndInserts) {
  Workspace ws;
  testing_support::add_params(ws, {"a", "b", "c"});
  AddParamForm f = add_param_form(ws);
  f.position = 1;
  f.value = "2.5";
  // Unlike the config dialog, which keeps the old value, a field that does not convert here still
  // lets the insert go ahead.
  f.increment = "x";  // does not convert: 0
  f.label = "peak";
  ASSERT_TRUE(store_add_param(ws, f));
  EXPECT_EQ(ws.params.nparams, 4);
  EXPECT_EQ(*ws.params.label[1], "//peak");
  EXPECT_EQ(ws.params.value[1], 2.5);
  EXPECT_EQ(ws.params.increment[1], 0.0);
  EXPECT_EQ(ws.params.lower_limit[1], -1e307);
  // The list line is built from the value and the label, and inserting at position 1 makes it the
  // head of the list.
  EXPECT_EQ(ws.params.param_list.head()->text, "2.5               //peak");
  // The former first parameter moves up by one instead of being overwritten.
  EXPECT_EQ(*ws.params.label[2], "//a");

  AddParamForm fresh = add_param_form(ws);
  ASSERT_TRUE(store_add_param(ws, fresh));
  // The form was built with four parameters present, so its default position is 5. The default
  // label, a single space, is stored behind the "//" prefix.
  EXPECT_EQ(*ws.params.label[5], "// ");
  // The increment is what the six-digit text says, not the nearest double to one third.
  EXPECT_EQ(ws.params.increment[5], 0.333333);
}

TEST(CloneStep, NothingMarkedOrNoRoomSkipsTheMultiplier) {
  Workspace ws;
  // 99 parameters leave room for exactly one more: cloning two marked ones would make 101 and is
  // refused, cloning one makes 100 and goes on to the multiplier.
  for (int i = 1; i <= 99; ++i) ASSERT_TRUE(insert_param(ws, i, {}));
  EXPECT_EQ(clone_step(ws), CloneStep::kNothingMarked);
  ASSERT_TRUE(mark_selection(ws, {1, 2}).ok());
  EXPECT_EQ(clone_step(ws), CloneStep::kNoRoom);
  // Marking replaces the earlier selection; if it added to it, two parameters would still be
  // marked and the answer would stay kNoRoom.
  ASSERT_TRUE(mark_selection(ws, {1}).ok());
  EXPECT_EQ(clone_step(ws), CloneStep::kAskMultiplier);
  EXPECT_STREQ(kMsgNoRoomToClone, "no room for another copy of the marked parameters");
}

}  // namespace
}  // namespace qvex
