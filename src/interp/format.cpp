// printf-style formatting for the built-ins "printf", "sprintf" and "print".
#include "interp/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qvex::interp {
namespace {

// A conversion (flags, width, precision, letter) after its '%', rebuilt from the parts we accept,
// so that the text handed to snprintf always matches the argument passed.
struct Conversion {
  std::string flags;
  // -1 means not given, and spec_text() then leaves the part out. That differs from 0: "%.f" has
  // precision 0, "%f" has none.
  int width = -1;
  int precision = -1;
  char letter = 0;  // 0: the segment ends before a conversion letter
  size_t end = 0;   // offset in the segment just past the conversion
  bool bad = false;
};

bool is_flag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool is_length(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads decimal digits at `pos`, saturating at kMaxFormattedText.
int read_number(std::string_view s, size_t& pos) {
  // Cutting v at 255 after each digit keeps v * 10 + 9 small however long the number is, while pos
  // still passes over the remaining digits. With no digit the result is 0, as printf takes "%.d".
  int v = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    v = v * 10 + (s[pos] - '0');
    if (v > static_cast<int>(kMaxFormattedText)) v = static_cast<int>(kMaxFormattedText);
    ++pos;
  }
  return v;
}

// Follows printf's order of flags, width, precision, length and letter. "%-08.3ld" gives flags
// "-0", width 8, precision 3 and letter d; the l is dropped because convert() hands on plain int,
// unsigned, double or char pointer values. A '*' is refused because snprintf would take a further
// argument for it.
Conversion parse_conversion(std::string_view seg, size_t percent) {
  Conversion c;
  size_t pos = percent + 1;
  while (pos < seg.size() && is_flag(seg[pos])) c.flags += seg[pos++];
  if (pos < seg.size() && seg[pos] == '*') c.bad = true;
  if (pos < seg.size() && is_digit(seg[pos])) c.width = read_number(seg, pos);
  if (pos < seg.size() && seg[pos] == '.') {
    ++pos;
    if (pos < seg.size() && seg[pos] == '*') c.bad = true;
    c.precision = read_number(seg, pos);
  }
  while (pos < seg.size() && is_length(seg[pos])) ++pos;
  c.end = pos;
  if (pos == seg.size()) return c;  // no letter: copied as written
  c.letter = seg[pos];
  c.end = pos + 1;
  // Keep this list in step with convert(): a letter added here without a case there would fall
  // into the default and be passed as a double. 'n' is left out because it writes through its
  // argument.
  static constexpr std::string_view kLetters = "diouxXcpeEfFgGaAs";
  if (kLetters.find(c.letter) == std::string_view::npos) c.bad = true;
  return c;
}

std::string spec_text(const Conversion& c, char letter) {
  char num[16];
  std::string s = "%" + c.flags;
  if (c.width >= 0) {
    std::snprintf(num, sizeof num, "%d", c.width);
    s += num;
  }
  if (c.precision >= 0) {
    std::snprintf(num, sizeof num, ".%d", c.precision);
    s += num;
  }
  s += letter;
  return s;
}

int32_t saturating_int(double d) {
  if (std::isnan(d)) return 0;
  // The limits are tested first because casting a double outside the int range is undefined in
  // C++; 1e10 becomes 2147483647.
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

int32_t as_int(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::kInt:
      return a.int_value;
    case FormatArg::Kind::kDouble:
      return saturating_int(a.double_value);
    case FormatArg::Kind::kReference:
      // An identity of 2^31 or more turns negative here; the cast to unsigned in convert() brings
      // its bits back.
      return static_cast<int32_t>(a.identity);
  }
  return 0;
}

double as_double(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::kInt:
      return a.int_value;
    case FormatArg::Kind::kDouble:
      return a.double_value;
    case FormatArg::Kind::kReference:
      return a.identity;
  }
  return 0.0;
}

// snprintf into a bounded buffer; the result is cut at the first zero byte
// (`ended` tells that one was written) and at the buffer.
template <typename T>
std::string bounded(const std::string& conversion, T value, bool* ended = nullptr) {
  char buf[kMaxFormattedText + 1];
  const int n = std::snprintf(buf, sizeof buf, conversion.c_str(), value);
  if (n < 0) return {};
  const size_t len = std::strlen(buf);
  // n is the length snprintf wanted to write. A shorter text in a buffer that is not full means a
  // zero byte was printed: "%c" with 0 gives n = 1 and len = 0. A text cut at the buffer has len =
  // 255 and does not count.
  if (ended && len < static_cast<size_t>(n) && len < sizeof buf - 1) *ended = true;
  return std::string(buf, len);
}

