// Plan painter: draws a plot's drawing plan onto an image, and the exclusive-or
// outlines (crosshair, drag box) over it. The one place where the plot's upward
// device y becomes the image's downward rows.
#pragma once

#include <QImage>
#include <QPainter>

#include <functional>

#include "plot/draw_plan.h"
#include "plot/plot_state.h"

namespace qvex {

// Image row of a device y on an image `height` pixels high (device y 0 is the bottom row).
inline int image_row(int32_t dev_y, int height) {
  return height - 1 - dev_y;
}
// Device y of an image row.
inline int32_t device_y(int row, int height) {
  return height - 1 - row;
}

// White background, then `under` (when set), then the plan: lines in 1-pixel
// pens, squares as 5-by-5 outlines. Coordinates far outside the image are
// clipped before Qt sees them.
void paint_plan(QImage& image, const DrawPlan& plan,
                const std::function<void(QPainter&)>& under = {});

// Exclusive-or outlines drawn straight into the image: every pixel of an
// outline is combined once with the outline colour, so drawing the same outline
// twice restores the pixels under it.
class XorOverlay : public OverlayCanvas {
 public:
  explicit XorOverlay(QImage& image) : image_(image) {}
  void toggle_box(DevPoint a, DevPoint b) override;
  void toggle_crosshair(DevPoint p) override;

 private:
  void toggle_row(int32_t dev_y, int32_t x1, int32_t x2, uint32_t rgb);
  void toggle_column(int32_t dev_x, int32_t y1, int32_t y2, uint32_t rgb);
  QImage& image_;
};

}  // namespace qvex
