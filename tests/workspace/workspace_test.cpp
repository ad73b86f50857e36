/*
 * Checks one evaluation from start to finish, the release of a workspace's contents, and the
 * parameter table with its text lines. evaluate() runs the registered provider, which writes the
 * fit column from the values behind value_ref; on success the fit is copied to the shown column
 * and the objective gives the error. The fixture supplies a straight-line provider and a
 * three-point data set small enough to work out by hand.
 */
#include "workspace/workspace.h"

#include <gtest/gtest.h>

namespace qvex {
namespace {

// Writes fit = a + b*x, reading a and b through value_ref; can be told to fail.
class LineProvider : public FitProvider {
 public:
  void evaluate(Workspace& ws) override {
    ++calls;
    // evaluate() returns nothing, so abort_flag is how a provider reports failure; the fit column
    // is left untouched.
    if (fail) {
      ws.fit.abort_flag = true;
      return;
    }
    DataSet& d = *ws.data;
    double a = *ws.params.marks.value_ref[1], b = *ws.params.marks.value_ref[2];
    for (int i = 0; i < d.npoints; ++i) d.column(d.fit_col())[i] = a + b * d.column(0)[i];
  }
  bool available(const Workspace&) const override { return true; }
  void release() override { ++released; }
  int calls = 0, released = 0;
  bool fail = false;
};

double sum_abs(const DataSet& d, const FitOptions&) {
  double s = 0;
  for (int i = 0; i < d.npoints; ++i) s += std::abs(d.column(d.fit_col())[i] - d.column(1)[i]);
  return s;
}

class EvaluateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The workspace gets a pointer to the fixture's own provider, so the tests can read its call
    // counters afterwards.
    ws.fit_providers[FITFN_PLUGIN] = &provider;
    ws.objectives[OBJ_SUM_ABS_DIFF] = sum_abs;
    auto d = std::make_unique<DataSet>();
    d->npoints = 3;
    d->ncols = 5;
    // Values are stored column after column, three per column. The shown column starts at 9, a
    // value the line never produces here, so a test can tell whether it was overwritten.
    d->values = {0, 1, 2, /*y*/ 1, 3, 5, /*fit*/ 0, 0, 0, /*shown*/ 9, 9, 9, /*mask*/ 0, 0, 0};
    ws.data = std::move(d);
    // Order matters: the provider reads parameter 1 as the intercept and parameter 2 as the slope.
    append_param(ws.params, 1.0, 0.1, -10, 10, std::nullopt, "1");
    append_param(ws.params, 1.0, 0.1, -10, 10, std::string("//slope"), "1   //slope");
  }
  Workspace ws;
  LineProvider provider;
};

TEST_F(EvaluateTest, FillsShownFitAndError) {
  evaluate(ws);
  EXPECT_EQ(provider.calls, 1);
  EXPECT_TRUE(ws.fit.fit_valid);
  // With a = b = 1 the fit is 1, 2, 3 against y = 1, 3, 5, so the absolute differences are 0, 1
  // and 2.
  EXPECT_DOUBLE_EQ(ws.fit.error_value, 0 + 1 + 2);
  const DataSet& d = *ws.data;
  EXPECT_EQ(d.column(d.shown_fit_col())[2], 3.0);
  EXPECT_TRUE(ws.provider_init.init_pending);
}

TEST_F(EvaluateTest, ProviderFailureLeavesFitNotShown) {
  provider.fail = true;
  ws.fit.error_value = 42;
  evaluate(ws);
  EXPECT_TRUE(ws.fit.abort_flag);
  EXPECT_FALSE(ws.fit.fit_valid);
  // The earlier error and the 9 in the shown column must survive a failed evaluation.
  EXPECT_EQ(ws.fit.error_value, 42);
  EXPECT_EQ(ws.data->column(ws.data->shown_fit_col())[0], 9.0);
}

TEST_F(EvaluateTest, NothingWithoutData) {
  ws.data.reset();
  evaluate(ws);
  // The provider dereferences ws.data without a check, so evaluate() has to return before calling
  // it.
  EXPECT_EQ(provider.calls, 0);
}

TEST_F(EvaluateTest, ReleaseContentsEmptiesEverything) {
  // Points parameter 1 at a simplex cell, as a mark would, so that the release has to bring the
  // reference back to value[1].
  ws.params.marks.value_ref[1] = &ws.params.marks.simplex->cell[1][0];
  ws.params.param_list.head()->mark = 1;
  ws.view.region_ring.ring_add_item("0 0 1 1");
  ws.view.zoom_history.ring_add_item("0 1 0 1");
  release_contents(ws);
  EXPECT_FALSE(ws.data);
  EXPECT_EQ(ws.params.nparams, 0);
  EXPECT_TRUE(ws.params.param_list.empty());
  EXPECT_TRUE(ws.view.region_ring.empty());
  EXPECT_TRUE(ws.view.zoom_history.empty());
  for (int i = 0; i < kParamSlots; ++i) EXPECT_FALSE(ws.params.label[i].has_value());
  EXPECT_EQ(ws.params.marks.value_ref[1], &ws.params.value[1]);
  EXPECT_EQ(provider.released, 1);
}

TEST(Params, AppendRefusesTheHundredAndFirst) {
  Workspace ws;
  for (int i = 1; i <= MAX_PARAMS; ++i)
    ASSERT_TRUE(append_param(ws.params, i, 1, -1, 1, std::nullopt, "x"));
  // A refused append must leave the table and the line list at the same length, since line and
  // parameter numbers go together.
  EXPECT_FALSE(append_param(ws.params, 0, 1, -1, 1, std::nullopt, "x"));
  EXPECT_EQ(ws.params.nparams, MAX_PARAMS);
  EXPECT_EQ(ws.params.param_list.count(), MAX_PARAMS);
  EXPECT_EQ(ws.params.param_list.last()->number, 100u);
}

// The value takes the first 15 characters of the line, padded with spaces, and the label begins
// right after. -1.23457e-300 has 13 characters, so two spaces follow; a line shorter than the
// field is extended to 15.
TEST(Params, ValueFieldIsOverwrittenLabelStays) {
  ListItem line;
  line.text = "1              //label";
  rewrite_value_field(line, 2.5);
  EXPECT_EQ(line.text, "2.5            //label");
  rewrite_value_field(line, -1.234567e-300);
  EXPECT_EQ(line.text, "-1.23457e-300  //label");
  ListItem shortline;
  shortline.text = "1";
  rewrite_value_field(shortline, 3);
  EXPECT_EQ(shortline.text, "3              ");
}

TEST(Params, UnmarkAllRestoresValueRefs) {
  Workspace ws;
  append_param(ws.params, 1, 1, -1, 1, std::nullopt, "a");
  append_param(ws.params, 2, 1, -1, 1, std::nullopt, "b");
  // The mark is set up by hand in the three places that record it, and unmark_all must reset each
  // of them.
  ws.params.marks.value_ref[2] = &ws.params.marks.simplex->cell[1][0];
  ws.params.param_list.last()->mark = 1;
  ws.params.marks.marked_count = 1;
  ws.params.marks.unmark_all();
  EXPECT_EQ(ws.params.marks.value_ref[2], &ws.params.value[2]);
  EXPECT_EQ(ws.params.param_list.last()->mark, 0);
  EXPECT_EQ(ws.params.marks.marked_count, 0);
}

}  // namespace
}  // namespace qvex
