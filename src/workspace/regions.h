// Regions and point masks: include/exclude rectangles turned into the mask column.
#pragma once

#include "text/status.h"

namespace qvex {

class Workspace;

// A rectangle in plot coordinates (log10 values on a logarithmic axis).
struct PlotRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Captures the provider initialisation arguments (init pending), then sets each
// mask from the regions, oldest first; later regions override earlier ones.
void compute_masks(Workspace& ws);

// Appends the rectangle (corners in any order) as the newest region. Without data
// nothing happens; when the fit curve is shown the masks and error are recomputed.
// `box` is null when no box is drawn: the message then asks for one.
Status add_region(Workspace& ws, const PlotRect* box, bool include);
// Remove the newest region / all regions; masks and error follow when fit_valid.
void remove_last_region(Workspace& ws);
void remove_all_regions(Workspace& ws);

// Recomputes the masks and error_value without calling the fit function, then redraws.
void reevaluate_regions(Workspace& ws);

}  // namespace qvex
