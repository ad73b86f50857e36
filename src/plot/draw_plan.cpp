/*
 * Turns a data set into a list of drawing steps in device coordinates, so that masks, fit state
 * and point styles are settled before anything is painted. build_paint_plan sends the data column,
 * then with a valid fit the shown-fit column twice, through draw_column, which checks its input
 * before appending. PaintErrorGate remembers the last failure reported and its view, which keeps
 * repeated paints quiet.
 */
#include "plot/draw_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "plot/plot_data.h"
#include "workspace/data_set.h"
#include "workspace/fit_shared.h"
#include "workspace/settings.h"

namespace qvex {

namespace {

// Whether the mode leaves out a point with mask value m.
bool skipped(int mode, double m) {
  // A mask of exactly 1.0 means excluded and any other value means included, so the two modes
  // split the points without gap or overlap.
  if (mode == kDrawIncluded) return m == 1.0;
  if (mode == kDrawExcluded) return m != 1.0;
  return false;
}

DrawOp op(DrawOpKind kind, DevPoint p) {
  return DrawOp{kind, 0, p};
}

}  // namespace

Status draw_column(const DataSet* d, const PlotTransform& t, int column, int mode, int colour,
                   bool connect, DrawPlan& plan) {
  Status s = check_column(d, column);
  if (!s.ok()) return s;
  const PlotAccess a(*d);
  int32_t i0 = a.nearest_point(t.world_xmin);
  int32_t i1 = a.nearest_point(t.world_xmax);
  // Descending x values or reversed world limits give the indices in reverse order.
  if (i0 > i1) std::swap(i0, i1);
  // Fails when both limits are nearest to the same point. The indices serve only this check; the
  // loop below walks all points, including those outside the view.
  if (i1 - i0 + 1 <= 1) return Status::failure(kMsgIllegalRange, kCodeIllegalRange);

  plan.push_back(DrawOp{DrawOpKind::kColour, static_cast<int16_t>(colour), {}});
  plan.reserve(plan.size() + static_cast<size_t>(d->npoints));
  // the accessors x_at and y_at, walked along the two columns
  const double* xs = d->column(0);
  const double* ys = d->column(column);
  const double* mask = d->column(d->mask_col());
  const bool x_log = d->x_log, y_log = d->y_log;
  bool previous_drawn = false;
  for (int32_t i = 0; i < d->npoints; ++i) {
    const DevPoint p{t.to_dev_x(plot_coordinate(xs[i], x_log)),
                     t.to_dev_y(plot_coordinate(ys[i], y_log))};
    if (skipped(mode, mask[i])) {
      // With connect and mask 0, 0, 1, 1 the included pass gives move, line, line, move and the
      // excluded pass move, move, line, line, so both draw the segment between the middle points.
      // Either step leaves the position at the skipped point, where the next line starts.
      plan.push_back(op(connect && previous_drawn ? DrawOpKind::kLine : DrawOpKind::kMove, p));
      previous_drawn = false;
      continue;
    }
    if (connect)
      plan.push_back(op(i == 0 ? DrawOpKind::kMove : DrawOpKind::kLine, p));
    else
      plan.push_back(op(DrawOpKind::kSquare, p));
    previous_drawn = true;
  }
  return Status::success();
}

Status build_paint_plan(const DataSet* d, const FitOptions& o, const FitShared& fit,
                        const PlotTransform& t, DrawPlan& plan) {
  plan.clear();
  // nothing to draw before the first scale (a data set not yet auto-scaled)
  if (d == nullptr || !t.transform_valid) return Status::success();
  Status s = draw_column(d, t, 1, kDrawAll, o.data_colour, o.data_connect_points != 0, plan);
  if (!s.ok() || !fit.fit_valid) return s;
  const bool connect = o.fit_connect_points != 0;
  s = draw_column(d, t, d->shown_fit_col(), kDrawIncluded, o.fit_include_colour, connect, plan);
  if (!s.ok()) return s;
  return draw_column(d, t, d->shown_fit_col(), kDrawExcluded, o.fit_exclude_colour, connect, plan);
}

uint32_t plot_colour_rgb(int index) {
  static constexpr uint32_t kTable[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                         0xFF0000, 0xFF00FF, 0x808000, 0xFFFFFF};
  if (index < 0 || index > 7) return kBackgroundRgb;
  return kTable[index];
}

bool PaintErrorGate::should_show(const Status& s, const PlotTransform& t) {
  const std::array<double, 4> world{t.world_xmin, t.world_xmax, t.world_ymin, t.world_ymax};
  const std::array<int32_t, 4> device{t.dev_left, t.dev_bottom, t.dev_right, t.dev_top};
  // compared bit for bit, so that a NaN limit counts as the same view
  const bool same_view =
      std::memcmp(world.data(), world_.data(), sizeof world) == 0 && device == device_;
  // Only the code and the view are compared, not the message text.
  if (shown_ && code_ == s.code && same_view) return false;
  shown_ = true;
  code_ = s.code;
  world_ = world;
  device_ = device;
  return true;
}

}  // namespace qvex
