// printf-style formatting for the built-ins "printf", "sprintf" and "print".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvex::interp {

// Longest text of one "print", "printf" or "sprintf" call; longer texts are cut.
inline constexpr size_t kMaxFormattedText = 255;
// Longest output of one format segment (and of one item of "print"); longer ones are cut.
inline constexpr size_t kMaxFormattedSegment = 79;

// One argument of a conversion, as the caller evaluated it.
struct FormatArg {
  enum class Kind { kInt, kDouble, kReference };
  Kind kind = Kind::kInt;
  int32_t int_value = 0;
  double double_value = 0.0;
  // References: an identity of the record referred to (0 for a null reference)
  // and the bytes of its storage up to the first zero byte, never beyond the
  // storage. `has_storage` is false for a null reference or a record without storage.
  uint32_t identity = 0;
  bool has_storage = false;
  std::string_view text;

  static FormatArg of_int(int32_t v) { return {Kind::kInt, v, 0.0, 0, false, {}}; }
  static FormatArg of_double(double v) { return {Kind::kDouble, 0, v, 0, false, {}}; }
};

// Why a segment could not be formatted. The handlers turn these into the
// interpreter's errors.
enum class FormatFault {
  kNone,
  kBadConversion,  // a conversion the program may not use ("%n", "%*d", an unknown letter)
  kNotAString,     // "%s" with a number
  kNullString,     // "%s" with a null reference or a record without storage
};

struct SegmentResult {
  std::string text;  // at most kMaxFormattedSegment characters, no zero byte
  FormatFault fault = FormatFault::kNone;
};

// Number of '%' characters: every '%' starts a conversion that takes one
// argument (a doubled '%' is two conversions, not an escape).
int count_conversions(std::string_view format);

// Splits a format that holds at least one '%' into its segments: the first
// runs from the start through its conversion up to the next '%', each further
// one from its '%' to the next, the last to the end.
std::vector<std::string_view> split_segments(std::string_view format);

// Formats one segment with its argument by the standard rules. Integer
// conversions take char and int values as they are and doubles truncated
// (saturating at the int range, NaN as 0); floating conversions take any
// number as a double; references print their identity, or with "%s" their
// text. A '%' with no conversion letter after it is copied as written.
// Widths and precisions above kMaxFormattedText are taken as kMaxFormattedText.
SegmentResult format_segment(std::string_view segment, const FormatArg& arg);

// Formats one item of "print": char and int "%d", float and double "%g",
// references "%x" of their identity.
std::string format_print_item(const FormatArg& arg);

// Appends `piece` to `out` without letting `out` grow past kMaxFormattedText.
void append_cut(std::string& out, std::string_view piece);

}  // namespace qvex::interp
