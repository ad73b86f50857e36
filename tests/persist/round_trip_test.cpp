/*
 * Checks the number formatting that lets saved values read back to the same double. The rule has
 * two halves: where the usual printf format already reads back exactly, its text is kept with its
 * padding; otherwise digits are added until it does. The last test follows this through the
 * parameter report.
 */
#include "persist/round_trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "persist/reports.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

std::string printf_text(const char* format, double v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Values that the usual format already writes exactly keep its text, padding and all.
TEST(RoundTripText, ValuesThatPrintExactlyKeepTheirUsualText) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The list holds the awkward cases: -0.0 keeps its sign, 5e-324 prints as 4.94066e-324 yet reads
  // back the same, and nan keeps its text although it never compares equal to itself.
  for (const char* format : {"%-11g", "%le", "%g", "%-15g"}) {
    for (double v : {0.0, -0.0, 1.0, -0.25, 2.5, 1e-6, 1e-4, 0.001, 100000.0, 1234560.0, 1e+307,
                     -1e+307, 1e-307, 0.5, 5e-324, inf, -inf, nan}) {
      SCOPED_TRACE(std::string(format) + " " + printf_text("%.17g", v));
      EXPECT_EQ(round_trip_text(format, v), printf_text(format, v));
    }
  }
  EXPECT_EQ(round_trip_text("%-11g", 2.5), "2.5        ");
  EXPECT_EQ(round_trip_text("%le", 1e-6), "1.000000e-06");
}

// Fitted values: the text reads back to the same double, with no digit more
// than needed, in the style of the usual conversion.
TEST(RoundTripText, OtherValuesGetTheShortestTextThatReadsBack) {
  struct Case {
    const char* format;
    double v;
    const char* expected;
  };
  // 1/3 needs 16 significant digits and 0.1 + 0.2 needs 17. 1234567 needs only 7, so it still fits
  // the field and is padded to 11 characters.
  const Case cases[] = {
      {"%-11g", 1.0 / 3.0, "0.3333333333333333"},
      {"%-11g", 0.1 + 0.2, "0.30000000000000004"},
      {"%-11g", 1234567.0, "1234567    "},
      {"%-11g", 2.0 / 3.0 * 1e-9, "6.666666666666666e-10"},
      {"%-11g", -123.4567891, "-123.4567891"},
      {"%-11g", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"%le", 1.0 / 3.0, "3.333333333333333e-01"},
      {"%le", 1.23456789e-5, "1.23456789e-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.expected);
    const std::string text = round_trip_text(c.format, c.v);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.v);
  }
}

TEST(RoundTripText, ManyFittedLikeValuesReadBackExactly) {
  double v = 0.7390851332151607;
  for (int i = 0; i < 2000; ++i) {
    // The cosine brings v back into -1 to 1, then the power spreads it from 1e-20 to 1e19, with
    // the sign changing at each step.
    v = std::cos(v) * (1.0 + i * 1e-3) * (i % 2 ? -1.0 : 1.0) * std::pow(10.0, i % 40 - 20);
    for (const char* format : {"%-11g", "%le"}) {
      const std::string text = round_trip_text(format, v);
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << format << " " << text;
    }
  }
}

TEST(RoundTripText, TheParameterFileWritesLiveValuesThatReadBack) {
  Workspace ws;
  ASSERT_TRUE(append_param(ws.params, 2.5, 1, -1e307, 1e307, std::nullopt, "l"));
  ASSERT_TRUE(append_param(ws.params, 1.0 / 7.0, 1, -1e307, 1e307, std::nullopt, "l"));
  // 2.5 is padded to 11 characters, 1/7 is wider and gets none; one blank follows either value.
  EXPECT_EQ(parameters_text(ws), "2.5         \n0.14285714285714285 \n");
}

}  // namespace
}  // namespace qvex
