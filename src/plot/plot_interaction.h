// Mouse interaction with the plot: the crosshair readout on button 1, the drag
// box on button 2, and the regions made from and shown as box outlines.
#pragma once

#include <optional>
#include <string>

#include "plot/plot_state.h"
#include "plot/plot_transform.h"
#include "text/status.h"
#include "workspace/regions.h"

namespace qvex {

class Workspace;

// The title of the crosshair readout: "%g %g %g %g" of x, y, fit and fit - y
// when `fit` is given, else "%g %g " of x and y; padded with blanks or cut to 49
// characters.
std::string crosshair_title(double x, double y, const double* fit);

// The pointer position limited to the client area.
DevPoint limit_to_client(DevPoint p, ClientSize c);

// Button 1 down inside the active window (an inactive window is only
// activated, by the widget): tracking starts; a mouse move follows.
void button1_down(PlotInteraction& in);
void button1_up(PlotInteraction& in);

// A mouse move: while tracking, the crosshair moves to the data point nearest
// to the pointer's x and the readout for the title is returned; while dragging,
// the box follows the pointer (kept inside the client area).
std::optional<std::string> mouse_move(const Workspace& ws, const PlotTransform& t,
                                      PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer,
                                      ClientSize client);

// Button 2 down removes a drawn box and starts a new one at the pointer
// (negative coordinates taken as 0); the widget captures the mouse.
void button2_down(PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer);
// Button 2 up ends the drag at the pointer (kept inside the client area); the
// widget releases the capture.
void button2_up(PlotInteraction& in, OverlayCanvas& canvas, DevPoint pointer, ClientSize client);

// The drawn box's corners in plot coordinates (meaningful while box_drawn).
PlotRect box_in_plot(const PlotTransform& t, const PlotInteraction& in);

// Exclude Region (include false) and Include Region: the drawn box, converted to
// plot coordinates, becomes the newest region.
Status add_region_from_box(Workspace& ws, const PlotTransform& t, const PlotInteraction& in,
                           bool include);
// Remove Last Region / Remove All Regions: a drawn box is forgotten (its outline
// stays until the next repaint) whenever there is a region to remove.
void remove_last_region_command(Workspace& ws, PlotInteraction& in);
void remove_all_regions_command(Workspace& ws, PlotInteraction& in);

// Show Regions: a drawn box is erased, then every region is outlined, the newest
// first, then from the oldest on. The last region outlined becomes the box
// corners; the outlines stay until the next repaint.
void show_regions(const Workspace& ws, const PlotTransform& t, PlotInteraction& in,
                  OverlayCanvas& canvas);

}  // namespace qvex
