/*
 * Turns the ring of rectangles into one number per point in the mask column: 0 includes the point,
 * 1 excludes it. Adding or removing a rectangle edits the ring and then goes through
 * reevaluate_regions, which rebuilds the whole mask, takes the error from the existing fit column
 * and redraws. While fit_valid is unset only the ring changes, and the mask waits for the next
 * compute_masks, which evaluate calls first.
 */
#include "workspace/regions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// Zero and negative values have no logarithm; -1e308 puts them below any ordinary rectangle, so
// they count as outside it.
double plot_coordinate(double v, bool log_axis) {
  if (!log_axis) return v;
  return v > 0 ? std::log10(v) : -1e308;
}

// Text that does not give four numbers changes nothing. The borders belong to the rectangle, and
// points outside it keep the mask that older regions left.
void apply_region(Workspace& ws, const RingItem& region) {
  double xlo, ylo, xhi, yhi;
  if (std::sscanf(region.text.c_str(), "%lf %lf %lf %lf", &xlo, &ylo, &xhi, &yhi) != 4) return;
  DataSet& d = *ws.data;
  const double* x = d.column(0);
  const double* y = d.column(1);
  double* mask = d.column(d.mask_col());
  const double inside_mask = region.mark ? 0.0 : 1.0;
  const bool xl = ws.settings.options.x_axis_log != 0, yl = ws.settings.options.y_axis_log != 0;
  for (int32_t i = 0; i < d.npoints; ++i) {
    double px = plot_coordinate(x[i], xl), py = plot_coordinate(y[i], yl);
    if (xlo <= px && px <= xhi && ylo <= py && py <= yhi) mask[i] = inside_mask;
  }
}

}  // namespace

void compute_masks(Workspace& ws) {
  if (!ws.data) return;
  DataSet& d = *ws.data;
  ws.provider_init.npoints = d.npoints;
  ws.provider_init.ncols = d.ncols;
  ws.provider_init.nparams = ws.params.nparams;
  ws.provider_init.values = d.values.data();
  ws.provider_init.value_ref = ws.params.marks.value_ref.data();
  ws.provider_init.init_pending = true;

  // the plot draws the mask column too; an evaluation off the window thread
  // recomputes it while the window may paint
  std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
  double* mask = d.column(d.mask_col());
  std::fill_n(mask, d.npoints, 0.0);
  RingItem* newest = ws.view.region_ring.current();
  if (newest == nullptr) return;
  // The ring is circular, so the item after the newest is the oldest.
  RingItem* oldest = newest->next;
  // The oldest region decides the start. With include 0..5 and then exclude 2..3 in x, all points
  // start at 1: x = 1 ends at 0, x = 2.5 goes to 0 and back to 1, and x = 7 stays 1.
  if (oldest->mark) std::fill_n(mask, d.npoints, 1.0);
  for (RingItem* r = oldest;; r = r->next) {
    apply_region(ws, *r);
    if (r == newest) break;
  }
}

void reevaluate_regions(Workspace& ws) {
  if (!ws.fit.fit_valid || !ws.data) return;
  compute_masks(ws);
  ObjectiveFn objective = ws.current_objective();
  if (objective) ws.fit.error_value = objective_value(ws, objective);
  ws.frontend().redraw(true);
}

Status add_region(Workspace& ws, const PlotRect* box, bool include) {
  if (!ws.data) return Status::success();
  if (box == nullptr) return Status::failure("Draw box around desired region first (button 2).");
  double xlo = std::min(box->x1, box->x2), xhi = std::max(box->x1, box->x2);
  double ylo = std::min(box->y1, box->y2), yhi = std::max(box->y1, box->y2);
  Status s = ws.view.region_ring.ring_add_item(format_text("%g %g %g %g", xlo, ylo, xhi, yhi));
  if (!s.ok()) return s;
  ws.view.region_ring.current()->mark = include ? 1 : 0;
  reevaluate_regions(ws);
  return Status::success();
}

void remove_last_region(Workspace& ws) {
  if (ws.view.region_ring.empty()) return;
  // the handle moves to the next item (the oldest); step back to the newest remaining
  RingItem* prev = ws.view.region_ring.current()->prev;
  // A single item is its own prev and is gone after the removal, so the handle must not be set
  // back to it.
  bool last_one = prev == ws.view.region_ring.current();
  ws.view.region_ring.ring_rem_item();
  if (!last_one) ws.view.region_ring.set_current(prev);
  reevaluate_regions(ws);
}

void remove_all_regions(Workspace& ws) {
  if (ws.view.region_ring.empty()) return;
  ws.view.region_ring.clear();
  reevaluate_regions(ws);
}

}  // namespace qvex
