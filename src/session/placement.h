// The main window's placement: the settings' screen units and what the window reports.
#pragma once

#include <vector>

#include "workspace/workspace.h"

namespace qvex {

// A window rectangle in the toolkit's logical pixels, y growing downwards from
// the top of the screen.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The settings count y upwards from the bottom of the screen to the window's
// lower edge; the toolkit counts downwards from the top to its upper edge. The
// two conversions below are the only place where that is mapped.
ScreenRect placement_rect(const WindowPlacement& placement, int screen_height);

// Where the window opens when no window settings file was found: about two
// thirds of the `available` screen area in each direction, centred in it.
ScreenRect first_start_rect(const ScreenRect& available);

// Sets the four window fields to `rect` (each kept to what a 16-bit field
// holds) and leaves placement_unchanged as it is: a place the program chose
// is no change of the user's, and writes no settings file.
void set_placement(WindowPlacement& placement, const ScreenRect& rect, int screen_height);

// The placement update of a move or a size: nothing while the window is
// minimised or maximised; otherwise the four fields take the rectangle (each
// kept to what a 16-bit field holds) and placement_unchanged is cleared when
// any of them differs from before. Returns whether anything changed.
// The rectangle moved and cut so that it lies wholly on one of `screens`
// (their available areas, the primary first): the screen it overlaps most,
// else the first. A side longer than that screen's is cut to it, a side below
// 1 becomes 1, and the rectangle is then moved the least that puts it on the
// screen. Without screens it is returned as it is. A settings file may hold
// any 16-bit size; a window far larger than the screens would take gigabytes.
ScreenRect fit_to_screens(const ScreenRect& rect, const std::vector<ScreenRect>& screens);

bool update_placement(WindowPlacement& placement, const ScreenRect& rect, int screen_height,
                      bool minimised_or_maximised);

}  // namespace qvex
