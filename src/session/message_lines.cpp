/*
 * Cuts message texts to what the two boxes hold; split_message_lines does it in one pass, each
 * line starting where the one before ended.
 */
#include "session/message_lines.h"

#include <algorithm>

namespace qvex {

std::array<std::string, 3> split_message_lines(std::string_view text) {
  // Three lines take at most 234 characters, so a full buffer loses at least 21.
  text = text.substr(0, std::min(text.size(), kMessageBufferChars));
  std::array<std::string, 3> lines;
  size_t pos = 0;
  for (std::string& line : lines) {
    const size_t start = pos;
    while (pos < text.size() && pos - start < kMessageLineChars) {
      const bool sentence_end = text[pos] == '.' && pos + 1 < text.size() && text[pos + 1] == ' ';
      ++pos;
      if (sentence_end) break;
    }
    line.assign(text.substr(start, pos - start));
  }
  return lines;
}

std::string confirm_text(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kConfirmBufferChars)));
}

}  // namespace qvex
