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

// A source in the exec list is framed by two blank lines that are never
// written to its file (as a read puts them there). The Edit Function window
// shows the source without them, so that deleting what looks like a blank
// line cannot drop a real line from the file at the next save.
// The lines between the first and the last (copies); none for a list of fewer
// than three lines. A memory failure gives no list and its message in `status`.
std::optional<TextList> source_body(const TextList& framed, Status& status);
// The edited lines framed again: " " numbered 0, the lines 1..n, " " numbered
// n + 1, as a read leaves them.
std::optional<TextList> frame_source(const TextList& body, Status& status);

}  // namespace qvex
