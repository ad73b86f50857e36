/*
 * Reserves margins around a plot and paints the grid, frame, ticks, labels and titles into them.
 * The fitting step measures the font and sets the device box in the transform; both painters then
 * place everything from that box, so it has to run first, with the same look. Ticks are recomputed
 * from the transform's world range on each call, which keeps grid lines and labelled ticks
 * together. Device y grows upwards while image rows grow downwards, hence the row conversions.
 */
#include "ui/axes_painter.h"

#include <QFontMetrics>

#include <algorithm>

#include "plot/draw_plan.h"
#include "ui/plan_painter.h"

namespace qvex {

namespace {

// Lengths and gaps in pixels. The margins and the drawing positions are both built from these, so
// a change moves them together.
constexpr int kMajorTick = 5;
constexpr int kMinorTick = 3;
constexpr int kPad = 4;
const QColor kAxisColour(0, 0, 0);
const QColor kGridColour(210, 222, 240);  // light blue-grey, unlike any plot colour

std::vector<AxisTick> ticks_of(double lo, double hi, bool log_axis, int length,
                               const QFontMetrics& m, bool vertical) {
  AxisSpec spec;
  spec.lo = lo;
  spec.hi = hi;
  spec.log_axis = log_axis;
  spec.length_px = length;
  if (vertical) {
    const double h = m.height();
    // Stacked labels take up one line height whatever their text; labels side by side, below, take
    // up their own width.
    spec.extent = [h](std::string_view) { return h; };
    spec.gap_px = 12;
  } else {
    // Captures the metrics by reference, which is fine because the spec is used up before this
    // function returns.
    spec.extent = [&m](std::string_view s) {
      return static_cast<double>(
          m.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<int>(s.size()))));
    };
    spec.gap_px = 12;
  }
  return axis_ticks(spec);
}

std::vector<AxisTick> x_ticks(const PlotTransform& t, const AxesLook& look, const QFontMetrics& m) {
  // Without a valid transform there are no ticks, so the painters draw no grid lines or labels.
  if (!t.transform_valid) return {};
  return ticks_of(t.world_xmin, t.world_xmax, look.x_log, t.dev_right - t.dev_left, m, false);
}

std::vector<AxisTick> y_ticks(const PlotTransform& t, const AxesLook& look, const QFontMetrics& m) {
  if (!t.transform_valid) return {};
  return ticks_of(t.world_ymin, t.world_ymax, look.y_log, t.dev_top - t.dev_bottom, m, true);
}

