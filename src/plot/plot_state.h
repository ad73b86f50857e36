// Plot interaction state: the drag box, the crosshair and the scroll flag of the
// plot window, and the overlay through which their outlines are drawn.
#pragma once

#include "plot/plot_transform.h"

namespace qvex {

// Window thread only. A repaint wipes the outlines and clears every flag but
// `tracking`.
struct PlotInteraction {
  DevPoint box_corner1, box_corner2;
  bool box_drawn = false;     // a box outline is on the screen and the corners are valid
  bool box_dragging = false;  // button 2 is held and the box follows the pointer
  DevPoint crosshair;
  bool crosshair_shown = false;
  bool tracking = false;   // button 1 is held down inside the active main window
  bool scrolling = false;  // a scroll step was applied and no repaint has happened since

  // What a repaint does to the state (its outlines are gone with it).
  void repainted() { crosshair_shown = box_dragging = box_drawn = scrolling = false; }
};

// The size of the client area in pixels; device x runs 0..width-1 and y 0..height-1.
struct ClientSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Exclusive-or outlines: toggling the same outline twice leaves the screen as
// it was. The widget draws them over its plot image; tests record them.
class OverlayCanvas {
 public:
  virtual ~OverlayCanvas() = default;
  // The closed outline through (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y), dark grey.
  virtual void toggle_box(DevPoint a, DevPoint b) = 0;
  // The red crosshair through p, spanning the client area less 5 pixels on each side.
  virtual void toggle_crosshair(DevPoint p) = 0;
};

// The device box for a client area: inset by 5 pixels on every side.
inline void fit_device_box(PlotTransform& t, ClientSize c) {
  t.set_device_box(5, 5, c.width - 5, c.height - 5);
}

}  // namespace qvex
