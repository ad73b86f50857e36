// Numbers as text through printf conversions, always in the "C" numeric locale.
#pragma once

#include <cstdarg>
#include <string>

namespace qvex {

// Every number the program writes (state files, reports, tables, dialog fields,
// status lines) goes through these, so a decimal point is always "." whatever
// locale the process or a library has set: the texts are read back with strtod
// and sscanf and compared byte for byte.

// `format` with its arguments, as snprintf would print them; never truncated.
__attribute__((format(printf, 1, 2))) std::string format_text(const char* format, ...);
std::string format_text_v(const char* format, va_list args);
// Appends what format_text would return to `out`.
__attribute__((format(printf, 2, 3))) void append_text(std::string& out, const char* format, ...);

// One double through a conversion such as "%g", "%-15g" or "%.17g".
std::string format_double(const char* format, double v);
// "%g": how the program shows a number.
inline std::string format_g(double v) {
  return format_double("%g", v);
}
// "%.17g": every digit, so that strtod gives back the same double.
inline std::string format_exact(double v) {
  return format_double("%.17g", v);
}

}  // namespace qvex
