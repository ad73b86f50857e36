/*
 * Turns printf formats into strings whose numbers do not depend on the locale in force. The public
 * functions all end in append_v, which switches the calling thread's locale for the length of one
 * call and leaves other threads alone.
 */
#include "text/number_text.h"

#include <locale.h>
#include <clocale>
#include <cstdio>

namespace qvex {
namespace {

// The "C" locale for this thread while it formats, then the previous one back.
class NumericCLocale {
 public:
  NumericCLocale() {
    // Created once and kept for the life of the process. If that fails, previous_ stays null and
    // the destructor restores nothing.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    if (c_locale != locale_t(nullptr)) previous_ = uselocale(c_locale);
  }
  ~NumericCLocale() {
    if (previous_ != locale_t(nullptr)) uselocale(previous_);
  }
  NumericCLocale(const NumericCLocale&) = delete;
  NumericCLocale& operator=(const NumericCLocale&) = delete;

 private:
  locale_t previous_ = locale_t(nullptr);
};

void append_v(std::string& out, const char* format, va_list args) {
  const NumericCLocale c_numbers;
  char buf[256];
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
    va_end(again);
    return;
  }
  const size_t start = out.size();
  // The extra character is room for the terminating NUL: a result of 300 characters grows the
  // string by 301, then drops one.
  out.resize(start + static_cast<size_t>(n) + 1);
  std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, again);
  out.resize(start + static_cast<size_t>(n));
  va_end(again);
}

}  // namespace

std::string format_text_v(const char* format, va_list args) {
  std::string out;
  append_v(out, format, args);
  return out;
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = format_text_v(format, args);
  va_end(args);
  return out;
}

void append_text(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  append_v(out, format, args);
  va_end(args);
}

std::string format_double(const char* format, double v) {
  return format_text(format, v);
}

}  // namespace qvex
