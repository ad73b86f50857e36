// Numbers as text: printf conversions in the C numeric locale, whatever the process's locale.
#include "text/number_text.h"

#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace qvex {
namespace {

struct Case {
  const char* format;
  double value;
  const char* text;
};

const Case kCases[] = {
    {"%g", 0.5, "0.5"},
    {"%g", 1e307, "1e+307"},
    {"%-15g", -2.25, "-2.25          "},
    {"%-11g", 3.0, "3          "},
    {"%le", 1e-6, "1.000000e-06"},
    {"%.17g", 0.1, "0.10000000000000001"},
    {"%.6g", -0.123456789, "-0.123457"},
};

TEST(NumberText, OneDoubleThroughItsConversion) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(format_double(c.format, c.value), c.text);
  }
  EXPECT_EQ(format_g(1.0 / 3.0), "0.333333");
  EXPECT_EQ(format_exact(1.0 / 3.0), "0.33333333333333331");
  EXPECT_EQ(format_text("%g %g %g %g", 1.0, -2.0, 0.5, 1e10), "1 -2 0.5 1e+10");
}

// Longer than any buffer a helper used to keep: nothing is cut.
TEST(NumberText, LongTextsAreNotCut) {
  const std::string wide = format_double("%400g", 1.5);
  ASSERT_EQ(wide.size(), 400u);
  EXPECT_EQ(wide.substr(397), "1.5");
  std::string out = "x=";
  append_text(out, "%s|%d", std::string(1000, 'a').c_str(), 7);
  EXPECT_EQ(out.size(), 2u + 1000u + 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "|7");
}

// A library (or Qt) may set a locale with a decimal comma; the texts the
// program writes and reads back keep their decimal point.
TEST(NumberText, DecimalPointUnderACommaLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "no German locale installed";
  char plain[32];
  std::snprintf(plain, sizeof plain, "%g", 0.5);
  const std::string ours = format_g(0.5);
  const std::string four = format_text("%g %g %g %g", 0.5, 1.25, -0.75, 2.0);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(std::string(plain), "0,5") << "the locale is in force";
  EXPECT_EQ(ours, "0.5");
  EXPECT_EQ(four, "0.5 1.25 -0.75 2");
}

}  // namespace
}  // namespace qvex
