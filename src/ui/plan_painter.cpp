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

// Collects connected lines into polylines and hands Qt only points near the
// image. A run of points in one pixel column becomes at most four points
// (first, lowest, highest, last): the pixels of a 1-pixel polyline within one
// column are the span from its lowest to its highest point either way, so the
// picture is the same and dense data paints in time proportional to the width.
class PolylineBatcher {
 public:
  PolylineBatcher(QPainter& painter, QImage& image)
      : painter_(painter),
        image_(image),
        bits_(image.bits()),
        stride_(image.bytesPerLine()),
        height_(image.height()),
        lo_(-kMargin),
        hi_x_(image.width() + kMargin),
        hi_y_(image.height() + kMargin) {}

  void set_colour(QRgb rgb) {
    flush();
    rgb_ = rgb;
    painter_.setPen(QPen(QColor::fromRgb(rgb), 0));
  }

  void move_to(DevPoint p) {
    flush();
    current_ = p;
  }

  void line_to(DevPoint p) {
    Segment s{static_cast<double>(current_.x), row_of(current_.y), static_cast<double>(p.x),
              row_of(p.y)};
    current_ = p;
    if (inside(s.x1, s.y1) && inside(s.x2, s.y2)) {
      if (!run_open_) add_point(static_cast<int>(s.x1), static_cast<int>(s.y1));
      run_open_ = true;
      add_point(static_cast<int>(s.x2), static_cast<int>(s.y2));
      return;
    }
    flush();
    if (!clip(s, lo_, lo_, hi_x_, hi_y_)) return;
    painter_.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
  }

  // The 5-by-5 outline, written into the image pixel by pixel (clipped).
  void square(DevPoint p) {
    current_ = p;
    const double row = row_of(p.y);
    if (!inside(p.x, row)) return;
    const int cx = p.x, cy = static_cast<int>(row);
    for (int d = -2; d <= 2; ++d) {
      put(cx + d, cy - 2);
      put(cx + d, cy + 2);
    }
    for (int d = -1; d <= 1; ++d) {
      put(cx - 2, cy + d);
      put(cx + 2, cy + d);
    }
  }

  void flush() {
    close_column();
    if (run_.size() >= 2) painter_.drawPolyline(run_.data(), static_cast<int>(run_.size()));
    run_.clear();
    run_open_ = false;
  }

 private:
  static constexpr double kMargin = 8;
  bool inside(double x, double y) const { return x >= lo_ && x <= hi_x_ && y >= lo_ && y <= hi_y_; }
  // image_row in doubles: device y may lie anywhere in the 32-bit range
  double row_of(int32_t dev_y) const { return static_cast<double>(height_ - 1) - dev_y; }

  void put(int x, int y) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= height_) return;
    reinterpret_cast<QRgb*>(bits_ + static_cast<ptrdiff_t>(y) * stride_)[x] = rgb_;
  }

  void add_point(int x, int y) {
    if (column_.open && column_.x == x) {
      column_.lo = std::min(column_.lo, y);
      column_.hi = std::max(column_.hi, y);
      column_.last = y;
      return;
    }
    close_column();
    column_ = {true, x, y, y, y, y};
  }

  void close_column() {
    if (!column_.open) return;
    for (int y : {column_.first, column_.lo, column_.hi, column_.last})
      if (run_.empty() || run_.back() != QPoint(column_.x, y)) run_.emplace_back(column_.x, y);
    column_.open = false;
  }

  struct Column {
    bool open = false;
    int x = 0, first = 0, lo = 0, hi = 0, last = 0;
  };

  QPainter& painter_;
  QImage& image_;
  uchar* bits_;
  qsizetype stride_;
  int height_;
  double lo_, hi_x_, hi_y_;
  QRgb rgb_ = 0xFF000000;
  DevPoint current_;
  bool run_open_ = false;
  Column column_;
  std::vector<QPoint> run_;
};

QColor colour_of(uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

}  // namespace

void paint_plan(QImage& image, const DrawPlan& plan, const std::function<void(QPainter&)>& under) {
  image.fill(colour_of(kBackgroundRgb));
  QPainter painter(&image);
  if (under) under(painter);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  PolylineBatcher batch(painter, image);
  for (const DrawOp& op : plan) {
    switch (op.kind) {
      case DrawOpKind::kColour:
        batch.set_colour(0xFF000000u | plot_colour_rgb(op.colour));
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
  for (int32_t y = lo; y <= hi; ++y)
    reinterpret_cast<QRgb*>(image_.scanLine(image_row(y, h)))[dev_x] ^= rgb;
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
