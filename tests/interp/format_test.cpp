// printf formatting: segments, conversions by argument type, limits and faults.
#include "interp/format.h"

#include <gtest/gtest.h>

#include <string>

namespace qvex::interp {
namespace {

// The fixed identity is what %x, %p and format_print_item show for a reference, while %s shows the
// text, so the expected output tells which of the two was used.
FormatArg ref_text(std::string_view text) {
  FormatArg a;
  a.kind = FormatArg::Kind::kReference;
  a.identity = 0x1234abcd;
  a.has_storage = true;
  a.text = text;
  return a;
}

// Text before the first percent belongs to the first segment, and a later percent closes the
// segment before it: "x=%d, y=%g!" splits into "x=%d, y=" and "%g!". A doubled percent is no
// escape here, so "100%%" counts as two conversions and splits into "100%" and "%".
TEST(FormatSegments, EveryPercentStartsOne) {
  struct Case {
    const char* format;
    int conversions;
    std::vector<std::string_view> segments;
  } cases[] = {
      {"plain", 0, {}},
      {"%d", 1, {"%d"}},
      {"x=%d, y=%g!", 2, {"x=%d, y=", "%g!"}},
      {"100%%", 2, {"100%", "%"}},
      {"ends in %", 1, {"ends in %"}},
      {"%5.2f%s", 2, {"%5.2f", "%s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(count_conversions(c.format), c.conversions);
    EXPECT_EQ(split_segments(c.format), c.segments);
  }
}

// The conversion letter decides the output and the argument is brought to fit it. A double under
// %d is cut toward zero (3.9 gives 3, -3.9 gives -3) and held at the int limit when too large, so
// 1e300 gives 2147483647.
TEST(FormatSegment, ConvertsByTheConversionLetter) {
  struct Case {
    const char* segment;
    FormatArg arg;
    const char* expected;
  } cases[] = {
      {"%d", FormatArg::of_int(42), "42"},
      {"n=%5d;", FormatArg::of_int(-7), "n=   -7;"},
      {"%-4d|", FormatArg::of_int(3), "3   |"},
      {"%x", FormatArg::of_int(255), "ff"},
      {"%c", FormatArg::of_int(65), "A"},
      {"%g", FormatArg::of_double(2.5), "2.5"},
      {"%.3f", FormatArg::of_double(3.14159), "3.142"},
      {"%e", FormatArg::of_double(1234.5), "1.234500e+03"},
      {"%ld", FormatArg::of_int(9), "9"},
      {"%lf", FormatArg::of_double(0.5), "0.500000"},
      // A number of the other kind is converted, never passed through raw.
      {"%d", FormatArg::of_double(3.9), "3"},
      {"%d", FormatArg::of_double(-3.9), "-3"},
      {"%d", FormatArg::of_double(1e300), "2147483647"},
      {"%g", FormatArg::of_int(7), "7"},
      {"%s!", ref_text("hello"), "hello!"},
      {"[%.2s]", ref_text("hello"), "[he]"},
      {"%x", ref_text("x"), "1234abcd"},
      {"%p", ref_text("x"), "0x1234abcd"},
      // No conversion letter: the segment is copied as written.
      {"100%", FormatArg::of_int(1), "100%"},
      {"%", FormatArg::of_int(1), "%"},
      {"%-5", FormatArg::of_int(1), "%-5"},
      // %c of 0 ends the segment's text like the end of a C string.
      {"a%cb", FormatArg::of_int(0), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    const SegmentResult r = format_segment(c.segment, c.arg);
    EXPECT_EQ(r.fault, FormatFault::kNone);
    EXPECT_EQ(r.text, c.expected);
  }
}

// One segment has one argument, so a width or precision given as * would take a value that nobody
// passed; %n would write through its argument, and %s would treat a number as an address. A
// refused segment must leave no partial text.
TEST(FormatSegment, RefusesConversionsThatAreNotSafe) {
  struct Case {
    const char* segment;
    FormatArg arg;
    FormatFault fault;
  } cases[] = {
      {"%n", FormatArg::of_int(0), FormatFault::kBadConversion},
      {"%*d", FormatArg::of_int(3), FormatFault::kBadConversion},
      {"%.*f", FormatArg::of_double(3), FormatFault::kBadConversion},
      {"%k", FormatArg::of_int(3), FormatFault::kBadConversion},
      {"%s", FormatArg::of_int(3), FormatFault::kNotAString},
      {"%s", FormatArg::of_double(3), FormatFault::kNotAString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    const SegmentResult r = format_segment(c.segment, c.arg);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_TRUE(r.text.empty());
  }
  // Only the kind is set, with no storage or text, so %s reports a missing string rather than an
  // argument of the wrong kind.
  FormatArg null_ref;
  null_ref.kind = FormatArg::Kind::kReference;
  EXPECT_EQ(format_segment("%s", null_ref).fault, FormatFault::kNullString);
}

TEST(FormatSegment, OutputIsCutAtTheSegmentLimit) {
  // Width 200 puts 199 blanks before the digit, so the cut at the limit loses the 1 and leaves
  // only blanks.
  const SegmentResult wide = format_segment("%200d", FormatArg::of_int(1));
  EXPECT_EQ(wide.text, std::string(kMaxFormattedSegment, ' '));
  // This width has twenty digits and is too large for a 64-bit integer, yet the result must still
  // be exactly the limit long.
  const SegmentResult huge = format_segment("%99999999999999999999d", FormatArg::of_int(1));
  EXPECT_EQ(huge.text.size(), kMaxFormattedSegment);
  const std::string long_text(500, 'x');
  EXPECT_EQ(format_segment("%s", ref_text(long_text)).text, std::string(kMaxFormattedSegment, 'x'));
  // Plain text counts toward the limit as well: 100 letters and the digit make 101 characters
  // before the cut.
  const std::string long_plain(100, 'y');
  EXPECT_EQ(format_segment(long_plain + "%d", FormatArg::of_int(5)).text.size(),
            kMaxFormattedSegment);
}

TEST(FormatPrintItem, FormatsByType) {
  EXPECT_EQ(format_print_item(FormatArg::of_int(97)), "97");
  EXPECT_EQ(format_print_item(FormatArg::of_double(2.5)), "2.5");
  EXPECT_EQ(format_print_item(ref_text("abc")), "1234abcd");
}

TEST(AppendCut, StopsAtTheTextLimit) {
  // Five of the nine new characters fit after the 250 already there, so the tail is "bcdef" and
  // the rest is dropped. Appending to a full string then changes nothing.
  std::string out(250, 'a');
  append_cut(out, "bcdefghij");
  EXPECT_EQ(out.size(), kMaxFormattedText);
  EXPECT_EQ(out.substr(250), "bcdef");
  append_cut(out, "more");
  EXPECT_EQ(out.size(), kMaxFormattedText);
}

}  // namespace
}  // namespace qvex::interp
