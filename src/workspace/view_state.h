// ViewState: what the plot shows (the view, the data's extent, the zoom history)
// and the regions drawn on it.
#pragma once

#include "text/ring.h"

namespace qvex {

// Four limits in plot coordinates (log10 values on a logarithmic axis).
struct ViewLimits {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Written by the window thread only (commands, zoom, region drawing, the state
// reader); a fit reads the regions when it computes the masks, and the commands
// that change them are disabled while a fit holds the fit lock.
struct ViewState {
  ViewLimits shown;   // what is shown
  ViewLimits extent;  // the auto-scale result for the whole data
  // Views shown, newest first from the handle; entry text "%g %g %g %g" =
  // xmin xmax ymin ymax.
  Ring zoom_history;
  // Include and exclude regions, newest at the handle; entry text "%g %g %g %g"
  // and mark 1 for include, 0 for exclude.
  Ring region_ring;
};

}  // namespace qvex
