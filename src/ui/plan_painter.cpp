#include "ui/plan_painter.h"

#include <QPainter>
#include <QPen>
#include <QPoint>

#include <algorithm>
#include <vector>

namespace qvex {

namespace {

// A segment in image coordinates (doubles: device values may be near the 32-bit limits).
struct Segment {
  double x1, y1, x2, y2;
};

// Liang-Barsky clipping of s to [lo, hi] in both axes; false when nothing is left.
bool clip(Segment& s, double lo_x, double lo_y, double hi_x, double hi_y) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x1 - lo_x, hi_x - s.x1, s.y1 - lo_y, hi_y - s.y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  const double x1 = s.x1, y1 = s.y1;
  s = {x1 + t0 * dx, y1 + t0 * dy, x1 + t1 * dx, y1 + t1 * dy};
  return true;
}

// Collects connected lines into polylines and hands Qt only points near the image.
class PolylineBatcher {
 public:
  PolylineBatcher(QPainter& painter, int width, int height)
      : painter_(painter),
        width_(width),
        height_(height),
        lo_(-kMargin),
        hi_x_(width + kMargin),
        hi_y_(height + kMargin) {}

  void move_to(DevPoint p) {
    flush();
    current_ = p;
  }

  void line_to(DevPoint p) {
    Segment s{static_cast<double>(current_.x), row_of(current_.y), static_cast<double>(p.x),
              row_of(p.y)};
    current_ = p;
    if (inside(s.x1, s.y1) && inside(s.x2, s.y2)) {
      if (run_.empty()) run_.emplace_back(static_cast<int>(s.x1), static_cast<int>(s.y1));
      run_.emplace_back(static_cast<int>(s.x2), static_cast<int>(s.y2));
      return;
    }
    flush();
    if (!clip(s, lo_, lo_, hi_x_, hi_y_)) return;
    painter_.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
  }

  void square(DevPoint p) {
    current_ = p;
    const double row = row_of(p.y);
    if (!inside(p.x, row)) return;
    painter_.drawRect(p.x - 2, static_cast<int>(row) - 2, 4, 4);
  }

  void flush() {
    if (run_.size() >= 2) painter_.drawPolyline(run_.data(), static_cast<int>(run_.size()));
    run_.clear();
  }

 private:
  static constexpr double kMargin = 8;
  // image_row in doubles: device y may lie anywhere in the 32-bit range
  double row_of(int32_t dev_y) const { return static_cast<double>(height_ - 1) - dev_y; }
  bool inside(double x, double y) const { return x >= lo_ && x <= hi_x_ && y >= lo_ && y <= hi_y_; }

  QPainter& painter_;
  int width_, height_;
  double lo_, hi_x_, hi_y_;
  DevPoint current_;
  std::vector<QPoint> run_;
};

QColor colour_of(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

void paint_plan(QImage& image, const DrawPlan& plan) {
  image.fill(colour_of(kBackgroundRgb));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  PolylineBatcher batch(painter, image.width(), image.height());
  for (const DrawOp& op : plan) {
    switch (op.kind) {
      case DrawOpKind::kColour:
        batch.flush();
        painter.setPen(QPen(colour_of(plot_colour_rgb(op.colour)), 0));
        break;
      case DrawOpKind::kMove:
        batch.move_to(op.p);
        break;
      case DrawOpKind::kLine:
        batch.line_to(op.p);
        break;
      case DrawOpKind::kSquare:
        batch.square(op.p);
        break;
    }
  }
  batch.flush();
}

void XorOverlay::toggle_row(int32_t dev_y, int32_t x1, int32_t x2, uint32_t rgb) {
  const int row = image_row(dev_y, image_.height());
  if (row < 0 || row >= image_.height()) return;
  const int from = std::max<int32_t>(std::min(x1, x2), 0);
  const int to = std::min<int32_t>(std::max(x1, x2), image_.width() - 1);
  auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
  for (int x = from; x <= to; ++x) line[x] ^= rgb;
}

void XorOverlay::toggle_column(int32_t dev_x, int32_t y1, int32_t y2, uint32_t rgb) {
  if (dev_x < 0 || dev_x >= image_.width()) return;
  const int h = image_.height();
  const int32_t lo = std::max<int32_t>(std::min(y1, y2), 0);
  const int32_t hi = std::min<int32_t>(std::max(y1, y2), h - 1);
  for (int32_t y = lo; y <= hi; ++y) reinterpret_cast<QRgb*>(image_.scanLine(image_row(y, h)))[dev_x] ^= rgb;
}

void XorOverlay::toggle_box(DevPoint a, DevPoint b) {
  // every border pixel once: the two rows in full, the columns between them
  toggle_row(a.y, a.x, b.x, kBoxRgb);
  if (b.y != a.y) toggle_row(b.y, a.x, b.x, kBoxRgb);
  const int32_t lo = std::min(a.y, b.y) + 1, hi = std::max(a.y, b.y) - 1;
  if (lo > hi) return;
  toggle_column(a.x, lo, hi, kBoxRgb);
  if (b.x != a.x) toggle_column(b.x, lo, hi, kBoxRgb);
}

void XorOverlay::toggle_crosshair(DevPoint p) {
  const int32_t w = image_.width(), h = image_.height();
  // the crossing pixel belongs to the vertical line only
  if (p.x - 1 >= 5) toggle_row(p.y, 5, p.x - 1, kCrosshairRgb);
  if (p.x + 1 <= w - 5) toggle_row(p.y, p.x + 1, w - 5, kCrosshairRgb);
  toggle_column(p.x, 5, h - 5, kCrosshairRgb);
}

}  // namespace qvex
