/*
 * Feeds mouse positions in device pixels to the interaction functions and compares the outlines
 * they toggle with the recorder's text log. Toggling the same outline twice removes it, so two
 * equal log entries in a row mean drawn, then erased. Button 1 tracks a crosshair with a title
 * readout and button 2 drags a box; both keep their state in PlotInteraction. The region commands
 * turn the box corners into world limits stored as text in the region ring, and show_regions goes
 * the other way.
 */
#include "plot/plot_interaction.h"

#include <gtest/gtest.h>

#include "plot_fixture.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

using Log = std::vector<std::string>;

// Without a fit the title holds x and y; with one it adds the fit and fit minus y, as in 2.5 - 2 =
// 0.5. Numbers carry at most six significant digits.
TEST(CrosshairTitle, TwoOrFourNumbersIn49Characters) {
  const double f = 2.5, big = -1.23456789e-300;
  struct Case {
    double x, y;
    const double* fit;
    std::string want;
  } cases[] = {
      {1, 2, nullptr, "1 2 "},
      {1.5, 2, &f, "1.5 2 2.5 0.5"},
      {-1.25e-5, 1e300, nullptr, "-1.25e-05 1e+300 "},
      // 4 numbers of 13 characters and 3 blanks are cut to 49
      {big, big, &big, "-1.23457e-300 -1.23457e-300 -1.23457e-300 0"},
      {big, 1, &big, "-1.23457e-300 1 -1.23457e-300 -1"},
      {-123456, -1.23456e+300, &big, "-123456 -1.23456e+300 -1.23457e-300 1.23456e+300"},
      {-1234567, -1.23456e+300, &big, "-1.23457e+06 -1.23456e+300 -1.23457e-300 1.23456e+3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string title = crosshair_title(c.x, c.y, c.fit);
    ASSERT_EQ(title.size(), 49u);
    // Shorter titles are filled with blanks to 49. In the last case the first three numbers and
    // their blanks take 41 characters, which leaves room for only 1.23456e of the fourth.
    const std::string want =
        c.want.size() >= 49 ? c.want.substr(0, 49) : c.want + std::string(49 - c.want.size(), ' ');
    EXPECT_EQ(title, want);
  }
}

// Points x = 0, 10, 20, 30 with y = 1, 10, 100, 1000 on a 100 by 100 client area
// (device box 5..95, 3 pixels per x unit); world 0..30 by 0..1000.
struct InteractionFixture : ::testing::Test {
  InteractionFixture() {
    ws.data = make_data({0, 10, 20, 30}, {1, 10, 100, 1000});
    // The fit column is filled from the start, but the readout ignores it until ws.fit.fit_valid
    // is set.
    set_column(*ws.data, ws.data->shown_fit_col(), {2, 20, 50, 900});
    fit_device_box(t, client);
    t.set_world(0, 30, 0, 1000);
  }
  Workspace ws;
  PlotTransform t;
  PlotInteraction in;
  OutlineRecorder canvas;
  const ClientSize client{100, 100};
};

TEST_F(InteractionFixture, CrosshairFollowsTheNearestPointWhileButton1IsHeld) {
  EXPECT_FALSE(mouse_move(ws, t, in, canvas, {50, 50}, client).has_value());  // not tracking
  button1_down(in);
  // device x 35 is x = 10 (3 pixels per unit); point 1 has y = 10 at device y 5 + 0.91 -> 6
  auto title = mouse_move(ws, t, in, canvas, {35, 80}, client);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->substr(0, 5), "10 10");
  EXPECT_EQ(title->find_first_not_of(' ', 5), std::string::npos);
  EXPECT_EQ(canvas.log, (Log{"cross 35 6"}));
  EXPECT_TRUE(in.crosshair_shown);

  ws.fit.fit_valid = true;
  // The title pairs the mouse's own x, (67 - 5) / 3 = 20.6667, with the values of the nearest
  // point: y 100, fit 50 and 50 - 100 = -50. The crosshair's y is that of the point, 100 * 0.09 +
  // 5 = 14, not the mouse's 0.
  title = mouse_move(ws, t, in, canvas, {67, 0}, client);  // x = 20.667: point 2
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->substr(0, 24), "20.6667 100 50 -50      ");
  EXPECT_EQ(canvas.log, (Log{"cross 35 6", "cross 35 6", "cross 67 14"}));  // old one removed

  // on a log y axis the readout is in log10 values
  ws.data->y_log = true;
  // The world has to be given in log10 units as well; on the old 0..1000 range a y of 3 would land
  // on the bottom pixel 5 instead of 95. The fit of 900 then reads as log10(900) = 2.95424.
  t.set_world(0, 30, 0, 3);
  title = mouse_move(ws, t, in, canvas, {95, 0}, client);  // x = 30: point 3
  EXPECT_EQ(title->substr(0, 34), "30 3 2.95424 -0.0457575           ");
  EXPECT_EQ(canvas.log.back(), "cross 95 95");

  button1_up(in);
  canvas.log.clear();
  EXPECT_FALSE(mouse_move(ws, t, in, canvas, {40, 40}, client).has_value());
  EXPECT_TRUE(canvas.log.empty());
}

