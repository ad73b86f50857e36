// Axes painter: the frame around the plot with its ticks, tick labels and
// axis titles, and the grid under the plot, in the window's font.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include "plot/axis_ticks.h"
#include "plot/plot_state.h"
#include "plot/plot_transform.h"

namespace qvex {

struct AxesLook {
  AxisTitles titles;
  bool x_log = false, y_log = false;
  bool grid = false;
  QFont font;
};

// The device box inside the frame for a client area: room below for the x
// labels and title, on the left for the y labels (as wide as the widest of
// the world's y range) and title, a little above and on the right.
void fit_axes_device_box(PlotTransform& t, ClientSize c, const AxesLook& look);

// Light grid lines at the labelled ticks, inside the device box (drawn before
// the plot, so the plot stays on top).
void paint_grid(QPainter& p, int image_height, const PlotTransform& t, const AxesLook& look);

// Clears everything outside the device box (what the plot drew beyond it),
// then draws the frame, the ticks, their labels and the titles.
void paint_axes(QImage& image, const PlotTransform& t, const AxesLook& look);

}  // namespace qvex
