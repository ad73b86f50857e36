#include "persist/round_trip.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvex {
namespace {

bool reads_back(const char* text, double v) {
  char* end = nullptr;
  const double back = std::strtod(text, &end);
  if (end == text) return false;
  return back == v && std::signbit(back) == std::signbit(v);
}

// "%-11g" becomes "%-11.*g", "%le" becomes "%.*le": the conversion with its
// precision taken from the argument list. Empty when `format` is not one
// conversion of the expected form.
std::string with_precision(const char* format) {
  const char* conv = std::strpbrk(format, "geGE");
  if (format[0] != '%' || conv == nullptr || conv[1] != '\0' || std::strchr(format, '.')) return {};
  const char* length = conv > format && conv[-1] == 'l' ? conv - 1 : conv;
  return std::string(format, length) + ".*" + length;
}

}  // namespace

std::string round_trip_text(const char* format, double v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, v);
  if (!std::isfinite(v) || reads_back(buf, v)) return buf;
  const std::string precise = with_precision(format);
  if (precise.empty()) return buf;
  // "g" counts significant digits (17 always suffice), "e" the digits after
  // the point (16).
  const char conv = precise.back();
  const bool fixed_digits = conv == 'e' || conv == 'E';
  const int first = 7;
  const int last = fixed_digits ? 16 : 17;
  for (int digits = first; digits <= last; ++digits) {
    std::snprintf(buf, sizeof buf, precise.c_str(), digits, v);
    if (reads_back(buf, v)) break;
  }
  return buf;
}

}  // namespace qvex
