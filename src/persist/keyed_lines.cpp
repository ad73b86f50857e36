/*
 * Holds the lines of a keyed text file in file order and finds, converts, changes and removes
 * values by the key a line starts with. `assign` takes the list and builds an index from keys to
 * pointers at its items; a lookup then goes from `find` through `split_keyed_line` to one of the
 * converters. Keys outside the set are found by scanning for a prefix instead. List and index
 * describe the same lines, so a line has to leave the index before its text changes or it is
 * removed, and enter it again afterwards.
 */
#include "persist/keyed_lines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace qvex {
namespace {

// The blank belongs to the marker, so "a//b" inside a value stays part of the value.
constexpr std::string_view kCommentStart = " //";
constexpr size_t kMaxKeyNumberDigits = 10;  // numbered keys go up to INT32_MAX

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Cuts `text` to kMaxValueText bytes without splitting a UTF-8 sequence.
std::string bounded(std::string_view text) {
  if (text.size() <= kMaxValueText) return std::string(text);
  // `text[n]` is the first byte left out. While it is a continuation byte the cut moves back, so a
  // sequence that does not fit is dropped whole.
  size_t n = kMaxValueText;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

// The number of a numbered key written by "%d " as it starts `text` (digits, then a
// blank), or npos. "07" is not written by "%d", so it starts no key.
size_t numbered_key_length(std::string_view text) {
  // The loop may take one digit more than the limit, which is how an overlong number is told from
  // one of ten digits and refused.
  size_t n = 0;
  while (n < text.size() && n <= kMaxKeyNumberDigits && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0 || n > kMaxKeyNumberDigits || n >= text.size() || text[n] != ' ')
    return std::string_view::npos;
  if (n > 1 && text[0] == '0') return std::string_view::npos;
  // Ten digits can still be too many: 2147483647 is a key number, 2147483648 is not.
  if (std::strtoll(std::string(text.substr(0, n)).c_str(), nullptr, 10) > INT32_MAX)
    return std::string_view::npos;
  // The blank counts as part of the key: "12 abc" gives 3.
  return n + 1;
}

// Leading white space is skipped and text after the digits ignored, so "12 mm" gives 12. Without
// digits the result is false and `out` keeps its value.
bool parse_long(std::string_view text, long& out) {
  std::string s(text);
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return false;
  out = v;  // out of range, strtol has already saturated
  return true;
}

}  // namespace

// The caller vouches that the line starts with the key; just its length is used. With length 4,
// "size 12" gives the value "12", while "size 12 // big" gives " 12" and the comment " // big":
// before a comment the blanks around the value are kept.
KeyValue split_keyed_line(std::string_view line, size_t key_length) {
  KeyValue kv;
  // a file written with CR LF line ends: the CR ends the line, it is no part of
  // the value or the comment
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // A key longer than the line would make `substr` throw.
  key_length = std::min(key_length, line.size());
  size_t start = key_length;
  while (start < line.size() && is_white(line[start])) ++start;
  if (start > key_length && line[start - 1] != ' ' && line.substr(start).starts_with("//")) {
    // "//" after white space other than blanks (a form feed, a carriage return)
    // starts a comment as well, with the blank every comment starts with: the
    // value would otherwise be written back as key, blank, "//"..., which
    // reads as a comment
    kv.comment = bounded(std::string(" ").append(line.substr(start)));
    return kv;
  }
  size_t comment = line.find(kCommentStart);
  if (comment != std::string_view::npos) {
    // The comment's blank may be the last byte of the key itself. For "size // big" and the key
    // "size " the comment starts at 4 and the key ends at 5, so the value is empty rather than of
    // negative length.
    size_t value_end = std::max(comment, key_length);
    kv.value = bounded(line.substr(key_length, value_end - key_length));
    kv.comment = bounded(line.substr(comment));
    return kv;
  }
  kv.value = bounded(line.substr(start));
  return kv;
}

bool convert_double(std::string_view text, double& dest) {
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return false;
  dest = v;
  return true;
}

bool convert_int(std::string_view text, int32_t& dest) {
  long v = 0;
  if (!parse_long(text, v)) return false;
  // Where `long` is wider than 32 bits, 3000000000 becomes 2147483647 instead of wrapping.
  dest = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  return true;
}

// Unlike `convert_int`, a number out of range wraps: 40000 is stored as -25536 and 70000 as 4464.
bool convert_short(std::string_view text, int16_t& dest) {
  long v = 0;
  if (!parse_long(text, v)) return false;
  // The scanning format stores the low 16 bits of the number it read.
  dest = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v)));
  return true;
}

