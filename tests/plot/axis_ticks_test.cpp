/*
 * Checks where axis ticks fall, how they are labelled and which titles an axis gets from header
 * words. The main test runs a table of ranges through axis_ticks, compares the major labels as one
 * string, then checks order, limits, label accuracy and spacing tick by tick. The spacing check
 * depends on using the same text measure and 8 pixel gap that were handed to axis_ticks. Smaller
 * tests cover minor ticks, ranges without ticks, and the label and title helpers.
 */
#include "plot/axis_ticks.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace qvex {
namespace {

// 7 pixels a character, as a small fixed-width font.
double chars(std::string_view s) {
  return 7.0 * static_cast<double>(s.size());
}

std::string majors(const std::vector<AxisTick>& ticks) {
  std::string out;
  for (const AxisTick& t : ticks)
    if (t.major) out += (out.empty() ? "" : " ") + t.label;
  return out;
}

// from_chars leaves v untouched when it fails, so an unreadable label yields NaN, and NaN fails
// the EXPECT_NEAR that uses this result.
double value_of(const std::string& label) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(label.data(), label.data() + label.size(), v);
  return v;
}

struct Case {
  // On a log axis these are powers of ten: -2 and 3 stand for 0.01 and 1000.
  double lo, hi;
  bool log_axis;
  double length;
  const char* want;  // the major labels
};

// The finest step whose labels fit wins. For 0..1 on 100 pixels, a step of 0.2 puts ticks 20
// pixels apart, but "0.2" and "0.4" are 21 pixels wide and need 21 + 8 = 29. A step of 0.5 gives
// 50 pixels where "0" and "0.5" need 22.
const Case kCases[] = {
    {0, 1, false, 600, "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"},
    {1, 0, false, 100, "0 0.5 1"},  // reversed limits, short axis
    {-3.7, 12.2, false, 300, "-2 0 2 4 6 8 10 12"},
    {-12.2, -3.7, false, 300, "-12 -11 -10 -9 -8 -7 -6 -5 -4"},
    {1e-9, 3e-9, false, 600,
     "1e-9 1.2e-9 1.4e-9 1.6e-9 1.8e-9 2e-9 2.2e-9 2.4e-9 2.6e-9 2.8e-9 3e-9"},
    {0, 1e6, false, 600, "0 1e5 2e5 3e5 4e5 5e5 6e5 7e5 8e5 9e5 1e6"},
    {1e-300, 1e300, false, 600, "0 1e299 2e299 3e299 4e299 5e299 6e299 7e299 8e299 9e299 1e300"},
    {-1e308, 1.7e308, false, 600, "-1e308 0 1e308"},  // the range itself overflows
    {99.5, 100.5, false, 400, "99.6 99.8 100 100.2 100.4"},
    {0.1, 0.1000001, false, 600, "0.1 0.10000002 0.10000004 0.10000006 0.10000008 0.1000001"},
    {1e15, 1e15 + 1, false, 600, "1e15 1.000000000000001e15"},
    {5, 5, false, 600, "5"},
    {-0.25, -0.25, false, 600, "-0.25"},
    {-300, 300, true, 600,
     "1e-300 1e-250 1e-200 1e-150 1e-100 1e-50 1 1e50 1e100 1e150 1e200 1e250 1e300"},
    {-2, 3, true, 600, "0.01 0.1 1 10 100 1000"},
    {-2, 3, true, 100, "0.01 1 100"},
    {0, 0.5, true, 600, "1 1.2 1.4 1.6 1.8 2 2.2 2.4 2.6 2.8 3"},  // less than a decade
    {0.2, 0.3, true, 600, "1.6 1.65 1.7 1.75 1.8 1.85 1.9 1.95"},
    {-0.5, 0.5, true, 300, "0.5 1 1.5 2 2.5 3"},
    {2, 2, true, 600, "100"},
    {-1e308, 2, true, 600, "1e-300 1e-250 1e-200 1e-150 1e-100 1e-50 1"},  // values not above 0
};

