// The Message box's text: the message split into its three lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qvex {

inline constexpr size_t kMessageBufferChars = 255;  // what the message box keeps of a text
inline constexpr size_t kConfirmBufferChars = 79;   // what the confirmation box keeps
inline constexpr size_t kMessageLineChars = 78;

// The text cut to the message buffer (255 characters) and split into up to
// three lines: a line ends after a "." that a blank follows (the blank begins
// the next line) or after 78 characters. What follows the third line is dropped.
std::array<std::string, 3> split_message_lines(std::string_view text);

// The confirmation box's text: at most 79 characters of `text`.
std::string confirm_text(std::string_view text);

}  // namespace qvex
