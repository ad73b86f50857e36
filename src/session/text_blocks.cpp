/*
 * Converts between TextLists and plain text, and strips or restores the two framing entries of a
 * source. The functions that return a list build a new one and leave their input untouched; when
 * an append fails they return nothing, the partial list is dropped and status holds the reason.
 */
#include "session/text_blocks.h"

#include <algorithm>
#include <new>

namespace qvex {

std::string list_text(const TextList& list) {
  std::string text;
  for (const ListItem* line = list.head(); line != nullptr; line = line->next) {
    text += line->text;
    text += '\n';
  }
  return text;
}

std::optional<TextList> lines_from_text(std::string_view text, Status& status) {
  status = Status::success();
  try {
    TextList list;
    uint32_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      line = line.substr(0, std::min(line.size(), kEditLineChars));
      ListItem* item = list.append(line, &status);
      if (item == nullptr) return std::nullopt;
      item->number = number++;
      // Steps over the line end: "a\n\nb" gives "a", "" and "b". After the unterminated "b", pos
      // is size + 1, which ends the loop too.
      pos = end + 1;
    }
    return list;
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of dynamic memory");
    return std::nullopt;
  }
}

std::optional<TextList> source_body(const TextList& framed, Status& status) {
  status = Status::success();
  TextList body;
  const ListItem* first = framed.head();
  const ListItem* last = framed.last();
  // Zero or one entry has nothing between its ends. With two, first->next is already last, so the
  // loop copies nothing.
  if (first == nullptr || first == last) return body;
  for (const ListItem* line = first->next; line != nullptr && line != last; line = line->next) {
    ListItem* item = body.append(line->text, &status);
    if (item == nullptr) return std::nullopt;
    item->number = line->number;
  }
  return body;
}

std::optional<TextList> frame_source(const TextList& body, Status& status) {
  status = Status::success();
  TextList framed;
  uint32_t number = 0;
  auto add = [&](std::string_view text) {
    ListItem* item = framed.append(text, &status);
    // The frames take part in the count: two body lines get 1 and 2 between frames numbered 0 and
    // 3.
    if (item != nullptr) item->number = number++;
    return item != nullptr;
  };
  if (!add(" ")) return std::nullopt;
  for (const ListItem* line = body.head(); line != nullptr; line = line->next)
    if (!add(line->text)) return std::nullopt;
  if (!add(" ")) return std::nullopt;
  return framed;
}

}  // namespace qvex
