/*
 * Checks the lists of drawing operations built from plot data before anything reaches a screen.
 * draw_column turns one data column into a colour followed by moves, lines or squares, using a
 * PlotTransform for device positions and the mask column to tell included from excluded points.
 * build_paint_plan combines such passes for the data and the fit. The fixture gives each test the
 * same five points, so expected operations can be written by point index. Separate tests cover the
 * colour table and the gate that holds back repeated error messages.
 */
#include "plot/draw_plan.h"

#include <gtest/gtest.h>

#include "plot_fixture.h"

namespace qvex {
namespace {

// Five points x = 0..4, y = 10 * x, on a device box 0..40 by 0..400: point i at (10 i, 100 i).
struct DrawFixture : ::testing::Test {
  DrawFixture() {
    ws.data = make_data({0, 1, 2, 3, 4}, {0, 10, 20, 30, 40});
    t.set_device_box(0, 0, 40, 400);
    t.set_world(0, 4, 0, 40);
  }
  void exclude(std::initializer_list<int> points) {
    // A 1.0 in the mask column marks the point as excluded.
    for (int i : points) ws.data->column(ws.data->mask_col())[i] = 1.0;
  }
  Workspace ws;
  PlotTransform t;
};

DrawOp colour(int c) {
  return {DrawOpKind::kColour, static_cast<int16_t>(c), {}};
}
// These helpers place point i where the fixture's transform does: x = 3, y = 30 becomes (30, 300).
DrawOp mv(int i) {
  return {DrawOpKind::kMove, 0, {10 * i, 100 * i}};
}
DrawOp ln(int i) {
  return {DrawOpKind::kLine, 0, {10 * i, 100 * i}};
}
DrawOp sq(int i) {
  return {DrawOpKind::kSquare, 0, {10 * i, 100 * i}};
}

TEST_F(DrawFixture, PlansForEachModeAndConnectFlag) {
  exclude({2, 3});  // an exclude region over the middle points
  // With lines, a segment is drawn if either of its ends belongs to the wanted set; otherwise a
  // move carries the pen on, so that the next line starts at the right point. In the included
  // case, 2-3 has both ends excluded and becomes mv(3), from which ln(4) starts. With squares,
  // only the point itself counts.
  struct Case {
    const char* name;
    int mode;
    bool connect;
    DrawPlan want;
  } cases[] = {
      {"all, connected", kDrawAll, true, {colour(3), mv(0), ln(1), ln(2), ln(3), ln(4)}},
      {"all, squares", kDrawAll, false, {colour(3), sq(0), sq(1), sq(2), sq(3), sq(4)}},
      // one segment into the excluded run (1-2) and one out of it (3-4)
      {"included, connected", kDrawIncluded, true, {colour(3), mv(0), ln(1), ln(2), mv(3), ln(4)}},
      {"included, squares", kDrawIncluded, false, {colour(3), sq(0), sq(1), mv(2), mv(3), sq(4)}},
      // the excluded run with the segment before it (1-2) and after it (3-4)
      {"excluded, connected", kDrawExcluded, true, {colour(3), mv(0), mv(1), ln(2), ln(3), ln(4)}},
      {"excluded, squares", kDrawExcluded, false, {colour(3), mv(0), mv(1), sq(2), sq(3), mv(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawPlan plan;
    ASSERT_TRUE(draw_column(ws.data.get(), t, 1, c.mode, 3, c.connect, plan).ok());
    EXPECT_EQ(plan, c.want);
  }
}

TEST_F(DrawFixture, ColumnOfTheFitAndFarPoints) {
  // These values run opposite to column 1, so the end points show that the requested column was
  // plotted.
  set_column(*ws.data, ws.data->shown_fit_col(), {40, 30, 20, 10, 0});
  DrawPlan plan;
  ASSERT_TRUE(
      draw_column(ws.data.get(), t, ws.data->shown_fit_col(), kDrawAll, 1, true, plan).ok());
  ASSERT_EQ(plan.size(), 6u);
  EXPECT_EQ(plan[1].p, (DevPoint{0, 400}));
  EXPECT_EQ(plan[5].p, (DevPoint{40, 0}));

  // a zero on a log y axis lies at -1e308, far below the window
  ws.data->y_log = true;
  t.set_world(0, 4, 0, 2);
  plan.clear();
  ASSERT_TRUE(draw_column(ws.data.get(), t, 1, kDrawAll, 0, true, plan).ok());
  // At 200 pixels per unit, -1e308 is far outside the 32-bit range, so the coordinate stops at the
  // smallest int instead of wrapping.
  EXPECT_EQ(plan[1], (DrawOp{DrawOpKind::kMove, 0, {0, INT32_MIN}}));
  EXPECT_EQ(plan[2].p, (DevPoint{10, 200}));  // log10(10) = 1 of 0..2
}

TEST_F(DrawFixture, FailuresDrawNothing) {
  struct Case {
    const char* name;
    bool data;
    int column;
    double xmin, xmax;
    int code;
    const char* message;
  } cases[] = {
      {"no data", false, 1, 0, 4, 254, "Load Data"},
      {"negative column", true, -1, 0, 4, 252, "row number out of range"},
      {"column past the last", true, 5, 0, 4, 252, "row number out of range"},
      {"view inside a gap", true, 1, 2.1, 2.4, 251, "illegal range"},
      {"all x equal", true, 1, 7, 8, 251, "illegal range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.set_world(c.xmin, c.xmax, 0, 40);
    // This overwrites the x column shared by the whole table, so rows added after this one would
    // see the changed data.
    if (std::string(c.name) == "all x equal") set_column(*ws.data, 0, {7, 7, 7, 7, 7});
    DrawPlan plan;
    Status s = draw_column(c.data ? ws.data.get() : nullptr, t, c.column, kDrawAll, 0, true, plan);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.message, c.message);
    EXPECT_TRUE(plan.empty());
  }
}

TEST_F(DrawFixture, PaintPlanDrawsDataThenFitOverIncludedAndExcluded) {
  ws.settings.options.data_colour = 6;
  ws.settings.options.fit_include_colour = 2;
  ws.settings.options.fit_exclude_colour = 4;
  ws.settings.options.fit_connect_points = 1;
  ws.settings.options.data_connect_points = 0;
  exclude({2});
  DrawPlan plan;
  // The fit is not yet marked valid, so the plan holds the data pass alone.
  ASSERT_TRUE(build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, t, plan).ok());
  EXPECT_EQ(plan, (DrawPlan{colour(6), sq(0), sq(1), sq(2), sq(3), sq(4)}));

  ws.fit.fit_valid = true;
  set_column(*ws.data, ws.data->shown_fit_col(), {0, 10, 20, 30, 40});
  // The plan still holds the earlier operations; the expected result shows that they are replaced,
  // not added to.
  ASSERT_TRUE(build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, t, plan).ok());
  // The fit is drawn twice, first for included and then for excluded points. Segments 1-2 and 2-3
  // touch the excluded point 2 and occur in both passes, so colour 4 is drawn over colour 2 there.
  EXPECT_EQ(plan, (DrawPlan{colour(6), sq(0), sq(1), sq(2), sq(3), sq(4),  //
                            colour(2), mv(0), ln(1), ln(2), ln(3), ln(4),  //
                            colour(4), mv(0), mv(1), ln(2), ln(3), mv(4)}));

  // The plan is full at this point, so the check below shows that a failure empties it.
  t.set_world(2.1, 2.4, 0, 40);
  EXPECT_EQ(build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, t, plan).message,
            "illegal range");
  EXPECT_TRUE(plan.empty());
  // never scaled
  EXPECT_TRUE(
      build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, PlotTransform{}, plan).ok());
  EXPECT_TRUE(plan.empty());
  // Having no data is a success with an empty plan here, whereas draw_column reports "Load Data"
  // for it.
  ws.data.reset();
  EXPECT_TRUE(build_paint_plan(ws.data.get(), ws.settings.options, ws.fit, t, plan).ok());
  EXPECT_TRUE(plan.empty());
}

TEST(PlotColours, TableAndBackground) {
  const uint32_t want[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                           0xFF0000, 0xFF00FF, 0x808000, 0xFFFFFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(plot_colour_rgb(i), want[i]) << i;
  // An index on either side of 0..7 gives the background colour.
  EXPECT_EQ(plot_colour_rgb(8), kBackgroundRgb);
  EXPECT_EQ(plot_colour_rgb(-1), kBackgroundRgb);
}

TEST(PaintErrorGate, ShowsAFailureOncePerView) {
  PlotTransform t;
  t.set_device_box(0, 0, 100, 100);
  t.set_world(0, 1, 0, 1);
  // The gate compares a failure with the last one it showed and the view it was shown for. Below,
  // a new world range, a new device box and a different failure each make it show again.
  PaintErrorGate gate;
  const Status illegal = Status::failure("illegal range", 251);
  EXPECT_TRUE(gate.should_show(illegal, t));
  EXPECT_FALSE(gate.should_show(illegal, t));  // the repaint after the message box
  t.set_world(0, 2, 0, 1);
  EXPECT_TRUE(gate.should_show(illegal, t));
  t.set_device_box(0, 0, 50, 100);
  EXPECT_TRUE(gate.should_show(illegal, t));
  EXPECT_TRUE(gate.should_show(Status::failure("row number out of range", 252), t));
  // Clearing forgets the last failure, so the same one in the same view is shown again.
  gate.clear();
  EXPECT_TRUE(gate.should_show(Status::failure("row number out of range", 252), t));
}

}  // namespace
}  // namespace qvex
