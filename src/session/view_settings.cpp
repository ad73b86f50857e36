/*
 * Keeps an INI text as a list of lines, so that a file that is read, changed and written back
 * holds on to its comments, order and spacing. Parsing stores the raw text of a line and, beside
 * it, the key and value of one that assigns something. Lookups go by the stored keys, while
 * writing uses the raw text alone, so a change has to update both together. Loading reports no
 * trouble: a file it cannot use gives an object without lines, and lookups then end in the
 * caller's fallback. Only saving returns a Status.
 */
#include "session/view_settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "persist/file_io.h"

namespace qvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "quorvex";
constexpr const char* kGeneralGroup = "General";

// The null test comes first because getenv gives null for an unset variable; an empty string fails
// on its first character.
bool absolute_folder(const char* dir) {
  return dir != nullptr && dir[0] == '/';
}

// '\r' counts as a blank, so a CR LF file gives the same keys and values as an LF one. The result
// points into `s`.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `s` is folded, so `lower_word` must already be in lower case.
bool equals_lower(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (lower(s[i]) != lower_word[i]) return false;
  return true;
}

// No result, as opposed to false, lets flag() tell an unusable value from one that is switched
// off.
std::optional<bool> parse_flag(std::string_view v) {
  for (const char* yes : {"true", "1", "yes", "on"})
    if (equals_lower(v, yes)) return true;
  for (const char* no : {"false", "0", "no", "off"})
    if (equals_lower(v, no)) return false;
  return std::nullopt;
}

// A value in double quotes loses them (QSettings quotes values with commas).
std::string unquote(std::string_view v) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool is_header(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Needs a trimmed line that passed is_header. The comparison is exact: "[ General ]" gives "", but
// "[general]" stays a group of its own.
std::string header_group(std::string_view line) {
  std::string group(trim(line.substr(1, line.size() - 2)));
  return group == kGeneralGroup ? std::string() : group;
}

}  // namespace

std::span<const ViewToggle> view_toggles() {
  // Static storage keeps the returned span valid after the call.
  static constexpr ViewToggle kToggles[] = {
      {kViewAxes, "~Axes", true},
      {kViewGrid, "~Grid", false},
  };
  return kToggles;
}

std::string user_config_path(const char* xdg_config_home, const char* home, const char* name) {
  if (absolute_folder(xdg_config_home))
    return (fs::path(xdg_config_home) / kFolder / name).string();
  if (absolute_folder(home)) return (fs::path(home) / ".config" / kFolder / name).string();
  return {};
}

std::string view_settings_path() {
  return user_config_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), kViewSettingsFile);
}

ViewSettings ViewSettings::parse(std::string_view text) {
  ViewSettings settings;
  std::string group;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A final line end leaves nothing to read, so "a=1\n" gives one line, not two.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Line line{std::string(raw), {}, {}};
    const std::string_view t = trim(raw);
    const size_t eq = t.find('=');
    if (is_header(t)) {
      group = header_group(t);
    } else if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string_view::npos && eq > 0) {
      // `eq` is an index into the trimmed text, not `raw`, and marks the first '='. Under
      // "[plot]", the line `width = "1,5"` gets the key "plot/width" and the value 1,5.
      const std::string key(trim(t.substr(0, eq)));
      line.key = group.empty() ? key : group + "/" + key;
      line.value = unquote(trim(t.substr(eq + 1)));
    }
    settings.lines_.push_back(std::move(line));
  }
  return settings;
}

ViewSettings ViewSettings::load(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};  // a pipe is never waited on
  UniqueFile f(std::fopen(path.c_str(), "rb"));
  if (!f) return {};
  // Asking for one byte more than the limit shows that a file is too large: 65536 bytes pass,
  // 65537 do not.
  std::string text(kMaxBytes + 1, '\0');
  const size_t n = std::fread(text.data(), 1, text.size(), f.get());
  if (n > kMaxBytes || std::ferror(f.get())) return {};
  text.resize(n);
  if (text.find('\0') != std::string::npos) return {};
  return parse(text);
}

ViewSettings ViewSettings::load_user() {
  return load(view_settings_path());
}

// The last line of a key counts, as with QSettings.
const ViewSettings::Line* ViewSettings::find(std::string_view key) const {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

// The pointer leads into lines_, so it holds only until a line is inserted.
ViewSettings::Line* ViewSettings::find(std::string_view key) {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

bool ViewSettings::flag(std::string_view key, bool fallback) const {
  const Line* line = find(key);
  if (line == nullptr) return fallback;
  return parse_flag(line->value).value_or(fallback);
}

std::optional<std::string> ViewSettings::value(std::string_view key) const {
  const Line* line = find(key);
  if (line == nullptr) return std::nullopt;
  return line->value;
}

void ViewSettings::set(std::string_view key, std::string_view value) {
  const size_t slash = key.rfind('/');
  const std::string group(slash == std::string_view::npos ? std::string_view()
                                                          : key.substr(0, slash));
  const std::string name(slash == std::string_view::npos ? key : key.substr(slash + 1));
  Line line{name + "=" + std::string(value), std::string(key), std::string(value)};
  // This is the last line with the key, the one that lookups use; earlier duplicates stay as they
  // are.
  if (Line* old = find(key)) {
    *old = std::move(line);
    return;
  }
  // A new key goes after the last line of its group (a top-level key before
  // the first header when the file starts with one); a new group is appended.
  std::string current;
  // A header counts as a line of its own group, so a group without keys still has a place. With
  // "a=1", "[g]", "b=2", "[h]", setting "g/c" finds index 2 and inserts at 3, ahead of "[h]".
  std::optional<size_t> last_of_group;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view t = trim(lines_[i].text);
    if (is_header(t)) current = header_group(t);
    if (current == group) last_of_group = i;
  }
  if (last_of_group) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*last_of_group + 1),
                  std::move(line));
  } else if (group.empty()) {
    lines_.insert(lines_.begin(), std::move(line));
  } else {
    lines_.push_back(Line{"[" + group + "]", {}, {}});
    lines_.push_back(std::move(line));
  }
}

// Each line gets a line end, so a file that lacked the final one gains it.
std::string ViewSettings::text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += '\n';
  }
  return out;
}

Status ViewSettings::save(const std::string& path) const {
  const Status cannot_write = Status::failure("unable to write to " + path);
  if (path.empty()) return cannot_write;
  std::error_code ec;
  // `ec` keeps a file system error from throwing and is not looked at: the result rests on
  // replace_file alone.
  fs::create_directories(fs::path(path).parent_path(), ec);
  const std::string content = text();
  const bool ok = replace_file(path, [&](FILE* f) {
    return std::fwrite(content.data(), 1, content.size(), f) == content.size();
  });
  return ok ? Status::success() : cannot_write;
}

}  // namespace qvex