QString text_of(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

void fit_axes_device_box(PlotTransform& t, ClientSize c, const AxesLook& look) {
  const QFontMetrics m(look.font);
  // From the box edge outwards: tick length, gap, label line, gap, title line, gap. A font height
  // of 16 gives 5+4+16+4+16+4 = 49.
  const int bottom = kMajorTick + kPad + m.height() + kPad + m.height() + kPad;
  const int top = m.height() / 2 + 2 * kPad;
  // Half of a five-digit label, because a label centred on a tick at the right edge sticks out by
  // half its width.
  const int right = m.horizontalAdvance(QStringLiteral("00000")) / 2 + kPad;
  // the y labels need the height first: they depend on it, not on the width
  t.set_device_box(t.dev_left, bottom, t.dev_right, c.height - 1 - top);
  // Starts at the width of one digit, so the margin keeps some label room when there are no major
  // ticks.
  int widest = m.horizontalAdvance(QStringLiteral("0"));
  for (const AxisTick& tick : y_ticks(t, look, m))
    if (tick.major) widest = std::max(widest, m.horizontalAdvance(text_of(tick.label)));
  // Title line, labels and tick length with gaps between. Font height 16 and widest label 30 give
  // 4+16+4+30+4+5 = 63.
  const int left = kPad + m.height() + kPad + widest + kPad + kMajorTick;
  // In a very small window the margins could cross; the lower bounds keep the box at least one
  // pixel wide and high.
  t.set_device_box(left, bottom, std::max(left + 1, c.width - 1 - right),
                   std::max(bottom + 1, c.height - 1 - top));
}

void paint_grid(QPainter& p, int image_height, const PlotTransform& t, const AxesLook& look) {
  if (!look.grid) return;
  const QFontMetrics m(look.font);
  p.save();
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
  p.setPen(QPen(kGridColour, 0));
  const int row_top = image_row(t.dev_top, image_height),
            row_bottom = image_row(t.dev_bottom, image_height);
  for (const AxisTick& tick : x_ticks(t, look, m)) {
    if (!tick.major) continue;
    const int x = t.to_dev_x(tick.at);
    p.drawLine(x, row_top, x, row_bottom);
  }
  for (const AxisTick& tick : y_ticks(t, look, m)) {
    if (!tick.major) continue;
    const int row = image_row(t.to_dev_y(tick.at), image_height);
    p.drawLine(t.dev_left, row, t.dev_right, row);
  }
  p.restore();
}

void paint_axes(QImage& image, const PlotTransform& t, const AxesLook& look) {
  const int h = image.height(), w = image.width();
  const int left = t.dev_left, right = t.dev_right;
  const int top = image_row(t.dev_top, h), bottom = image_row(t.dev_bottom, h);
  QPainter p(&image);
  const QColor background = QColor::fromRgb(static_cast<QRgb>(kBackgroundRgb));
  // Four strips surround the box and leave its edge pixels alone. With 400 rows and the bottom
  // edge in row 350, the lower strip covers the 49 rows from 351 to 399.
  p.fillRect(0, 0, w, top, background);
  p.fillRect(0, bottom + 1, w, h - bottom - 1, background);
  p.fillRect(0, top, left, bottom - top + 1, background);
  p.fillRect(right + 1, top, w - right - 1, bottom - top + 1, background);

  p.setFont(look.font);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFontMetrics m(look.font);
  p.setPen(QPen(kAxisColour, 0));
  // A one-pixel outline reaches one pixel past the given size, so right - left puts the line
  // exactly on column right.
  p.drawRect(left, top, right - left, bottom - top);

  // x: ticks up from the bottom edge, labels centred under them
  const int label_top = bottom + kMajorTick + kPad;
  for (const AxisTick& tick : x_ticks(t, look, m)) {
    const int x = t.to_dev_x(tick.at);
    p.drawLine(x, bottom, x, bottom - (tick.major ? kMajorTick : kMinorTick));
    if (!tick.major) continue;
    const QString label = text_of(tick.label);
    const int width = m.horizontalAdvance(label);
    // drawText takes the baseline, so the ascent is added to the top of the label line.
    p.drawText(x - width / 2, label_top + m.ascent(), label);
  }
  // y: ticks right of the left edge, labels right-aligned before them
  for (const AxisTick& tick : y_ticks(t, look, m)) {
    const int row = image_row(t.to_dev_y(tick.at), h);
    p.drawLine(left, row, left + (tick.major ? kMajorTick : kMinorTick), row);
    if (!tick.major) continue;
    const QString label = text_of(tick.label);
    const int width = m.horizontalAdvance(label);
    // Ends the text one gap and one tick length before the frame, and centres its line height on
    // the tick's row.
    p.drawText(left - kMajorTick - kPad - width, row - m.height() / 2 + m.ascent(), label);
  }

  // titles: x centred under the labels, y turned up along the left
  const QString x_title =
      m.elidedText(text_of(look.titles.x), Qt::ElideRight, std::max(0, right - left));
  p.drawText((left + right - m.horizontalAdvance(x_title)) / 2,
             label_top + m.height() + kPad + m.ascent(), x_title);
  const QString y_title =
      m.elidedText(text_of(look.titles.y), Qt::ElideRight, std::max(0, bottom - top));
  p.save();
  // Turned by -90 degrees, the text runs upwards from this origin, which therefore lies half its
  // length below the middle. With rows 16 to 350 and a length of 100 it runs from 233 up to 133,
  // around 183.
  p.translate(kPad + m.ascent(), (top + bottom + m.horizontalAdvance(y_title)) / 2);
  p.rotate(-90);
  p.drawText(0, 0, y_title);
  p.restore();
}

}  // namespace qvex
