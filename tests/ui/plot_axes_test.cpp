// The plot's frame with axes in the window: the plot inside it, the mouse in
// data coordinates, and the picture without the axes unchanged.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <string>

#include "plot/axis_ticks.h"
#include "session/menu_rules.h"
#include "ui/plan_painter.h"
#include "ui/plot_view.h"
#include "ui_fixture.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

using testing::WindowTest;

class PlotAxesTest : public WindowTest {
 protected:
  // The decay example in a 700 by 500 window under the view settings `ini`.
  QImage painted(const std::string& ini) {
    reopen_with_view(ini);
    if (opened_) {
      EXPECT_TRUE(session->open_workspace("interp.ini"));
    } else {
      open_decay();
      opened_ = true;
    }
    window->resize(700, 500);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->plot_view()->redraw();
    window->plot_view()->viewport()->repaint();
    return window->plot_view()->frame();
  }
  const PlotTransform& t() { return window->plot_view()->transform(); }
  QWidget* client() { return window->plot_view()->viewport(); }
  QPoint at(double x, double y) {
    return {t().to_dev_x(x), image_row(t().to_dev_y(y), client()->height())};
  }
  // The first number of the window title: the readout's x of the point
  // nearest to the crosshair.
  double readout_x() { return std::strtod(window->windowTitle().toStdString().c_str(), nullptr); }

 private:
  bool opened_ = false;
};

int count_rgb(const QImage& image, QRgb rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
  return n;
}