TEST_F(InteractionFixture, NoReadoutWithoutTransformOrData) {
  button1_down(in);
  // A new transform has no scale yet. Button 1 is held for both moves, so the missing title comes
  // from the transform in the first and from the data in the second.
  PlotTransform fresh;
  EXPECT_FALSE(mouse_move(ws, fresh, in, canvas, {40, 40}, client).has_value());
  ws.data.reset();
  EXPECT_FALSE(mouse_move(ws, t, in, canvas, {40, 40}, client).has_value());
  EXPECT_TRUE(canvas.log.empty());
}

TEST_F(InteractionFixture, DragBoxStaysInsideTheClientArea) {
  button2_down(in, canvas, {-3, 7});
  EXPECT_EQ(in.box_corner1, (DevPoint{0, 7}));
  EXPECT_TRUE(in.box_dragging);
  mouse_move(ws, t, in, canvas, {20, 30}, client);
  mouse_move(ws, t, in, canvas, {500, -9}, client);
  EXPECT_EQ(in.box_corner2, (DevPoint{99, 0}));
  button2_up(in, canvas, {600, -1}, client);  // the same limited position: nothing redrawn
  // The first move only draws, as no box was there before. The second erases that box and draws
  // the new one, limited to 99, the last pixel of a client area 100 wide.
  EXPECT_EQ(canvas.log, (Log{"box 0 7 20 30", "box 0 7 20 30", "box 0 7 99 0"}));
  EXPECT_TRUE(in.box_drawn);
  EXPECT_FALSE(in.box_dragging);

  // a release elsewhere redraws it there; the next press removes it
  canvas.log.clear();
  button2_down(in, canvas, {10, 10});
  button2_up(in, canvas, {40, 50}, client);
  EXPECT_EQ(canvas.log, (Log{"box 0 7 99 0", "box 10 10 40 50"}));
  EXPECT_EQ(in.box_corner2, (DevPoint{40, 50}));

  in.repainted();  // a repaint wipes the box: the next press draws nothing away
  canvas.log.clear();
  button2_down(in, canvas, {1, 1});
  EXPECT_TRUE(canvas.log.empty());
}

TEST_F(InteractionFixture, RegionsFromTheBox) {
  Status s = add_region_from_box(ws, t, in, false);
  EXPECT_EQ(s.message, "Draw box around desired region first (button 2).");
  EXPECT_TRUE(ws.view.region_ring.empty());

  in.box_corner1 = {35, 95};  // x 10, y 1000
  in.box_corner2 = {5, 50};   // x 0, y 500
  in.box_drawn = true;
  ASSERT_TRUE(add_region_from_box(ws, t, in, false).ok());
  // Region text runs xmin ymin xmax ymax, unlike the view text of the zoom history, which runs
  // xmin xmax ymin ymax. The corners are sorted: device x 35 and 5 give 0 and 10, device y 95 and
  // 50 give 500 and 1000.
  EXPECT_EQ(ws.view.region_ring.current()->text, "0 500 10 1000");
  EXPECT_EQ(ws.view.region_ring.current()->mark, 0);
  // The last argument ends up as the mark of the stored region.
  ASSERT_TRUE(add_region_from_box(ws, t, in, true).ok());
  EXPECT_EQ(ws.view.region_ring.current()->mark, 1);

  remove_last_region_command(ws, in);
  // Removing a region also drops the box, so a new region needs a new drag.
  EXPECT_FALSE(in.box_drawn);
  EXPECT_EQ(ws.view.region_ring.count(), 1);
  in.box_drawn = true;
  remove_all_regions_command(ws, in);
  EXPECT_FALSE(in.box_drawn);
  EXPECT_TRUE(ws.view.region_ring.empty());
  in.box_drawn = true;
  remove_all_regions_command(ws, in);  // nothing to remove: the box stays
  EXPECT_TRUE(in.box_drawn);
}

TEST_F(InteractionFixture, ShowRegionsOutlinesNewestThenOldestOn) {
  show_regions(ws, t, in, canvas);
  EXPECT_TRUE(canvas.log.empty());
  for (const char* text : {"0 0 10 100", "10 100 20 200", "20 200 30 300"})
    ASSERT_TRUE(ws.view.region_ring.ring_add_item(text).ok());
  in.box_corner1 = {1, 2};
  in.box_corner2 = {3, 4};
  in.box_drawn = true;
  show_regions(ws, t, in, canvas);
  // The first entry erases the box that was showing. The newest region follows, x 20..30 and y
  // 200..300 becoming 65 23 95 32, and then the other two from the oldest on.
  EXPECT_EQ(canvas.log,
            (Log{"box 1 2 3 4", "box 65 23 95 32", "box 5 5 35 14", "box 35 14 65 23"}));
  // The last region outlined takes over the box corners, replacing 1 2 and 3 4.
  EXPECT_EQ(in.box_corner1, (DevPoint{35, 14}));
  EXPECT_EQ(in.box_corner2, (DevPoint{65, 23}));
}

}  // namespace
}  // namespace qvex
