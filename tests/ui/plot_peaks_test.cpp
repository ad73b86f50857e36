// The peaks example fitted and painted by the plot view on the offscreen
// platform; the picture is kept in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "params/param_ops.h"
#include "session/session.h"
#include "ui/plan_painter.h"
#include "ui/plot_view.h"

namespace qvex {
namespace {

// Forwards the core's redraws to the view from whichever thread they come.
class ViewFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override {
    std::lock_guard<std::mutex> guard(mutex);
    messages.push_back(text);
  }
  void redraw(bool) override {
    if (view) view->post_update(false);
  }
  void rescale_y() override {
    if (view) view->post_update(true);
  }
  void data_loaded() override {
    if (view) view->data_loaded();
  }
  PlotView* view = nullptr;
  std::mutex mutex;
  std::vector<std::string> messages;
};

int count_rgb(const QImage& image, QRgb rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
  return n;
}

TEST(PlotPeaks, FittedPeaksAreDrawnAsDataAndCurve) {
  // the example names its files relative to its folder, as a user starts it there
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QVEX_SOURCE_DIR "/examples/peaks"));
  struct Back {
    QString dir;
    ~Back() { QDir::setCurrent(dir); }
  } back{previous};
  ViewFrontend frontend;
  Session session(&frontend, QVEX_BINARY_DIR "/bin");
  PlotView view(session);
  frontend.view = &view;
  view.viewport()->setFixedSize(800, 500);
  view.show();
  QApplication::processEvents();
  ASSERT_TRUE(session.open_workspace("qvex.ini"))
      << (frontend.messages.empty() ? "" : frontend.messages.front());
  Workspace& ws = session.workspace();
  ASSERT_TRUE(ws.data);
  EXPECT_FALSE(view.undo_zoom_enabled());

  std::vector<int> all(static_cast<size_t>(ws.params.nparams));
  std::iota(all.begin(), all.end(), 1);
  ASSERT_TRUE(mark_selection(ws, all).ok());
  session.start_fit();
  session.wait_for_fit();
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_TRUE(ws.fit.fit_valid);
  view.redraw();
  view.viewport()->repaint();

  const QImage& frame = view.frame();
  const QString dir = QVEX_BINARY_DIR "/screenshots";
  QDir().mkpath(dir);
  frame.save(dir + "/plot_peaks_offscreen.png");
  EXPECT_GT(count_rgb(frame, 0x000000), 500);  // the data, black
  EXPECT_GT(count_rgb(frame, 0x00FF00), 500);  // the fit over included points, green
  EXPECT_EQ(count_rgb(frame, 0xFF0000), 0);
  EXPECT_EQ(view.windowTitle().toStdString(), window_title(ws.fit.error_value));
  {
    std::lock_guard<std::mutex> guard(frontend.mutex);
    EXPECT_EQ(frontend.messages.back(), "fit done");
  }

  // an exclude region dragged over the middle peak, then a fit around it
  QTest::mousePress(view.viewport(), Qt::RightButton, {}, {330, 10});
  QTest::mouseMove(view.viewport(), {470, 495});
  QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, {470, 495});
  ASSERT_TRUE(view.interaction().box_drawn);
  view.exclude_region();
  ASSERT_EQ(ws.view.region_ring.count(), 1);
  ASSERT_TRUE(mark_selection(ws, all).ok());
  session.start_fit();
  session.wait_for_fit();
  QApplication::processEvents();
  view.viewport()->repaint();
  frame.save(dir + "/plot_peaks_excluded_offscreen.png");
  EXPECT_GT(count_rgb(frame, 0xFF0000), 100);  // the fit over the excluded points, red
  EXPECT_GT(count_rgb(frame, 0x00FF00), 500);
}

}  // namespace
}  // namespace qvex