TEST_F(PlotAxesTest, ThePlotIsDrawnInsideAFrameWithAxes) {
  const QImage axes = painted("");
  const PlotTransform& box = t();
  // room on the left for the y labels and below for the x labels and title
  EXPECT_GT(box.dev_left, 30);
  EXPECT_GT(box.dev_bottom, 30);
  EXPECT_LT(box.dev_right, client()->width() - 5);
  // the frame's corners are drawn, nothing of the plot is outside it
  const int top = image_row(box.dev_top, axes.height()),
            bottom = image_row(box.dev_bottom, axes.height());
  EXPECT_EQ(axes.pixel(box.dev_left, top) & 0xFFFFFF, 0u);
  EXPECT_EQ(axes.pixel(box.dev_right, bottom) & 0xFFFFFF, 0u);
  for (int x = box.dev_right + 1; x < axes.width(); ++x)
    for (int y = top; y <= bottom; ++y)
      ASSERT_EQ(axes.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << " " << y;
  // labels: ink left of the frame and under it
  int left_ink = 0, under_ink = 0;
  for (int y = 0; y < axes.height(); ++y)
    for (int x = 0; x < box.dev_left - 6; ++x)
      left_ink += (axes.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  for (int y = bottom + 6; y < axes.height(); ++y)
    for (int x = 0; x < axes.width(); ++x) under_ink += (axes.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(left_ink, 100);
  EXPECT_GT(under_ink, 100);
  if (const char* shots = std::getenv("QVEX_SHOT_DIR")) axes.save(QString(shots) + "/axes.png");

  // the grid is drawn under the plot in light grey
  const QImage grid = painted("grid=true\n");
  EXPECT_GT(count_rgb(grid, 0xD2DEF0), 500);
  EXPECT_EQ(count_rgb(axes, 0xD2DEF0), 0);
  if (const char* shots = std::getenv("QVEX_SHOT_DIR")) grid.save(QString(shots) + "/grid.png");
}

TEST_F(PlotAxesTest, WithoutAxesOrInTheClassicViewThePictureIsTheClassicOne) {
  const QImage classic = painted("classic=true\n");
  EXPECT_EQ(t().dev_left, 5);
  EXPECT_EQ(t().dev_bottom, 5);
  EXPECT_EQ(painted("axes=false\n"), classic);
  EXPECT_EQ(painted("classic=true\naxes=true\ngrid=true\n"), classic);
  EXPECT_NE(painted("axes=true\n"), classic);
}

TEST_F(PlotAxesTest, TheMouseWorksInDataCoordinatesInsideTheFrame) {
  painted("");
  const double pixel_x = 1 / t().xscale, pixel_y = 1 / t().yscale;
  QTest::mousePress(client(), Qt::LeftButton, {}, at(2.02, 5));
  EXPECT_NEAR(readout_x(), 2.02, pixel_x);
  QTest::mouseMove(client(), at(6.98, 5));
  EXPECT_NEAR(readout_x(), 6.98, pixel_x);
  QTest::mouseRelease(client(), Qt::LeftButton, {}, at(7, 5));

  QTest::mousePress(client(), Qt::RightButton, {}, at(1, 2));
  QTest::mouseMove(client(), at(3, 6));
  QTest::mouseRelease(client(), Qt::RightButton, {}, at(3, 6));
  window->plot_view()->box_zoom();
  const Workspace& ws = session->workspace();
  EXPECT_NEAR(ws.view.shown.xmin, 1, pixel_x);
  EXPECT_NEAR(ws.view.shown.xmax, 3, pixel_x);
  EXPECT_NEAR(ws.view.shown.ymin, 2, pixel_y);
  EXPECT_NEAR(ws.view.shown.ymax, 6, pixel_y);
}

TEST_F(PlotAxesTest, TheAxisTitlesComeFromTheDataFilesHeader) {
  write("named.dat", "# time counts\n0 1\n1 2\n2 5\n");
  write("plain.dat", "0 1\n1 2\n2 5\n");
  ASSERT_TRUE(session->load_data_from((dir_ / "named.dat").string()).ok());
  AxisTitles titles = axis_titles(session->data_header_fields());
  EXPECT_EQ(titles.x, "time");
  EXPECT_EQ(titles.y, "counts");
  ASSERT_TRUE(session->load_data_from((dir_ / "plain.dat").string()).ok());
  titles = axis_titles(session->data_header_fields());
  EXPECT_EQ(titles.x, "x");
  EXPECT_EQ(titles.y, "y");
}

QAction* view_item(QMenu* menu, const char* key) {
  for (QAction* a : menu->actions())
    if (a->objectName() == key) return a;
  return nullptr;
}

TEST_F(PlotAxesTest, TheViewMenuTurnsTheAxesAndTheGridOverAndKeepsThemInTheViewSettings) {
  painted("; mine\n");
  write("qvex.ini", "data file name  decay.dat\n");
  const std::string state_before = read("qvex.ini");
  QMenu* view = window->view_menu();
  ASSERT_NE(view, nullptr);
  // after Scale, before Help
  const QList<QAction*> bar = window->menuBar()->actions();
  const qsizetype at = bar.indexOf(view->menuAction());
  ASSERT_GT(at, 0);
  EXPECT_EQ(bar[at - 1], window->menu(kMenuScale)->menuAction());
  EXPECT_EQ(bar[at + 1], window->action(kCmdHelp));
  QAction* axes = view_item(view, "axes");
  QAction* grid = view_item(view, "grid");
  ASSERT_NE(axes, nullptr);
  ASSERT_NE(grid, nullptr);
  emit view->aboutToShow();
  EXPECT_TRUE(axes->isChecked());
  EXPECT_FALSE(grid->isChecked());

  grid->trigger();
  EXPECT_TRUE(session->view().flag("grid", false));
  axes->trigger();
  EXPECT_EQ(window->plot_view()->transform().dev_left, 5);  // the plot fills the window again
  EXPECT_EQ(read("config/quorvex/view.ini"), "; mine\ngrid=true\naxes=false\n");
  EXPECT_EQ(read("qvex.ini"), state_before);
  axes->trigger();
  EXPECT_GT(window->plot_view()->transform().dev_left, 30);
  emit view->aboutToShow();
  EXPECT_TRUE(axes->isChecked());
  EXPECT_TRUE(grid->isChecked());
  EXPECT_TRUE(said().empty());

  // not in the classic view
  reopen_with_view("classic=true\n");
  EXPECT_EQ(window->view_menu(), nullptr);
  for (QAction* a : window->menuBar()->actions()) EXPECT_NE(a->text(), "&View");
}

}  // namespace
}  // namespace qvex