TEST(AxisTicks, LabelsOfATableOfRanges) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << (c.log_axis ? " log" : "") << " on "
                                    << c.length << " px");
    const auto ticks = axis_ticks({c.lo, c.hi, c.log_axis, c.length, chars, 8});
    EXPECT_EQ(majors(ticks), c.want);
    // the range as the axis sees it (a log axis ends where doubles end)
    double lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
    // Without this limit the row starting at -1e308 would map its labels to practically the same
    // pixel, and the spacing check would fail.
    if (c.log_axis) lo = std::max(lo, -324.0);
    // Far enough left that the first label passes the spacing check whatever its position.
    double last_px = -1e300, last_extent = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
      const AxisTick& t = ticks[i];
      SCOPED_TRACE(t.label);
      EXPECT_GE(t.at, lo);
      EXPECT_LE(t.at, hi);
      if (i > 0) {
        EXPECT_GT(t.at, ticks[i - 1].at);
      }
      // Minor ticks carry no text, so they skip the label checks and leave last_px at the previous
      // major tick.
      if (!t.major) {
        EXPECT_EQ(t.label, "");
        continue;
      }
      // each label reads back as the value it marks
      const double v = c.log_axis ? std::pow(10.0, t.at) : t.at;
      // The tolerance is a relative 1e-12 plus a millionth of the range; for 0..1 the second part
      // is 0.5 * 2e-6 = 1e-6. Limits are halved before subtracting because 1.7e308 - -1e308
      // exceeds the largest double.
      EXPECT_NEAR(value_of(t.label), v, std::fabs(v) * 1e-12 + (hi * 0.5 - lo * 0.5) * 2e-6);
      // and keeps 8 pixels from its neighbour
      if (lo < hi) {
        const double px = (t.at * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5) * c.length;
        // Labels are centred on their ticks, so two neighbours take up half of each width plus the
        // gap.
        EXPECT_GE(px - last_px, (last_extent + chars(t.label)) / 2 + 8);
        last_px = px;
        last_extent = chars(t.label);
      }
    }
  }
}

TEST(AxisTicks, LogAxesHaveMinorTicksWhenDecadesAreFarApart) {
  const auto wide = axis_ticks({-2, 3, true, 600, chars, 8});
  std::vector<double> minors;
  for (const AxisTick& t : wide)
    if (!t.major) minors.push_back(t.at);
  ASSERT_EQ(minors.size(), 40u);  // 2..9 in each of the five decades
  // Tick positions are exponents too: the first minor is 0.02 and the last is 900.
  EXPECT_DOUBLE_EQ(minors[0], -2 + std::log10(2.0));
  EXPECT_DOUBLE_EQ(minors[39], 2 + std::log10(9.0));
  // a labelled decade every 2nd or more: no minors
  for (const AxisTick& t : axis_ticks({-2, 3, true, 100, chars, 8})) EXPECT_TRUE(t.major);
  // a partial decade at each end gets the minors inside the range
  const auto partial = axis_ticks({-0.5, 1.5, true, 800, chars, 8});
  EXPECT_EQ(majors(partial), "1 10");
  // The range is about 0.316 to 31.6, so 0.3 and 40 fall outside, leaving 0.4 as the first tick
  // and 30 as the last.
  EXPECT_DOUBLE_EQ(partial.front().at, -1 + std::log10(4.0));
  EXPECT_DOUBLE_EQ(partial.back().at, 1 + std::log10(3.0));
}

TEST(AxisTicks, RangesWithoutTicks) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(axis_ticks({0, inf, false, 600, chars, 8}).empty());
  EXPECT_TRUE(axis_ticks({nan, 1, false, 600, chars, 8}).empty());
  EXPECT_TRUE(axis_ticks({400, 500, true, 600, chars, 8}).empty());  // beyond every double
  // no measure and no length: still a tick, never a loop without end
  EXPECT_FALSE(axis_ticks({0, 1, false, 0, {}, 0}).empty());
}

TEST(TickLabel, FixedAndScientificForms) {
  // digits is an upper limit on decimals, as trailing zeros are dropped: 0.5 with 3 stays "0.5". A
  // value that rounds to zero loses its sign, and the exact tie 1234.5 goes to the even 1234.
  struct {
    double v;
    int digits;
    bool scientific;
    const char* want;
  } cases[] = {
      {0.25, 2, false, "0.25"},   {0.5, 3, false, "0.5"},
      {2, 1, false, "2"},         {-1e-9, 2, false, "0"},
      {0, 3, true, "0"},          {2.5e-7, 1, true, "2.5e-7"},
      {3e12, 4, true, "3e12"},    {-1.5e300, 2, true, "-1.5e300"},
      {1234.5, 0, false, "1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(tick_label(c.v, c.digits, c.scientific), c.want) << c.v;
}

TEST(AxisTitles, FromTheHeaderWords) {
  // A leading # or % is skipped, alone or attached to a word, and a trailing colon or comma is
  // cut. The first two names count; with fewer than two, both titles fall back to x and y.
  struct {
    std::vector<std::string> words;
    const char* x;
    const char* y;
  } cases[] = {
      {{"time", "counts", "sigma"}, "time", "counts"},
      {{"#", "x", "y:", "exponential", "decay"}, "x", "y"},
      {{"#angle", "intensity,"}, "angle", "intensity"},
      {{"%", "t", "v"}, "t", "v"},
      {{"voltage"}, "x", "y"},  // one name cannot say which axis
      {{}, "x", "y"},
  };
  for (const auto& c : cases) {
    const AxisTitles t = axis_titles(c.words);
    EXPECT_EQ(t.x, c.x);
    EXPECT_EQ(t.y, c.y);
  }
}

}  // namespace
}  // namespace qvex
