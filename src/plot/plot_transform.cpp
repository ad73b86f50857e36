/*
 * Keeps the scales between world and device coordinates in step with their boxes: each setter
 * stores its whole box, then derives both scales, which the inverse conversions divide by.
 */
#include "plot/plot_transform.h"

namespace qvex {

void PlotTransform::set_device_box(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  dev_left = left;
  dev_bottom = bottom;
  dev_right = right;
  dev_top = top;
  recompute_xscale();
  recompute_yscale();
}

void PlotTransform::set_world(double xmin, double xmax, double ymin, double ymax) {
  world_xmin = xmin;
  world_xmax = xmax;
  world_ymin = ymin;
  world_ymax = ymax;
  recompute_xscale();
  recompute_yscale();
}

void PlotTransform::recompute_xscale() {
  const double range = world_xmax - world_xmin;
  // An empty range would divide by zero, so the old scale stays; otherwise 5..795 pixels over
  // 0..10 give 79 pixels per unit.
  if (range == 0) return;
  xscale = static_cast<double>(dev_right - dev_left) / range;
  transform_valid = true;
}

void PlotTransform::recompute_yscale() {
  const double range = world_ymax - world_ymin;
  if (range == 0) return;
  yscale = static_cast<double>(dev_top - dev_bottom) / range;
  transform_valid = true;
}

double PlotTransform::from_dev_x(int32_t px) const {
  return (static_cast<double>(px) - dev_left) / xscale + world_xmin;
}

double PlotTransform::from_dev_y(int32_t py) const {
  return (static_cast<double>(py) - dev_bottom) / yscale + world_ymin;
}

}  // namespace qvex
