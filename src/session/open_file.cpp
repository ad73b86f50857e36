#include "session/open_file.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "session/session.h"
#include "text/text_list.h"

namespace qvex {
namespace {

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  // The comparison is case-sensitive, so "a.INI" is not recognised by its name.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The keys by which the MIME type knows a state file (desktop/*.mime.xml).
constexpr const char* kStateKeys[] = {"data file name ", "custom dll file name ",
                                      "interp function file name "};
constexpr size_t kSniffBytes = 4096;

// The first kSniffBytes of the file; none when it cannot be read.
std::optional<std::string> first_bytes(const std::string& path) {
  FILE* f = open_text_file(path);
  if (f == nullptr) return std::nullopt;
  char buf[kSniffBytes + 1];
  const size_t n = std::fread(buf, 1, kSniffBytes, f);
  std::fclose(f);
  return std::string(buf, n);
}

// Calls `line` with the start of each line of `text` until it returns true.
template <typename Line>
bool any_line(const std::string& text, Line line) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (line(start)) return true;
    start = end + 1;
  }
  return false;
}

bool has_state_key(const std::string& text) {
  return any_line(text, [&](size_t start) {
    for (const char* key : kStateKeys)
      if (text.compare(start, std::strlen(key), key) == 0) return true;
    return false;
  });
}

bool has_numeric_line(const std::string& text) {
  return any_line(text, [&](size_t start) {
    size_t i = start;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
  });
}

}  // namespace

FileKind file_kind(const std::string& path) {
  if (ends_with(path, kStateFileExtension) || ends_with(path, ".ini")) return FileKind::kState;
  const std::optional<std::string> text = first_bytes(path);
  return text && has_state_key(*text) ? FileKind::kState : FileKind::kData;
}

bool is_data_argument(const std::string& path) {
  if (file_kind(path) != FileKind::kData) return false;
  const std::optional<std::string> text = first_bytes(path);
  return text && has_numeric_line(*text);
}

Status open_file(Session& session, const std::string& path) {
  if (file_kind(path) == FileKind::kState) return session.restore_state(path);
  return session.new_data_file(&path);
}

}  // namespace qvex
