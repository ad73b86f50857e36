/*
 * Converts the main window's rectangle between the settings' bottom-up coordinates and the
 * toolkit's top-down ones, and keeps it on a screen. placement_rect and set_placement are inverses
 * as long as the values fit the 16-bit fields and the screen height is the same. update_placement
 * uses the same mapping but also records that the placement changed.
 */
#include "session/placement.h"

#include <algorithm>
#include <cstdint>

namespace qvex {
namespace {

int16_t to_field(int v) {
  return static_cast<int16_t>(std::clamp(v, INT16_MIN, INT16_MAX));
}

}  // namespace

ScreenRect placement_rect(const WindowPlacement& p, int screen_height) {
  ScreenRect r;
  r.x = p.win_x;
  r.width = p.win_width;
  r.height = p.win_height;
  // With a screen height of 1000, win_y 100 and win_height 300 give y = 600; set_placement turns
  // that back into 1000 - 600 - 300 = 100.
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

namespace {

int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
  // The sums are made in 64 bits, since x + width can exceed an int.
  const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) -
                    std::max<int64_t>(a.x, b.x);
  const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) -
                    std::max<int64_t>(a.y, b.y);
  // Both signs are tested because two negative extents would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// [start, start + length) moved the least into [lo, lo + room), length <= room.
int into(int start, int length, int lo, int room) {
  return static_cast<int>(std::clamp<int64_t>(start, lo, int64_t{lo} + room - length));
}

}  // namespace

ScreenRect fit_to_screens(const ScreenRect& rect, const std::vector<ScreenRect>& screens) {
  if (screens.empty()) return rect;
  const ScreenRect* on = &screens.front();
  int64_t best = overlap(rect, *on);
  // The strict comparison keeps the earlier screen on a tie, and the first one when nothing
  // overlaps.
  for (const ScreenRect& s : screens)
    if (const int64_t o = overlap(rect, s); o > best) {
      best = o;
      on = &s;
    }
  ScreenRect r = rect;
  r.width = std::clamp(r.width, 1, std::max(1, on->width));
  r.height = std::clamp(r.height, 1, std::max(1, on->height));
  // The room is at least r.width, so the clamp's bounds stay in order even for a screen of width
  // 0. A window 500 wide at x = 1900 on a screen from 0 to 1920 moves to 1420.
  r.x = into(r.x, r.width, on->x, std::max(r.width, on->width));
  r.y = into(r.y, r.height, on->y, std::max(r.height, on->height));
  return r;
}

bool update_placement(WindowPlacement& p, const ScreenRect& r, int screen_height,
                      bool minimised_or_maximised) {
  if (minimised_or_maximised) return false;
  const int16_t x = to_field(r.x);
  const int16_t y = to_field(screen_height - r.y - r.height);
  const int16_t w = to_field(r.width);
  const int16_t h = to_field(r.height);
  // The comparison uses the clamped values, so a rectangle beyond the 16-bit range is not reported
  // as a new change on each call.
  if (x == p.win_x && y == p.win_y && w == p.win_width && h == p.win_height) return false;
  p.win_x = x;
  p.win_y = y;
  p.win_width = w;
  p.win_height = h;
  p.placement_unchanged = false;
  return true;
}

}  // namespace qvex
