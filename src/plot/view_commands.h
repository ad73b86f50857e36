// View commands of the plot: auto scale, zoom history, Box Zoom, Undo Zoom,
// Enter Limits, the y rescale during fits, and the scroll bars on a 10000-unit scale.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "plot/plot_state.h"
#include "plot/plot_transform.h"
#include "text/status.h"

namespace qvex {

class Workspace;
struct ViewLimits;
struct ViewState;

inline constexpr const char* kMsgDefineBoxFirst =
    "Define box first holding down right mouse button";
inline constexpr const char* kMsgNoPreviousView = "no previous view";

// "%g %g %g %g" of xmin xmax ymin ymax: the text of a zoom history entry.
std::string format_view(const ViewLimits& v);

// Empties the zoom history and gives it the one entry of the extent.
void reset_zoom_history(ViewState& view);

// After a data load (and the configuration dialog): the extent becomes the
// whole data, the view the extent, the history that one entry.
Status auto_scale_at_load(Workspace& ws, PlotTransform& t);

// With auto_scale_y set: the view's y range becomes the range of the data and
// the shown fit over the view's x range (x and the history unchanged). When no
// point lies in that x range the y range is kept as it is.
Status rescale_y(Workspace& ws, PlotTransform& t);

// The newest history entry is the view shown: add the view to the history and show it.
void apply_new_view(ViewState& view, PlotTransform& t);
// Shows the view without touching the history.
void show_view(const ViewState& view, PlotTransform& t);

// Scale menu commands. On success the view changed and the caller updates the
// scroll bars and refreshes the title.
Status box_zoom(ViewState& view, PlotTransform& t, const PlotInteraction& in);
Status undo_zoom(ViewState& view, PlotTransform& t);
Status auto_scale_command(Workspace& ws, PlotTransform& t);
bool undo_zoom_enabled(const ViewState& view);

// The "Enter Display Limits" dialog: its four fields (xmin, xmax, ymin, ymax)
// from the view, and what OK does with them: each field (its first 20
// characters) read as a number into its member, a field that does not convert
// (or gives an infinity or NaN) leaving the member as it was; each pair ordered;
// the view added to the history. Whichever button closed the dialog, the caller
// then shows the view (show_view), updates the scroll bars and the title.
std::array<std::string, 4> display_limit_fields(const ViewLimits& v);
void accept_display_limits(ViewState& view, const std::array<std::string, 4>& fields);

// Scroll bars: position, maximum (the minimum is 0) and thumb size on the
// 10000-unit scale; the vertical position counts from the top.
struct ScrollBarSetting {
  int32_t position = 0;
  int32_t maximum = 0;
  int32_t thumb = 0;
  bool operator==(const ScrollBarSetting&) const = default;
};
struct ScrollBarSettings {
  ScrollBarSetting horizontal, vertical;
};
// Nothing when the extent has zero width or height (the bars stay as they are).
std::optional<ScrollBarSettings> scroll_bar_settings(const ViewState& view);

enum class ScrollAction {
  kLineBack,       // line left / line up: -100 units
  kLineForward,    // line right / line down: +100
  kPageBack,       // -1000
  kPageForward,    // +1000
  kSliderTrack,    // slider being dragged: to the given position
  kSliderRelease,  // slider released: to the given position
  kOther,          // nothing
};

// One scroll step, at most one per repaint; the view keeps its size and stays
// inside the extent. True when a step was applied (the caller then updates the
// bars and refreshes the title); the zoom history does not change.
bool scroll_horizontal(ViewState& view, PlotTransform& t, PlotInteraction& in, ScrollAction action,
                       int32_t slider_position);
bool scroll_vertical(ViewState& view, PlotTransform& t, PlotInteraction& in, ScrollAction action,
                     int32_t slider_position);

}  // namespace qvex
