// Axis ticks: where the ticks of a plot axis go and what their labels say,
// for linear and log10 axes, without any display (the caller measures labels).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvex {

struct AxisTick {
  double at = 0;      // plot coordinate (log10 of the value on a log axis)
  bool major = true;  // majors carry a label, minors are short and unlabelled
  std::string label;  // "" for a minor tick
};

// The extent of a label along the axis in pixels (its width on a horizontal
// axis, its height on a vertical one).
using LabelExtent = std::function<double(std::string_view)>;

struct AxisSpec {
  double lo = 0, hi = 0;  // the shown range in plot coordinates (either order)
  bool log_axis = false;  // the plot coordinates are log10 of the values
  double length_px = 0;   // the axis length on the device
  LabelExtent extent;     // unset: every label is 0 pixels long
  double gap_px = 8;      // the least free room between neighbouring labels
};

// The ticks of one axis, in increasing order of `at`, all within [lo, hi].
//
// Linear axes step by 1, 2 or 5 times a power of ten, the smallest such step
// whose labels do not overlap. Log axes tick every decade (every 2nd, 5th,
// 10th... when they would overlap), with minor ticks at 2..9 times a decade
// when the decades are far enough apart; a range of less than two decades is
// labelled like a linear axis of the values. Labels have the fewest digits
// that tell neighbours apart and still read back as their value. Equal limits
// give one tick; a range that is not finite, or a log range wholly beyond
// doubles, gives none.
std::vector<AxisTick> axis_ticks(const AxisSpec& spec);

// The titles of the two axes.
struct AxisTitles {
  std::string x = "x";
  std::string y = "y";
};
// From the data file's header words: the first two name x and y (a comment
// mark before the first and a colon or comma after a name are dropped:
// "# x y: decay" names x and y); fewer than two leave "x" and "y".
AxisTitles axis_titles(const std::vector<std::string>& header_fields);

// The label of `v` with `digits` decimals: fixed ("0.25") or, when `scientific`,
// a mantissa and a short exponent ("2.5e-7"). Zero is "0"; never "-0".
std::string tick_label(double v, int digits, bool scientific);

}  // namespace qvex
