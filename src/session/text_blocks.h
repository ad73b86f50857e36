// Text lists as the text of a multi-line field, and back (Information and Edit Function windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/status.h"
#include "text/text_list.h"

namespace qvex {

inline constexpr size_t kEditLineChars = 255;  // what the Edit Function window keeps of a line

// Every line of the list followed by "\n".
std::string list_text(const TextList& list);

// The list the Edit Function window builds on OK: one entry per line of the
// field's text, without its line end and cut to 255 characters; a text that
// ends with a line end has no empty entry after it, so list_text reads back
// as the same lines. Lines are numbered from 0 as a file read is. A memory
// failure gives no list and "out of dynamic memory" in `status`.
std::optional<TextList> lines_from_text(std::string_view text, Status& status);

}  // namespace qvex
