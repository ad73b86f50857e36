/*
 * Drives a shown plot view with mouse, scroll bar, dialog and worker-thread input, then checks the
 * workspace's limits, the interaction state and the painted pixels. The tests share a fixture that
 * plots a straight line over 0..100 in a 400 by 300 client area, so expected values can be worked
 * out by hand. Steps inside a test build on each other: a drag leaves a box, the zoom uses it, and
 * the next repaint wipes it. Painting waits for the event loop, so checks on its effects come
 * after processEvents.
 */
#include "ui/plot_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <thread>
#include <vector>

#include "session/session.h"
#include "ui/dialogs/display_limits_dialog.h"
#include "ui/plan_painter.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// Keeps messages in arrival order so that a test can compare the whole list, including an empty
// one. The vector has no lock, so messages must arrive on the thread that reads it.
class RecordingFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Columns 0 and 1 get x = i and y = slope * i, the other three stay zero. With n = 101 and slope 1
// both axes run over 0..100.
std::unique_ptr<DataSet> line_data(int n, double slope) {
  auto d = std::make_unique<DataSet>();
  d->npoints = n;
  d->ncols = 5;
  d->values.assign(static_cast<size_t>(5 * n), 0.0);
  for (int i = 0; i < n; ++i) {
    d->column(0)[i] = i;
    d->column(1)[i] = slope * i;
  }
  return d;
}

// A shown, active plot view of 400 by 300 client pixels over the points (i, i),
// in the classic view (no axes: the device box is the client area less 5).
struct PlotViewFixture : ::testing::Test {
  PlotViewFixture() : session(&frontend, "."), ws(session.workspace()), view(session) {
    // Must come before the view is painted: axes would take room from the device box and shift the
    // pixel positions used below.
    session.set_view(ViewSettings::parse("classic=true\n"));
    ws.data = line_data(101, 1.0);
    view.viewport()->setFixedSize(400, 300);
    view.show();
    // A press in an inactive window starts no tracking, so the mouse tests need the view active
    // first.
    QApplication::setActiveWindow(&view);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The data set was put straight into the workspace, so the view has to be told about it before
    // it can fit its limits to the points.
    view.data_loaded();
    QApplication::processEvents();
  }
  QWidget* client() { return view.viewport(); }
  // Qt position of a device point (y upwards).
  QPoint at(int x, int dev_y) { return {x, image_row(dev_y, client()->height())}; }

  // Declaration order matters: the session keeps to the frontend, ws refers into the session and
  // the view works on both, so they are built in this order and destroyed in reverse.
  RecordingFrontend frontend;
  Session session;
  Workspace& ws;
  PlotView view;
};

TEST_F(PlotViewFixture, MousePressMoveReleaseShowsReadoutAndDragsTheBox) {
  // device box 5..395 by 5..295 over 0..100: 3.9 pixels per x unit
  QTest::mousePress(client(), Qt::LeftButton, {}, at(200, 10));
  EXPECT_TRUE(view.interaction().crosshair_shown);
  // (200 - 5) / 3.9 = 50 picks the point. The second number is that point's y, not the cursor's,
  // which would be near 1.7. The title is padded to 49 characters.
  EXPECT_EQ(view.windowTitle().toStdString(), "50 50" + std::string(44, ' '));
  QTest::mouseMove(client(), at(5, 10));
  EXPECT_EQ(view.windowTitle().toStdString(), "0 0" + std::string(46, ' '));
  ws.fit.fit_valid = true;
  // With a valid fit the readout gains the fitted value and fit minus data: 98 - 100 = -2.
  ws.data->column(ws.data->shown_fit_col())[100] = 98;
  QTest::mouseMove(client(), at(395, 10));
  EXPECT_EQ(view.windowTitle().trimmed().toStdString(), "100 100 98 -2");
  QTest::mouseRelease(client(), Qt::LeftButton, {}, at(395, 10));
  EXPECT_FALSE(view.interaction().tracking);

  QTest::mousePress(client(), Qt::RightButton, {}, at(83, 20));
  QTest::mouseMove(client(), at(200, 100));
  QTest::mouseMove(client(), at(900, 200));  // kept inside the client area
  QTest::mouseRelease(client(), Qt::RightButton, {}, at(900, 200));
  const PlotInteraction& in = view.interaction();
  EXPECT_TRUE(in.box_drawn);
  EXPECT_FALSE(in.box_dragging);
  EXPECT_EQ(in.box_corner1, (DevPoint{83, 20}));
  // x = 900 is cut to 399, the last column of the 400 pixel wide client area.
  EXPECT_EQ(in.box_corner2, (DevPoint{399, 200}));
  const QImage& frame = view.frame();
  // Column 150 lies between the corners 83 and 200, so it crosses the bottom edge at 20 and the
  // top edge that the first move drew at 100.
  EXPECT_EQ(frame.pixel(150, image_row(20, 300)) & 0xFFFFFF, 0x7F7F7Fu);   // grey over white
  EXPECT_EQ(frame.pixel(150, image_row(100, 300)) & 0xFFFFFF, 0xFFFFFFu);  // the first box is gone

  view.box_zoom();
  EXPECT_DOUBLE_EQ(ws.view.shown.xmin, 20.0);      // (83 - 5) / 3.9
  EXPECT_DOUBLE_EQ(ws.view.shown.ymin, 15 / 2.9);  // 2.9 pixels per y unit
  EXPECT_TRUE(view.undo_zoom_enabled());
  QApplication::processEvents();
  EXPECT_FALSE(view.interaction().box_drawn);  // the repaint wiped it
  view.undo_zoom();
  EXPECT_DOUBLE_EQ(ws.view.shown.xmax, 100.0);
  EXPECT_TRUE(frontend.messages.empty());
  // The box went with the repaint, so a second zoom has nothing to work on and reports that.
  view.box_zoom();
  EXPECT_EQ(frontend.messages,
            (std::vector<std::string>{"Define box first holding down right mouse button"}));
}

