#include "session/placement.h"

#include <algorithm>
#include <cstdint>

namespace qvex {
namespace {

int16_t to_field(int v) { return static_cast<int16_t>(std::clamp(v, INT16_MIN, INT16_MAX)); }

}  // namespace

ScreenRect placement_rect(const WindowPlacement& p, int screen_height) {
  ScreenRect r;
  r.x = p.win_x;
  r.width = p.win_width;
  r.height = p.win_height;
  r.y = screen_height - p.win_y - p.win_height;
  return r;
}

ScreenRect first_start_rect(const ScreenRect& available) {
  ScreenRect r;
  r.width = available.width * 2 / 3;
  r.height = available.height * 2 / 3;
  r.x = available.x + (available.width - r.width) / 2;
  r.y = available.y + (available.height - r.height) / 2;
  return r;
}

void set_placement(WindowPlacement& p, const ScreenRect& r, int screen_height) {
  p.win_x = to_field(r.x);
  p.win_y = to_field(screen_height - r.y - r.height);
  p.win_width = to_field(r.width);
  p.win_height = to_field(r.height);
}

bool update_placement(WindowPlacement& p, const ScreenRect& r, int screen_height,
                      bool minimised_or_maximised) {
  if (minimised_or_maximised) return false;
  const int16_t x = to_field(r.x);
  const int16_t y = to_field(screen_height - r.y - r.height);
  const int16_t w = to_field(r.width);
  const int16_t h = to_field(r.height);
  if (x == p.win_x && y == p.win_y && w == p.win_width && h == p.win_height) return false;
  p.win_x = x;
  p.win_y = y;
  p.win_width = w;
  p.win_height = h;
  p.placement_unchanged = false;
  return true;
}

}  // namespace qvex