std::string convert(const Conversion& c, const FormatArg& arg, FormatFault& fault, bool& ended) {
  switch (c.letter) {
    case 'c':
      return bounded(spec_text(c, c.letter), as_int(arg), &ended);
    case 'd':
    case 'i':
      return bounded(spec_text(c, c.letter), as_int(arg));
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return bounded(spec_text(c, c.letter), static_cast<unsigned>(as_int(arg)));
    case 'p': {
      Conversion hex = c;
      // Printed as "%#x" of the 32-bit identity, so the text does not depend on how the platform
      // writes "%p": 255 gives 0xff and 0 gives 0.
      if (hex.flags.find('#') == std::string::npos) hex.flags += '#';
      return bounded(spec_text(hex, 'x'), static_cast<unsigned>(as_int(arg)));
    }
    case 's': {
      if (arg.kind != FormatArg::Kind::kReference) {
        fault = FormatFault::kNotAString;
        return {};
      }
      if (!arg.has_storage) {
        fault = FormatFault::kNullString;
        return {};
      }
      // The text is not NUL-terminated in general: pass it with its length.
      const std::string text(arg.text.substr(0, kMaxFormattedText));
      return bounded(spec_text(c, 's'), text.c_str());
    }
    default:  // e E f F g G a A
      return bounded(spec_text(c, c.letter), as_double(arg));
  }
}

void cut(std::string& s, size_t limit) {
  if (s.size() > limit) s.resize(limit);
}

}  // namespace

int count_conversions(std::string_view format) {
  int n = 0;
  for (char c : format) n += c == '%';
  return n;
}

// For "a%d b%s" the segments are "a%d b" and "%s"; with no '%' the list is empty. The segments are
// views into format, whose characters have to outlive them.
std::vector<std::string_view> split_segments(std::string_view format) {
  std::vector<std::string_view> segments;
  size_t first = format.find('%');
  if (first == std::string_view::npos) return segments;
  size_t start = 0;
  size_t percent = first;
  while (percent != std::string_view::npos) {
    const size_t next = format.find('%', percent + 1);
    const size_t end = next == std::string_view::npos ? format.size() : next;
    segments.push_back(format.substr(start, end - start));
    start = end;
    percent = next;
  }
  return segments;
}

SegmentResult format_segment(std::string_view segment, const FormatArg& arg) {
  SegmentResult r;
  const size_t percent = segment.find('%');
  if (percent == std::string_view::npos) {
    r.text = std::string(segment);
    cut(r.text, kMaxFormattedSegment);
    return r;
  }
  const Conversion c = parse_conversion(segment, percent);
  if (c.bad) {
    r.fault = FormatFault::kBadConversion;
    return r;
  }
  // "x=%5d;" with 42 is joined from "x=", 42 padded to five characters, and ";".
  r.text = std::string(segment.substr(0, percent));
  if (c.letter == 0) {
    r.text += segment.substr(percent);
  } else {
    bool ended = false;  // "%c" of 0 ends the text as it ends a C string
    r.text += convert(c, arg, r.fault, ended);
    // A fault drops the text before the conversion too.
    if (r.fault != FormatFault::kNone) return {{}, r.fault};
    if (!ended) r.text += segment.substr(c.end);
  }
  cut(r.text, kMaxFormattedSegment);
  return r;
}

std::string format_print_item(const FormatArg& arg) {
  std::string s;
  switch (arg.kind) {
    case FormatArg::Kind::kInt:
      s = bounded(std::string("%d"), arg.int_value);
      break;
    case FormatArg::Kind::kDouble:
      s = bounded(std::string("%g"), arg.double_value);
      break;
    case FormatArg::Kind::kReference:
      s = bounded(std::string("%x"), static_cast<unsigned>(arg.identity));
      break;
  }
  cut(s, kMaxFormattedSegment);
  return s;
}

void append_cut(std::string& out, std::string_view piece) {
  // Returning early keeps the subtraction below from wrapping around when out is already past the
  // limit. With 250 characters in out, 5 more are taken.
  if (out.size() >= kMaxFormattedText) return;
  out += piece.substr(0, kMaxFormattedText - out.size());
}

}  // namespace qvex::interp