KeyedLines::KeyedLines(KeySet keys) : keys_(std::move(keys)) {
  assign(TextList());
}

void KeyedLines::assign(TextList lines) {
  lines_ = std::move(lines);
  index_.clear();
  // The first and last items frame the list and are not searched for keys, so at least two must
  // exist; a shorter list is replaced by two blank lines.
  if (lines_.empty() || lines_.head()->next == nullptr) {
    lines_.clear();
    ListItem* cursor = nullptr;
    lines_.add_item(cursor, " ", true);
    cursor->number = 0;
    lines_.add_item(cursor, " ", true);
  }
  end_ = lines_.last();
  ListItem* end = end_sentinel();
  // Walking in file order puts the earliest line of a key at the front of its vector, the one
  // `find` returns.
  for (ListItem* line = lines_.head()->next; line != end; line = line->next) {
    std::string key = key_of(line->text);
    if (!key.empty()) index_[key].push_back(line);
  }
}

ListItem* KeyedLines::end_sentinel() const {
  return end_;
}

// The longest matching key wins, so with the keys "pen" and "pencil" the line "pencil 3" belongs
// to "pencil" alone. Empty when no key matches.
std::string KeyedLines::key_of(std::string_view text) const {
  std::string_view best;
  std::string numbered;
  for (const std::string& key : keys_.plain)
    if (key.size() > best.size() && starts_with(text, key)) best = key;
  for (const std::string& stem : keys_.numbered) {
    if (!starts_with(text, stem)) continue;
    size_t n = numbered_key_length(text.substr(stem.size()));
    if (n == std::string_view::npos || stem.size() + n <= best.size()) continue;
    // `best` is a view into this string, which therefore has to live as long as it does.
    numbered.assign(text.substr(0, stem.size() + n));
    best = numbered;
  }
  return std::string(best);
}

// True when the key is exactly one the index would file a line under; otherwise callers have to
// scan.
bool KeyedLines::indexed(std::string_view key) const {
  return !key.empty() && key_of(key) == key;
}

ListItem* KeyedLines::find(std::string_view key) const {
  if (indexed(key)) {
    auto it = index_.find(std::string(key));
    return it == index_.end() || it->second.empty() ? nullptr : it->second.front();
  }
  ListItem* end = end_sentinel();
  for (ListItem* line = lines_.head()->next; line != end; line = line->next)
    if (starts_with(line->text, key)) return line;
  return nullptr;
}

std::optional<KeyValue> KeyedLines::lookup(std::string_view key) const {
  ListItem* line = find(key);
  if (line == nullptr) return std::nullopt;
  return split_keyed_line(line->text, key.size());
}

void KeyedLines::index_line(ListItem* line) {
  std::string key = key_of(line->text);
  if (key.empty()) return;
  // This creates the entry if the key is new, and the empty vector then marks the quick case.
  std::vector<ListItem*>& lines = index_[key];
  if (lines.empty()) {
    lines.push_back(line);
    return;
  }
  // The key already has lines: take them again in file order.
  lines.clear();
  ListItem* end = end_sentinel();
  for (ListItem* l = lines_.head()->next; l != end; l = l->next)
    if (key_of(l->text) == key) lines.push_back(l);
}

// Needs the text the line was indexed with, since the key is derived from it again.
void KeyedLines::unindex_line(ListItem* line) {
  std::string key = key_of(line->text);
  if (key.empty()) return;
  auto it = index_.find(key);
  if (it == index_.end()) return;
  std::vector<ListItem*>& lines = it->second;
  lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
  if (lines.empty()) index_.erase(it);
}

void KeyedLines::erase_line(ListItem* line) {
  unindex_line(line);
  ListItem* cursor = line;
  lines_.rem_item(cursor);
}

