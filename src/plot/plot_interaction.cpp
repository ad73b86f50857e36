/*
 * Turns mouse events into a crosshair readout and a drag box, and converts between boxes and
 * regions. The canvas toggles outlines: a second toggle at the same place removes the first, so
 * PlotInteraction must record exactly what is on screen. Each mouse move passes through track for
 * the crosshair and redraw_box for the box, and the finished box goes through box_in_plot to
 * become a region.
 */
#include "plot/plot_interaction.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "plot/plot_data.h"
#include "text/number_text.h"
#include "workspace/regions.h"
#include "workspace/workspace.h"

namespace qvex {

namespace {

inline constexpr size_t kTitleWidth = 49;

// The old crosshair is toggled off before its position is overwritten, since the stored position
// is the only record of where to erase.
void move_crosshair(PlotInteraction& in, OverlayCanvas& canvas, DevPoint at) {
  if (in.crosshair_shown) canvas.toggle_crosshair(in.crosshair);
  canvas.toggle_crosshair(at);
  in.crosshair = at;
  in.crosshair_shown = true;
}

std::optional<std::string> track(const Workspace& ws, const PlotTransform& t, PlotInteraction& in,
                                 OverlayCanvas& canvas, int32_t pointer_x) {
  const DataSet* d = ws.data.get();
  if (!in.tracking || !t.transform_valid || d == nullptr || d->npoints <= 0) return std::nullopt;
  const PlotAccess a(*d);
  const double x = t.from_dev_x(pointer_x);
  const int32_t k = a.nearest_point(x);
  // Flat index npoints + k is point k of column 1, the data column: with 100 points and k = 5 it
  // is 105.
  const double y = a.y_at(static_cast<int64_t>(d->npoints) + k);
  // The crosshair takes only its height from the data point; its x, like the x in the title, stays
  // at the pointer.
  move_crosshair(in, canvas, {pointer_x, t.to_dev_y(y)});
  double f;
  {
    // The lock covers both the fit_valid test and the read, so the value belongs to a valid fit.
    // It is copied into f, and the title with the fit is formatted after the lock is released.
    std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
    if (!ws.fit.fit_valid) return crosshair_title(x, y, nullptr);
    f = a.y_at(static_cast<int64_t>(d->shown_fit_col()) * d->npoints + k);
  }
  return crosshair_title(x, y, &f);
}

// Draws the box from corner 1 to `to`, removing the outline shown before.
void redraw_box(PlotInteraction& in, OverlayCanvas& canvas, DevPoint to) {
  if (in.box_drawn) canvas.toggle_box(in.box_corner1, in.box_corner2);
  in.box_corner2 = to;
  canvas.toggle_box(in.box_corner1, in.box_corner2);
  in.box_drawn = true;
}

}  // namespace

std::string crosshair_title(double x, double y, const double* fit) {
  std::string title = fit != nullptr ? format_text("%g %g %g %g", x, y, *fit, *fit - y)
                                     : format_text("%g %g ", x, y);
  title.resize(kTitleWidth, ' ');
  return title;
}

DevPoint limit_to_client(DevPoint p, ClientSize c) {
  // A width of 300 allows 0 to 299. The inner max keeps the upper bound at 0 for an empty client
  // area, because std::clamp needs bounds in order.
  return {std::clamp(p.x, 0, std::max(c.width - 1, 0)),
          std::clamp(p.y, 0, std::max(c.height - 1, 0))};
}

void button1_down(PlotInteraction& in) {
  in.tracking = true;
}
void button1_up(PlotInteraction& in) {
  in.tracking = false;
}

std::optional<std::string> mouse_move(const Workspace& ws, const PlotTransform& t,
                                      PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer,
                                      ClientSize client) {
  std::optional<std::string> title = track(ws, t, in, canvas, pointer.x);
  if (in.box_dragging) redraw_box(in, canvas, limit_to_client(pointer, client));
  return title;
}

void button2_down(PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer) {
  if (in.box_drawn) {
    canvas.toggle_box(in.box_corner1, in.box_corner2);
    in.box_corner1 = in.box_corner2 = {0, 0};
    in.box_drawn = false;
    in.box_dragging = false;
  }
  in.box_corner1 = {std::max(pointer.x, 0), std::max(pointer.y, 0)};
  in.box_dragging = true;
}

void button2_up(PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer, ClientSize client) {
  const DevPoint at = limit_to_client(pointer, client);
  if (!(at == in.box_corner2)) redraw_box(in, canvas, at);
  in.box_dragging = false;
}

PlotRect box_in_plot(const PlotTransform& t, const PlotInteraction& in) {
  // Corners keep the order of the drag, so corner 1 may lie to the right of or below corner 2.
  return {t.from_dev_x(in.box_corner1.x), t.from_dev_y(in.box_corner1.y),
          t.from_dev_x(in.box_corner2.x), t.from_dev_y(in.box_corner2.y)};
}

Status add_region_from_box(Workspace& ws, const PlotTransform& t, const PlotInteraction& in,
                           bool include) {
  // Without a drawn box add_region gets a null box, and its status is passed on.
  if (!in.box_drawn) return add_region(ws, nullptr, include);
  const PlotRect box = box_in_plot(t, in);
  return add_region(ws, &box, include);
}

void remove_last_region_command(Workspace& ws, PlotInteraction& in) {
  if (ws.view.region_ring.empty()) return;
  // Clearing the flag without toggling keeps the next button 2 press from toggling an outline that
  // a repaint may have removed.
  in.box_drawn = false;
  remove_last_region(ws);
}

void remove_all_regions_command(Workspace& ws, PlotInteraction& in) {
  if (ws.view.region_ring.empty()) return;
  in.box_drawn = false;
  remove_all_regions(ws);
}

void show_regions(const Workspace& ws, const PlotTransform& t, PlotInteraction& in,
                  OverlayCanvas& canvas) {
  const RingItem* newest = ws.view.region_ring.current();
  if (newest == nullptr) return;
  if (in.box_drawn) canvas.toggle_box(in.box_corner1, in.box_corner2);
  // The ring is circular, so the walk ends on returning to the newest item; a single region is
  // outlined once.
  const RingItem* r = newest;
  do {
    // Reset for each region, so a number that sscanf cannot read stays 0 instead of keeping the
    // previous region's value.
    double xlo = 0, ylo = 0, xhi = 0, yhi = 0;
    std::sscanf(r->text.c_str(), "%lf %lf %lf %lf", &xlo, &ylo, &xhi, &yhi);
    in.box_corner1 = {t.to_dev_x(xlo), t.to_dev_y(ylo)};
    in.box_corner2 = {t.to_dev_x(xhi), t.to_dev_y(yhi)};
    // box_drawn keeps its value: if a box was drawn before, the flag now stands for the last
    // region outlined, which the next button 2 press erases.
    canvas.toggle_box(in.box_corner1, in.box_corner2);
    r = r->next;
  } while (r != newest);
}

}  // namespace qvex
