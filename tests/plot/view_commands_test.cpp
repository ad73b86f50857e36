/*
 * Runs the view commands on one workspace, transform and interaction state. Loading sets the full
 * extent, the view shown and the first history entry; zooming, typed limits and automatic scaling
 * then add an entry each, while scrolling and y rescaling add none. Undo drops the newest entry
 * and returns to the one before it, so it needs at least two. Commands that take the transform
 * move its world along with the view, which later box corners and scroll steps depend on.
 */
#include "plot/view_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "plot_fixture.h"

namespace qvex {
namespace {

std::vector<std::string> history(const Workspace& ws) {
  std::vector<std::string> out;
  const RingItem* newest = ws.view.zoom_history.current();
  if (newest == nullptr) return out;
  // The ring is circular and current() is its newest item, so the item after it is the oldest. The
  // end test comes after the push, which lets a ring of one item, whose next is itself, still
  // yield its text.
  for (const RingItem* r = newest->next;; r = r->next) {  // from the oldest
    out.push_back(r->text);
    if (r == newest) break;
  }
  return out;
}

void expect_view(const ViewLimits& v, double xmin, double xmax, double ymin, double ymax) {
  EXPECT_DOUBLE_EQ(v.xmin, xmin);
  EXPECT_DOUBLE_EQ(v.xmax, xmax);
  EXPECT_DOUBLE_EQ(v.ymin, ymin);
  EXPECT_DOUBLE_EQ(v.ymax, ymax);
}

// Data over 0..10000 in x and y (one scroll unit = 1), a 1000 by 1000 device box.
struct ViewFixture : ::testing::Test {
  ViewFixture() {
    ws.data = make_data({0, 2500, 5000, 7500, 10000}, {0, 2500, 5000, 7500, 10000});
    // The device box is set before the data is scaled, so the first view already gets its scale of
    // 1000 / 10000 = 0.1 pixel per unit. The tests count history entries from the one made here.
    t.set_device_box(0, 0, 1000, 1000);
    EXPECT_TRUE(auto_scale_at_load(ws, t).ok());
  }
  // Places a view without going through a command, so the history gets no entry and the counts in
  // the tests stay exact.
  void set_view(double xmin, double xmax, double ymin, double ymax) {
    ws.view.shown = {xmin, xmax, ymin, ymax};
    show_view(ws.view, t);
  }
  void box(DevPoint a, DevPoint b) {
    in.box_corner1 = a;
    in.box_corner2 = b;
    in.box_drawn = true;
  }
  Workspace ws;
  PlotTransform t;
  PlotInteraction in;
};

TEST_F(ViewFixture, AutoScaleAtLoadSetsExtentViewAndOneHistoryEntry) {
  expect_view(ws.view.extent, 0, 10000, 0, 10000);
  expect_view(ws.view.shown, 0, 10000, 0, 10000);
  EXPECT_EQ(history(ws), (std::vector<std::string>{"0 10000 0 10000"}));
  // The single entry is the view shown itself, so there is nothing to go back to.
  EXPECT_FALSE(undo_zoom_enabled(ws.view));
  EXPECT_DOUBLE_EQ(t.xscale, 0.1);
  ws.data.reset();
  EXPECT_EQ(auto_scale_at_load(ws, t).message, "Load Data");
}

TEST_F(ViewFixture, TwoZoomsAndTwoUndosReturnToTheFullView) {
  box({100, 200}, {300, 600});
  ASSERT_TRUE(box_zoom(ws.view, t, in).ok());
  expect_view(ws.view.shown, 1000, 3000, 2000, 6000);
  box({500, 500}, {0, 0});  // corners in any order
  ASSERT_TRUE(box_zoom(ws.view, t, in).ok());
  // Correct only if the first zoom also moved the transform: x now has 1000 / 2000 = 0.5 pixel per
  // unit, so pixel 500 is 1000 + 1000 = 2000, and y has 0.25, so pixel 500 is 2000 + 2000 = 4000.
  expect_view(ws.view.shown, 1000, 2000, 2000, 4000);
  EXPECT_EQ(history(ws), (std::vector<std::string>{"0 10000 0 10000", "1000 3000 2000 6000",
                                                   "1000 2000 2000 4000"}));
  EXPECT_TRUE(undo_zoom_enabled(ws.view));

  ASSERT_TRUE(undo_zoom(ws.view, t).ok());
  expect_view(ws.view.shown, 1000, 3000, 2000, 6000);
  EXPECT_DOUBLE_EQ(t.world_xmax, 3000);
  ASSERT_TRUE(undo_zoom(ws.view, t).ok());
  expect_view(ws.view.shown, 0, 10000, 0, 10000);
  EXPECT_EQ(history(ws), (std::vector<std::string>{"0 10000 0 10000"}));
  EXPECT_FALSE(undo_zoom_enabled(ws.view));
  EXPECT_EQ(undo_zoom(ws.view, t).message, "no previous view");
  EXPECT_EQ(history(ws).size(), 1u);  // the view shown keeps its entry
  ws.view.zoom_history.clear();
  EXPECT_EQ(undo_zoom(ws.view, t).message, "no previous view");
}

TEST_F(ViewFixture, BoxZoomMessages) {
  EXPECT_EQ(box_zoom(ws.view, t, in).message, "Define box first holding down right mouse button");
  // This box has no height and the next one no width. Either would give an empty range, so both
  // are refused with the view and history unchanged.
  box({100, 200}, {300, 200});
  EXPECT_EQ(box_zoom(ws.view, t, in).message, "illegal range");
  box({100, 200}, {100, 400});
  EXPECT_EQ(box_zoom(ws.view, t, in).message, "illegal range");
  expect_view(ws.view.shown, 0, 10000, 0, 10000);
  EXPECT_EQ(history(ws).size(), 1u);
}

TEST_F(ViewFixture, EnterLimitsReadsOrdersAndRemembers) {
  set_view(1, 2.5, -3, 1e-7);
  EXPECT_EQ(display_limit_fields(ws.view.shown),
            (std::array<std::string, 4>{"1", "2.5", "-3", "1e-07"}));
  struct Case {
    const char* name;
    // Fields stand in the order xmin, xmax, ymin, ymax. A leading number is enough, so 8abc gives
    // 8, while text without one leaves the old limit. -1e999 overflows to minus infinity and is
    // dropped the same way. Each pair is sorted afterwards: 5e1 and -1 become -1 and 50.
    std::array<std::string, 4> fields;
    ViewLimits want;
  } cases[] = {
      {"pairs ordered", {"10", "2", "5e1", "-1"}, {2, 10, -1, 50}},
      {"a field that does not convert keeps its member", {"x", "", "7", "8abc"}, {1, 2.5, 7, 8}},
      {"only 20 characters are read",
       {"0", "123456789012345678909", "0", "1"},
       {0, 12345678901234567890.0, 0, 1}},
      {"infinities and NaN keep the member", {"inf", "nan", "-1e999", "4"}, {1, 2.5, -3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept members come from the view shown, which the previous case has changed, so each case
    // starts from the same view. The history is not reset, hence the count relative to before.
    set_view(1, 2.5, -3, 1e-7);
    const size_t before = history(ws).size();
    accept_display_limits(ws.view, c.fields);
    expect_view(ws.view.shown, c.want.xmin, c.want.xmax, c.want.ymin, c.want.ymax);
    ASSERT_EQ(history(ws).size(), before + 1);
    EXPECT_EQ(history(ws).back(), format_view(c.want));
  }
}

TEST_F(ViewFixture, AutoScaleTakesTheFitIntoTheYRange) {
  set_view(1000, 2000, 1000, 2000);
  set_column(*ws.data, ws.data->shown_fit_col(), {-500, 0, 0, 0, 12000});
  ASSERT_TRUE(auto_scale_command(ws, t).ok());
  expect_view(ws.view.shown, 0, 10000, 0, 10000);  // without a valid fit: the data alone
  ws.fit.fit_valid = true;
  ASSERT_TRUE(auto_scale_command(ws, t).ok());
  expect_view(ws.view.shown, 0, 10000, -500, 12000);
  // The extent stays the range of the data alone even when the fit stretches the view beyond it.
  expect_view(ws.view.extent, 0, 10000, 0, 10000);
  EXPECT_EQ(history(ws).back(), "0 10000 -500 12000");
  EXPECT_DOUBLE_EQ(t.world_ymin, -500);
  ws.data.reset();
  EXPECT_EQ(auto_scale_command(ws, t).message, "Load Data");
}

TEST_F(ViewFixture, RescaleYUsesDataAndFitOverTheViewsXRange) {
  set_column(*ws.data, ws.data->shown_fit_col(), {-100, 2000, 5600, 7000, 20000});
  ws.fit.fit_valid = true;
  set_view(2000, 8000, 0, 1);
  ws.fit.auto_scale_y = false;
  ASSERT_TRUE(rescale_y(ws, t).ok());
  // With auto_scale_y off the call still succeeds but leaves the y range as it was.
  expect_view(ws.view.shown, 2000, 8000, 0, 1);
  ws.fit.auto_scale_y = true;
  ASSERT_TRUE(rescale_y(ws, t).ok());
  // The lower end 2000 comes from the fit at point 1 and the upper end 7500 from the data at point
  // 3. The fit values -100 and 20000 belong to points outside 2000..8000 and must not count.
  expect_view(ws.view.shown, 2000, 8000, 2000, 7500);  // points 1..3 only
  EXPECT_DOUBLE_EQ(t.world_xmin, 2000);
  EXPECT_DOUBLE_EQ(t.world_ymax, 7500);
  EXPECT_EQ(history(ws).size(), 1u);
  // No point lies in 3000..4000, so there is no minimum or maximum to take over.
  set_view(3000, 4000, 10, 20);  // between two points: the y range is kept
  ASSERT_TRUE(rescale_y(ws, t).ok());
  expect_view(ws.view.shown, 3000, 4000, 10, 20);
}

TEST_F(ViewFixture, ScrollBarSettings) {
  set_view(1000, 3000, 2000, 2500);
  const auto s = scroll_bar_settings(ws.view);
  ASSERT_TRUE(s.has_value());
  // The numbers are the start of the view, 10000 - 2000 + 1 = 8001, and the width of the view.
  EXPECT_EQ(s->horizontal, (ScrollBarSetting{1000, 8001, 2000}));
  // y grows upwards but the bar counts downwards, so the position is taken from the upper limit:
  // 10000 - 2500 + 1 = 7501. The second number is 10000 - 500 + 1 = 9501.
  EXPECT_EQ(s->vertical, (ScrollBarSetting{7501, 9501, 500}));  // from the top
  set_view(0, 10000, 0, 10000);
  EXPECT_EQ(scroll_bar_settings(ws.view)->horizontal, (ScrollBarSetting{0, 1, 10000}));
  EXPECT_EQ(scroll_bar_settings(ws.view)->vertical, (ScrollBarSetting{1, 1, 10000}));
  // An extent without width has no length to measure positions against, so there are no settings
  // at all.
  ws.view.extent.xmax = ws.view.extent.xmin;
  EXPECT_FALSE(scroll_bar_settings(ws.view).has_value());
}

TEST_F(ViewFixture, ScrollStepsStayInsideTheExtent) {
  struct Case {
    const char* name;
    bool vertical;
    ViewLimits from;
    // A line step is a tenth of the view and a page step its full width. At an end of the extent
    // the view is shifted back, not cut: 9000..9950 plus 95 would end at 10045, so it becomes
    // 9050..10000, still 950 wide. Vertically, back means towards larger y.
    ScrollAction action;
    int32_t slider;
    // True means the step was accepted, not that the view moved: a line step at full view returns
    // true with the limits unchanged. A slider already in place and kOther return false.
    bool applied;
    ViewLimits want;
  } cases[] = {
      {"line right at full view",
       false,
       {0, 10000, 0, 10000},
       ScrollAction::kLineForward,
       0,
       true,
       {0, 10000, 0, 10000}},
      {"line left at full view",
       false,
       {0, 10000, 0, 10000},
       ScrollAction::kLineBack,
       0,
       true,
       {0, 10000, 0, 10000}},
      {"line up at full view",
       true,
       {0, 10000, 0, 10000},
       ScrollAction::kLineBack,
       0,
       true,
       {0, 10000, 0, 10000}},
      {"line down at full view",
       true,
       {0, 10000, 0, 10000},
       ScrollAction::kLineForward,
       0,
       true,
       {0, 10000, 0, 10000}},
      {"line right",
       false,
       {1000, 2000, 0, 1},
       ScrollAction::kLineForward,
       0,
       true,
       {1100, 2100, 0, 1}},
      {"page left",
       false,
       {3000, 4000, 0, 1},
       ScrollAction::kPageBack,
       0,
       true,
       {2000, 3000, 0, 1}},
      {"right past the end stops at the extent",
       false,
       {9000, 9950, 0, 1},
       ScrollAction::kLineForward,
       0,
       true,
       {9050, 10000, 0, 1}},
      {"left past the start stops at the extent",
       false,
       {50, 1050, 0, 1},
       ScrollAction::kLineBack,
       0,
       true,
       {0, 1000, 0, 1}},
      {"slider dragged",
       false,
       {0, 1000, 0, 1},
       ScrollAction::kSliderTrack,
       3000,
       true,
       {3000, 4000, 0, 1}},
      {"slider released past the end",
       false,
       {0, 1000, 0, 1},
       ScrollAction::kSliderRelease,
       9900,
       true,
       {9000, 10000, 0, 1}},
      {"slider where it is",
       false,
       {1000, 2000, 0, 1},
       ScrollAction::kSliderTrack,
       1000,
       false,
       {1000, 2000, 0, 1}},
      {"other actions do nothing",
       false,
       {1000, 2000, 0, 1},
       ScrollAction::kOther,
       0,
       false,
       {1000, 2000, 0, 1}},
      {"line up shows larger y",
       true,
       {0, 1, 0, 1000},
       ScrollAction::kLineBack,
       0,
       true,
       {0, 1, 100, 1100}},
      {"page down below the start stops",
       true,
       {0, 1, 500, 1500},
       ScrollAction::kPageForward,
       0,
       true,
       {0, 1, 0, 1000}},
      // the slider of 1000 at the top (position 0) shows the top of the extent
      {"vertical slider to the top",
       true,
       {0, 1, 0, 1000},
       ScrollAction::kSliderTrack,
       0,
       true,
       {0, 1, 9000, 10000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_view(c.from.xmin, c.from.xmax, c.from.ymin, c.from.ymax);
    // An accepted step leaves this flag set and would block the next case, so it is cleared here
    // by hand.
    in.scrolling = false;
    const bool applied = c.vertical ? scroll_vertical(ws.view, t, in, c.action, c.slider)
                                    : scroll_horizontal(ws.view, t, in, c.action, c.slider);
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(in.scrolling, c.applied);
    expect_view(ws.view.shown, c.want.xmin, c.want.xmax, c.want.ymin, c.want.ymax);
    EXPECT_DOUBLE_EQ(t.world_xmin, c.want.xmin);
    EXPECT_DOUBLE_EQ(t.world_ymin, c.want.ymin);
  }
  EXPECT_EQ(history(ws).size(), 1u);
}

TEST_F(ViewFixture, OneScrollStepPerRepaint) {
  set_view(1000, 2000, 1000, 2000);
  EXPECT_TRUE(scroll_horizontal(ws.view, t, in, ScrollAction::kLineForward, 0));
  // The first step is still waiting for its repaint, so further steps are refused on both bars and
  // the view has moved by 100 only once. repainted() opens the way again.
  EXPECT_FALSE(scroll_horizontal(ws.view, t, in, ScrollAction::kLineForward, 0));
  EXPECT_FALSE(scroll_vertical(ws.view, t, in, ScrollAction::kLineForward, 0));
  expect_view(ws.view.shown, 1100, 2100, 1000, 2000);
  in.repainted();
  EXPECT_TRUE(scroll_vertical(ws.view, t, in, ScrollAction::kLineForward, 0));
  expect_view(ws.view.shown, 1100, 2100, 900, 1900);
  // Cleared so that the refusal below comes from the extent and not from the pending vertical
  // step.
  in.scrolling = false;
  ws.view.extent.xmax = ws.view.extent.xmin;  // a zero-width extent ignores the bars
  EXPECT_FALSE(scroll_horizontal(ws.view, t, in, ScrollAction::kPageForward, 0));
}

}  // namespace
}  // namespace qvex