TEST_F(PlotViewFixture, InactiveWindowIsOnlyActivated) {
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  // Some platforms refuse to move activation to the other window, and then the case cannot be set
  // up.
  if (view.isActiveWindow()) GTEST_SKIP() << "the platform keeps the view active";
  QTest::mousePress(client(), Qt::LeftButton, {}, at(200, 10));
  EXPECT_FALSE(view.interaction().tracking);
  EXPECT_FALSE(view.interaction().crosshair_shown);
}

TEST_F(PlotViewFixture, EnterLimitsDialogOkOrdersAndCancelKeeps) {
  // Queued before enter_limits, which blocks in the dialog's own event loop until this callback
  // closes it.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<DisplayLimitsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Enter Display Limits");
    EXPECT_EQ(dialog->field(0)->text(), "0");
    EXPECT_EQ(dialog->field(3)->text(), "100");
    dialog->field(0)->setText("60");
    dialog->field(1)->setText("20");
    dialog->accept();
  });
  view.enter_limits();
  EXPECT_DOUBLE_EQ(ws.view.shown.xmin, 20);
  EXPECT_DOUBLE_EQ(ws.view.shown.xmax, 60);
  EXPECT_DOUBLE_EQ(view.transform().world_xmin, 20);
  // The full range 0..100 maps to 10000 steps: xmin 20 gives 2000, the width 40 gives a page of
  // 4000, and the maximum is 10000 - 4000 + 1.
  EXPECT_EQ(view.horizontalScrollBar()->value(), 2000);
  EXPECT_EQ(view.horizontalScrollBar()->pageStep(), 4000);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 6001);

  QApplication::processEvents();
  // A page step moves the limits by a quarter of the shown width, 40 / 4 = 10, not by the bar's
  // whole page.
  view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_DOUBLE_EQ(ws.view.shown.xmin, 30);
  EXPECT_EQ(view.horizontalScrollBar()->value(), 3000);
  view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_DOUBLE_EQ(ws.view.shown.xmin, 30);  // one step per repaint
  EXPECT_EQ(view.horizontalScrollBar()->value(), 3000);

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<DisplayLimitsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->field(0)->setText("1");
    dialog->reject();
  });
  // The count is taken after the scrolling, so an entry added by the cancelled dialog would show.
  const size_t entries = static_cast<size_t>(ws.view.zoom_history.count());
  view.enter_limits();
  EXPECT_DOUBLE_EQ(ws.view.shown.xmin, 30);
  EXPECT_EQ(static_cast<size_t>(ws.view.zoom_history.count()), entries);
}

TEST_F(PlotViewFixture, PaintErrorIsShownOncePerView) {
  for (int i = 0; i < 101; ++i) ws.data->column(0)[i] = 7;  // every x equal: never drawable
  view.data_loaded();
  for (int i = 0; i < 3; ++i) {
    view.redraw();
    QApplication::processEvents();
  }
  EXPECT_EQ(frontend.messages, (std::vector<std::string>{"illegal range"}));
}

TEST_F(PlotViewFixture, UpdatesFromAWorkerCoalesce) {
  // Drains paints still due from the fixture, so that the count taken next is steady.
  QApplication::processEvents();
  const int before = view.render_count();
  std::thread worker([this] {
    for (int i = 0; i < 1000; ++i) view.post_update(i % 2 == 0);
  });
  worker.join();
  EXPECT_TRUE(view.update_pending());
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(view.update_pending());
  EXPECT_EQ(view.render_count(), before + 1);
}

}  // namespace
}  // namespace qvex
