/*
 * Tells state files from data files and hands each to the matching session command. file_kind
 * tries the name first and reads the file only when the name does not settle it.
 */
#include "session/open_file.h"

#include <cstdio>
#include <cstring>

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

bool has_state_key(const std::string& path) {
  FILE* f = open_text_file(path);
  // A file that cannot be opened counts as data and goes on to new_data_file.
  if (f == nullptr) return false;
  char buf[kSniffBytes + 1];
  const size_t n = std::fread(buf, 1, kSniffBytes, f);
  std::fclose(f);
  const std::string text(buf, n);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    for (const char* key : kStateKeys)
      if (text.compare(start, std::strlen(key), key) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

FileKind file_kind(const std::string& path) {
  if (ends_with(path, kStateFileExtension) || ends_with(path, ".ini")) return FileKind::kState;
  return has_state_key(path) ? FileKind::kState : FileKind::kData;
}

Status open_file(Session& session, const std::string& path) {
  if (file_kind(path) == FileKind::kState) return session.restore_state(path);
  return session.new_data_file(&path);
}

}  // namespace qvex
