#include "ui/plan_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPen>

#include <climits>
#include <vector>

namespace qvex {
namespace {

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

uint32_t rgb_at(const QImage& image, int x, int dev_y) {
  return image.pixel(x, image_row(dev_y, image.height())) & 0xFFFFFF;
}

// The device pixels (y upwards) that are not white.
int drawn_pixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST(PaintPlan, SquaresAreFiveByFiveOutlinesWithDeviceYUpwards) {
  QImage image = blank(40, 30);
  paint_plan(image, {{DrawOpKind::kColour, 4, {}}, {DrawOpKind::kSquare, 0, {10, 5}}});
  EXPECT_EQ(drawn_pixels(image), 16);  // the border of 5 by 5
  for (int d = -2; d <= 2; ++d) {
    EXPECT_EQ(rgb_at(image, 10 + d, 3), 0xFF0000u) << d;  // bottom side, red
    EXPECT_EQ(rgb_at(image, 10 + d, 7), 0xFF0000u) << d;  // top side
    EXPECT_EQ(rgb_at(image, 8, 5 + d), 0xFF0000u) << d;
    EXPECT_EQ(rgb_at(image, 12, 5 + d), 0xFF0000u) << d;
  }
  EXPECT_EQ(rgb_at(image, 10, 5), 0xFFFFFFu);  // outline only
}

TEST(PaintPlan, LinesJoinMovesBreakAndFarPointsAreClipped) {
  QImage image = blank(40, 30);
  paint_plan(image, {{DrawOpKind::kColour, 1, {}},
                     {DrawOpKind::kMove, 0, {2, 2}},
                     {DrawOpKind::kLine, 0, {12, 2}},
                     {DrawOpKind::kLine, 0, {12, 10}},
                     {DrawOpKind::kMove, 0, {20, 20}},
                     {DrawOpKind::kLine, 0, {20, INT_MIN}}});  // a log-axis zero, far below
  for (int x = 2; x <= 12; ++x) EXPECT_EQ(rgb_at(image, x, 2), 0x0000FFu) << x;
  for (int y = 2; y <= 10; ++y) EXPECT_EQ(rgb_at(image, 12, y), 0x0000FFu) << y;
  for (int y = 0; y <= 20; ++y) EXPECT_EQ(rgb_at(image, 20, y), 0x0000FFu) << y;
  EXPECT_EQ(rgb_at(image, 16, 15), 0xFFFFFFu);  // no line from (12, 10) to (20, 20)
  EXPECT_EQ(drawn_pixels(image), 11 + 8 + 21);
}

// Dense data: many points per pixel column are painted from at most four of
// them; the picture must be the one of the full polyline.
TEST(PaintPlan, DensePolylinesPaintTheSamePixelsAsTheFullPolyline) {
  const int w = 60, h = 50;
  DrawPlan plan{{DrawOpKind::kColour, 2, {}}};
  std::vector<QPoint> full;
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const DevPoint p{i / 60 + (i % 7 == 0 ? 1 : 0), static_cast<int32_t>((seed >> 16) % 45) + 2};
    plan.push_back({i == 0 ? DrawOpKind::kMove : DrawOpKind::kLine, 0, p});
    full.emplace_back(p.x, image_row(p.y, h));
  }
  QImage painted = blank(w, h);
  paint_plan(painted, plan);
  QImage reference = blank(w, h);
  {
    QPainter painter(&reference);
    painter.setPen(QPen(QColor::fromRgb(0x00FF00), 0));
    painter.drawPolyline(full.data(), static_cast<int>(full.size()));
  }
  EXPECT_EQ(painted, reference);
  EXPECT_GT(drawn_pixels(painted), 500);
}

TEST(XorOverlay, DrawingAnOutlineTwiceRestoresThePlot) {
  QImage image = blank(60, 40);
  paint_plan(image, {{DrawOpKind::kColour, 0, {}},
                     {DrawOpKind::kMove, 0, {0, 10}},
                     {DrawOpKind::kLine, 0, {59, 10}}});
  const QImage before = image.copy();
  XorOverlay overlay(image);
  overlay.toggle_box({10, 5}, {30, 20});
  EXPECT_EQ(rgb_at(image, 20, 5), 0x7F7F7Fu);   // dark grey over white
  EXPECT_EQ(rgb_at(image, 10, 10), 0x808080u);  // over the black line
  EXPECT_EQ(rgb_at(image, 30, 20), 0x7F7F7Fu);  // corners once
  EXPECT_EQ(rgb_at(image, 20, 12), 0xFFFFFFu);
  overlay.toggle_crosshair({40, 30});
  EXPECT_EQ(rgb_at(image, 40, 30), 0x00FFFFu);  // red over white, once at the crossing
  EXPECT_EQ(rgb_at(image, 5, 30), 0x00FFFFu);
  EXPECT_EQ(rgb_at(image, 4, 30), 0xFFFFFFu);  // 5 pixels from the edges
  EXPECT_EQ(rgb_at(image, 55, 30), 0x00FFFFu);
  EXPECT_EQ(rgb_at(image, 40, 35), 0x00FFFFu);
  EXPECT_EQ(rgb_at(image, 40, 36), 0xFFFFFFu);
  overlay.toggle_box({10, 5}, {30, 20});
  overlay.toggle_crosshair({40, 30});
  EXPECT_EQ(image, before);
  overlay.toggle_box({-100, 50}, {100, -7});  // off the image: clipped, and still undone
  overlay.toggle_box({-100, 50}, {100, -7});
  overlay.toggle_box({3, 3}, {3, 3});
  overlay.toggle_box({3, 3}, {3, 3});
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace qvex
