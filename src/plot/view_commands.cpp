/*
 * Turns zoom commands, dialog input and scroll actions into new limits of the view shown. Box zoom
 * and auto scale store the limits in the view, add them as text to the zoom history and set the
 * transform; undo drops the newest entry and reads back the one before it. Accepted dialog limits
 * enter the history too, but the caller sets the transform. Scrolling and the y rescale add no
 * history entry, and scroll steps share a flag that a repaint clears.
 */
#include "plot/view_commands.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "plot/plot_data.h"
#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {

namespace {

inline constexpr double kScrollUnits = 10000.0;

// Truncation towards zero, saturating at the 32-bit limits (a view far outside
// the extent gives positions beyond the bar, which the bar limits).
int32_t truncate(double v) {
  // A NaN fails both comparisons below and would reach the cast, whose result is then undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

void add_history_entry(ViewState& view, const ViewLimits& v) {
  view.zoom_history.ring_add_item(format_view(v));
}

// Removes the newest entry; the handle goes to the newest remaining one.
void drop_newest_entry(Ring& ring) {
  // The neighbour is read before the removal, while the current item still exists; an item that is
  // its own neighbour is the last one, and no handle is set after it goes.
  RingItem* previous = ring.current()->prev;
  const bool last_one = previous == ring.current();
  ring.ring_rem_item();
  if (!last_one) ring.set_current(previous);
}

int32_t scroll_step(ScrollAction action, int32_t slider_position, int32_t position) {
  switch (action) {
    case ScrollAction::kLineBack:
      return -100;
    case ScrollAction::kLineForward:
      return 100;
    case ScrollAction::kPageBack:
      return -1000;
    case ScrollAction::kPageForward:
      return 1000;
    case ScrollAction::kSliderTrack:
    case ScrollAction::kSliderRelease:
      // The distance still to go: a slider at 3000 with the view at 2500 gives a step of 500.
      return slider_position - position;
    default:
      return 0;
  }
}

// Moves [lo, hi] by d, keeping its width and keeping it inside [emin, emax].
void shift_within(double& lo, double& hi, double d, double emin, double emax) {
  const double width = hi - lo;
  if (lo + d >= emin) {
    // Stopping at the upper edge takes lo from the width: [2, 4] moved by 7 inside [0, 10] becomes
    // [8, 10], not [9, 10].
    if (hi + d > emax) {
      hi = emax;
      lo = emax - width;
    } else {
      lo += d;
      hi += d;
    }
    return;
  }
  lo = emin;
  hi = emin + width;
}

// The y range of a column over [xlo, xhi]; false when no point lies there.
bool column_y_range(const DataSet* d, PlotTransform& t, int column, double xlo, double xhi,
                    double& ymin, double& ymax, Status& s) {
  AutoScaleResult r;
  s = auto_scale(d, t, column, xlo, xhi, r);
  if (!s.ok()) return false;
  ymin = r.ymin;
  ymax = r.ymax;
  return ymin <= ymax;
}

}  // namespace

std::string format_view(const ViewLimits& v) {
  return format_text("%g %g %g %g", v.xmin, v.xmax, v.ymin, v.ymax);
}

void reset_zoom_history(ViewState& view) {
  view.zoom_history.clear();
  add_history_entry(view, view.extent);
}

void show_view(const ViewState& view, PlotTransform& t) {
  t.set_world(view.shown.xmin, view.shown.xmax, view.shown.ymin, view.shown.ymax);
}

void apply_new_view(ViewState& view, PlotTransform& t) {
  add_history_entry(view, view.shown);
  show_view(view, t);
}

Status auto_scale_at_load(Workspace& ws, PlotTransform& t) {
  AutoScaleResult r;
  Status s = auto_scale(ws.data.get(), t, 1, -DBL_MAX, DBL_MAX, r);
  if (!s.ok()) return s;
  // reset_zoom_history takes its entry from the extent, so the extent has to be set before that
  // call.
  ws.view.extent = {r.xlo, r.xhi, r.ymin, r.ymax};
  ws.view.shown = ws.view.extent;
  show_view(ws.view, t);
  reset_zoom_history(ws.view);
  return Status::success();
}

Status rescale_y(Workspace& ws, PlotTransform& t) {
  if (!ws.fit.auto_scale_y) return Status::success();
  const DataSet* d = ws.data.get();
  const double xlo = ws.view.shown.xmin, xhi = ws.view.shown.xmax;
  double dmin, dmax, fmin, fmax;
  Status s;
  bool data_in_range = column_y_range(d, t, 1, xlo, xhi, dmin, dmax, s);
  if (!s.ok()) return s;
  bool fit_in_range;
  {
    // The column number is read and its points are scanned under one lock, so no other holder of
    // it can switch columns in between.
    std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
    fit_in_range = column_y_range(d, t, d->shown_fit_col(), xlo, xhi, fmin, fmax, s);
  }
  if (!s.ok()) return s;
  if (data_in_range || fit_in_range) {
    // Data over 2..8 and a fit over 1..7 give 1..8; with only one of them in range, that one alone
    // decides.
    ws.view.shown.ymin = data_in_range && fit_in_range ? std::fmin(dmin, fmin)
                         : data_in_range               ? dmin
                                                       : fmin;
    ws.view.shown.ymax = data_in_range && fit_in_range ? std::fmax(dmax, fmax)
                         : data_in_range               ? dmax
                                                       : fmax;
  }
  show_view(ws.view, t);
  return Status::success();
}

Status box_zoom(ViewState& view, PlotTransform& t, const PlotInteraction& in) {
  if (!in.box_drawn) return Status::failure(kMsgDefineBoxFirst);
  const DevPoint a = in.box_corner1, b = in.box_corner2;
  if (a.x == b.x || a.y == b.y) return Status::failure(kMsgIllegalRange);
  // All corners are converted with the old transform, before apply_new_view replaces it. The box
  // may be dragged in any direction, so each pair is then ordered.
  double x1 = t.from_dev_x(a.x), x2 = t.from_dev_x(b.x);
  double y1 = t.from_dev_y(a.y), y2 = t.from_dev_y(b.y);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  view.shown = {x1, x2, y1, y2};
  apply_new_view(view, t);
  return Status::success();
}

bool undo_zoom_enabled(const ViewState& view) {
  return view.zoom_history.count() > 1;
}

Status undo_zoom(ViewState& view, PlotTransform& t) {
  // With the one entry of the view shown there is nothing to go back to; that
  // entry stays, so the history never loses the view on the screen.
  if (view.zoom_history.count() < 2) return Status::failure(kMsgNoPreviousView);
  drop_newest_entry(view.zoom_history);
  ViewLimits& v = view.shown;
  // The text from format_view holds six significant digits per limit, so 1.2345678 comes back as
  // 1.23457.
  std::sscanf(view.zoom_history.current()->text.c_str(), "%lf %lf %lf %lf", &v.xmin, &v.xmax,
              &v.ymin, &v.ymax);
  show_view(view, t);
  return Status::success();
}

Status auto_scale_command(Workspace& ws, PlotTransform& t) {
  const DataSet* d = ws.data.get();
  AutoScaleResult r;
  Status s = auto_scale(d, t, 1, -DBL_MAX, DBL_MAX, r);
  if (!s.ok()) return s;
  ws.view.shown = {r.xlo, r.xhi, r.ymin, r.ymax};
  AutoScaleResult f;
  // A copy of fit_valid taken under the lock, so the merge below follows the same decision as the
  // scan; f is filled only when it is true.
  bool with_fit;
  {
    std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
    with_fit = ws.fit.fit_valid;
    if (with_fit) s = auto_scale(d, t, d->shown_fit_col(), -DBL_MAX, DBL_MAX, f);
  }
  if (!s.ok()) return s;
  if (with_fit) {
    ws.view.shown.ymin = std::fmin(ws.view.shown.ymin, f.ymin);
    ws.view.shown.ymax = std::fmax(ws.view.shown.ymax, f.ymax);
  }
  apply_new_view(ws.view, t);
  return Status::success();
}

std::array<std::string, 4> display_limit_fields(const ViewLimits& v) {
  std::array<std::string, 4> fields;
  const double values[4] = {v.xmin, v.xmax, v.ymin, v.ymax};
  for (int i = 0; i < 4; ++i) fields[i] = format_g(values[i]);
  return fields;
}

void accept_display_limits(ViewState& view, const std::array<std::string, 4>& fields) {
  ViewLimits& v = view.shown;
  double* members[4] = {&v.xmin, &v.xmax, &v.ymin, &v.ymax};
  for (int i = 0; i < 4; ++i) {
    const std::string text = fields[i].substr(0, 20);
    double value;
    if (std::sscanf(text.c_str(), "%le", &value) == 1 && std::isfinite(value)) *members[i] = value;
  }
  // Ordering waits until all fields are in, since a pair can mix a new value with a kept one: 9
  // entered as xmin over a kept xmax of 5 gives 5..9.
  if (v.xmin > v.xmax) std::swap(v.xmin, v.xmax);
  if (v.ymin > v.ymax) std::swap(v.ymin, v.ymax);
  add_history_entry(view, v);
}

std::optional<ScrollBarSettings> scroll_bar_settings(const ViewState& view) {
  const ViewLimits &e = view.extent, &v = view.shown;
  const double ux = (e.xmax - e.xmin) / kScrollUnits;
  const double uy = (e.ymax - e.ymin) / kScrollUnits;
  if (ux == 0 || uy == 0) return std::nullopt;
  ScrollBarSettings s;
  const int32_t tx = truncate((v.xmax - v.xmin) / ux);
  // With an extent of 0..10000 a unit is 1, and a view of 2000..7000 gives position 2000, maximum
  // 5001 and thumb 5000.
  s.horizontal = {truncate((v.xmin - e.xmin) / ux), 10001 - tx, tx};
  const int32_t ty = truncate((v.ymax - v.ymin) / uy);
  // Subtracting from the top turns an upward y into a downward position: a view at the bottom of
  // the extent gives the maximum.
  s.vertical = {truncate(10001.0 - ty - (v.ymin - e.ymin) / uy), 10001 - ty, ty};
  return s;
}

bool scroll_horizontal(ViewState& view, PlotTransform& t, PlotInteraction& in, ScrollAction action,
                       int32_t slider_position) {
  if (in.scrolling) return false;
  const ViewLimits& e = view.extent;
  const double u = (e.xmax - e.xmin) / kScrollUnits;
  if (u == 0) return false;
  const int32_t p = truncate((view.shown.xmin - e.xmin) / u);
  const int32_t s = scroll_step(action, slider_position, p);
  // A step of 0 returns before the flag is set; otherwise a step that changed nothing would block
  // scrolling until the next repaint.
  if (s == 0) return false;
  in.scrolling = true;
  shift_within(view.shown.xmin, view.shown.xmax, s * u, e.xmin, e.xmax);
  show_view(view, t);
  return true;
}

bool scroll_vertical(ViewState& view, PlotTransform& t, PlotInteraction& in, ScrollAction action,
                     int32_t slider_position) {
  if (in.scrolling) return false;
  const ViewLimits& e = view.extent;
  ViewLimits& v = view.shown;
  const double u = (e.ymax - e.ymin) / kScrollUnits;
  if (u == 0) return false;
  // For an extent of 0..10000 and a view of 2000..7000 this is 3001; a slider at 3101 then means a
  // step of 100 and a view of 1900..6900.
  const int32_t p = truncate(10001.0 - (v.ymax - v.ymin) / u - (v.ymin - e.ymin) / u);
  const int32_t s = scroll_step(action, slider_position, p);
  if (s == 0) return false;
  in.scrolling = true;
  // the vertical bar counts from the top: moving its slider down shows smaller y
  shift_within(v.ymin, v.ymax, -s * u, e.ymin, e.ymax);
  show_view(view, t);
  return true;
}

}  // namespace qvex
