/*
 * Turns error codes into thrown InterpErrors and adds message lines to a list; print_error formats
 * its text and passes it to print_line, which can itself raise.
 */
#include "interp/errors.h"

#include <cstdarg>
#include <cstdio>

namespace qvex::interp {

const char* error_row(ErrorCode code) {
  auto index = static_cast<size_t>(code);
  // A negative code wraps to a huge index, so this one comparison rejects both ends.
  if (index >= kErrorTexts.size()) return "";
  return kErrorTexts[index];
}

std::string error_text(ErrorCode code) {
  char buf[kMaxMessageLine + 1];
  std::snprintf(buf, sizeof buf, "%s. %s", error_row(code), "");
  return buf;
}

void raise_error(ErrorCode code) {
  throw InterpError(code, error_text(code));
}

void print_line(MessageList& to, std::string_view line, uint8_t origin) {
  if (to.lines == nullptr) return;
  if (line.size() > kMaxMessageLine) line = line.substr(0, kMaxMessageLine);
  // Works on a copy, so a failed insertion throws with the list's own cursor and count unchanged.
  ListItem* cursor = to.cursor;
  Status st = to.lines->add_item(cursor, line, true);
  if (!st.ok()) raise_error(ErrorCode::kOutOfMemory);
  cursor->number = 0;
  cursor->origin = origin;
  to.cursor = cursor;
  if (to.message_count != nullptr) ++*to.message_count;
}

void print_error(MessageList& errors, const char* format, ...) {
  char buf[kMaxMessageLine + 1];
  va_list args;
  va_start(args, format);
  // Keeps at most 79 characters plus the terminator, so print_line has nothing left to cut.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  print_line(errors, buf, 1);
}

}  // namespace qvex::interp