// An existing line stays where it is and `after` is ignored. The whole text is replaced, so an old
// comment is lost unless `value` carries it. Null when the new line cannot be added.
ListItem* KeyedLines::set(std::string_view key, std::string_view value, ListItem* after) {
  if (ListItem* line = find(key)) {
    replace(line, key, value);
    return line;
  }
  std::string text;
  try {
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append(" ").append(value);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ListItem* end = end_sentinel();
  // A new line goes behind `after`, or in front of the end sentinel when none is given, so the
  // sentinel stays last.
  ListItem* cursor = after != nullptr && after != end ? after : end;
  if (!lines_.add_item(cursor, text, cursor != end).ok()) return nullptr;
  index_line(cursor);
  return cursor;
}

void KeyedLines::replace(ListItem* line, std::string_view key, std::string_view value) {
  std::string new_text;
  new_text.append(key).append(" ").append(value);
  // A line that keeps its key keeps its place among that key's lines.
  if (key_of(line->text) == key_of(new_text)) {
    line->text = std::move(new_text);
    return;
  }
  unindex_line(line);
  line->text = std::move(new_text);
  index_line(line);
}

bool KeyedLines::remove(std::string_view key) {
  ListItem* line = find(key);
  if (line == nullptr) return false;
  erase_line(line);
  return true;
}

int KeyedLines::remove_all(std::string_view key) {
  return remove_from(key, 0);
}

void KeyedLines::remove_duplicates(std::string_view key) {
  remove_from(key, 1);
}

// Removes the lines of `key` except the first `keep` and returns how many went.
int KeyedLines::remove_from(std::string_view key, size_t keep) {
  int removed = 0;
  if (indexed(key)) {
    auto it = index_.find(std::string(key));
    if (it == index_.end()) return 0;
    std::vector<ListItem*>& lines = it->second;
    for (size_t i = keep; i < lines.size(); ++i) {
      ListItem* cursor = lines[i];
      lines_.rem_item(cursor);
      ++removed;
    }
    // Drops the pointers to the removed items. The minimum matters when there are fewer lines than
    // `keep`: a plain resize would add null pointers.
    lines.resize(std::min(keep, lines.size()));
    if (lines.empty()) index_.erase(it);
    return removed;
  }
  size_t seen = 0;
  ListItem* end = end_sentinel();
  for (ListItem* line = lines_.head()->next; line != end;) {
    // Taken first, because `line` may be gone after the erase.
    ListItem* next = line->next;
    // `seen` counts matching lines only. With `keep` 1 the first compares 0 >= 1 and stays, the
    // second 1 >= 1 and goes.
    if (starts_with(line->text, key) && seen++ >= keep) {
      erase_line(line);
      ++removed;
    }
    line = next;
  }
  return removed;
}

namespace {

// The value text of `key`, or the default; sets `found` and the comment.
std::string value_text(const KeyedLines& lines, std::string_view key, std::string_view default_text,
                       bool& found, std::string* comment) {
  std::optional<KeyValue> kv = lines.lookup(key);
  found = kv.has_value();
  if (comment) *comment = found ? kv->comment : std::string();
  return found ? std::move(kv->value) : std::string(default_text);
}

}  // namespace

// Strips white space before a found value, and blanks after it only when a comment follows;
// without one, trailing blanks count as value. A default is handed over untrimmed.
bool lookup_text(const KeyedLines& lines, std::string_view key, std::string& dest,
                 std::string_view default_text, std::string* comment) {
  std::string local_comment;
  bool found = false;
  std::string text = value_text(lines, key, default_text, found, &local_comment);
  if (found) {
    size_t start = 0;
    while (start < text.size() && is_white(text[start])) ++start;
    size_t end = text.size();
    if (!local_comment.empty())
      while (end > start && text[end - 1] == ' ') --end;
    text = text.substr(start, end - start);
  }
  if (comment) *comment = std::move(local_comment);
  dest = std::move(text);
  return found;
}

bool lookup_double(const KeyedLines& lines, std::string_view key, double& dest,
                   std::string_view default_text, std::string* comment) {
  bool found = false;
  // The default passes through the same conversion. Text without a number leaves `dest` as it was,
  // even though the result is true when the key exists.
  convert_double(value_text(lines, key, default_text, found, comment), dest);
  return found;
}

bool lookup_int(const KeyedLines& lines, std::string_view key, int32_t& dest,
                std::string_view default_text) {
  bool found = false;
  convert_int(value_text(lines, key, default_text, found, nullptr), dest);
  return found;
}

bool lookup_short(const KeyedLines& lines, std::string_view key, int16_t& dest,
                  std::string_view default_text) {
  bool found = false;
  // A default wraps to 16 bits just as a value from the file does.
  convert_short(value_text(lines, key, default_text, found, nullptr), dest);
  return found;
}

}  // namespace qvex
