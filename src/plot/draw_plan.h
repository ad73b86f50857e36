// Drawing plans: what a paint of the plot draws (moves, lines, point squares) in
// device coordinates, built without any display so that tests compare plans.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plot/plot_transform.h"
#include "text/status.h"

namespace qvex {

struct DataSet;
struct FitOptions;
struct FitShared;

enum class DrawOpKind : uint8_t {
  kColour,  // the line colour from now on: `colour` holds the colour index
  kMove,    // the current position becomes p
  kLine,    // a line from the current position to p, which becomes current
  kSquare,  // the outline of the square from p - (2, 2) to p + (2, 2)
};

struct DrawOp {
  DrawOpKind kind = DrawOpKind::kMove;
  int16_t colour = 0;
  DevPoint p;
  bool operator==(const DrawOp&) const = default;
};

using DrawPlan = std::vector<DrawOp>;

// Which points of a column are drawn: all, the included only, the excluded only.
enum DrawMode : int { kDrawAll = 0, kDrawIncluded = 1, kDrawExcluded = 2 };

// Appends the drawing of one column to `plan`. A skipped point continues a
// polyline by one segment when the point before it was drawn, so the polyline of
// the included points and that of the excluded points overlap by one segment at
// each border. Nothing is appended on failure (codes 254, 252, 251).
Status draw_column(const DataSet* d, const PlotTransform& t, int column, int mode, int colour,
                   bool connect, DrawPlan& plan);

// The whole paint of data set `d` in the colours and styles of `o`: the data
// column, then when fit.fit_valid the shown-fit column over included and over
// excluded points. Stops at the first error, keeping what was planned before
// it. No data, or a transform that was never scaled, gives an empty plan and
// success. The caller holds fit.shown_fit_lock, which guards the shown-fit and
// mask columns and fit_valid.
Status build_paint_plan(const DataSet* d, const FitOptions& o, const FitShared& fit,
                        const PlotTransform& t, DrawPlan& plan);

// 0x00RRGGBB of a colour index: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 pink,
// 6 brown, 7 white; any other index gives the background (white).
uint32_t plot_colour_rgb(int index);
inline constexpr uint32_t kBackgroundRgb = 0xFFFFFF;
inline constexpr uint32_t kCrosshairRgb = 0xFF0000;  // red
inline constexpr uint32_t kBoxRgb = 0x808080;        // dark grey

// A paint that fails shows its message once for the view it failed in; the
// next failure is shown again only after the view (world or device box) or the
// failure changed. Keeps a failing plot from opening message boxes in a loop.
class PaintErrorGate {
 public:
  // Whether to show `s` (a failure) for paint under transform `t`.
  bool should_show(const Status& s, const PlotTransform& t);
  // A successful paint: the next failure is news again.
  void clear() { shown_ = false; }

 private:
  bool shown_ = false;
  int code_ = 0;
  std::array<double, 4> world_{};
  std::array<int32_t, 4> device_{};
};

}  // namespace qvex
