#include "session/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "persist/file_io.h"
#include "session/view_settings.h"
#include "text/text_list.h"

namespace qvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "recent-state-files";

}  // namespace

std::string recent_files_path(const char* xdg_config_home, const char* home) {
  return user_config_path(xdg_config_home, home, kFileName);
}

std::string recent_files_path() {
  return recent_files_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

namespace {

// A line longer than this is no path the list could have written: it is
// skipped without being kept.
constexpr size_t kMaxLine = 4096;

// Reads one line into `line` (without its line end). False at the end of the
// file. A line longer than kMaxLine comes back empty, read to its end.
bool read_bounded_line(FILE* f, std::string& line) {
  line.clear();
  bool any = false, too_long = false;
  int ch;
  while ((ch = getc_unlocked(f)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (too_long) continue;
    if (line.size() == kMaxLine) {
      too_long = true;
      line.clear();
      continue;
    }
    line.push_back(static_cast<char>(ch));
  }
  return any;
}

}  // namespace

// Only the first entries are kept: the file is read until they are found, so
// a huge file (written by something else) costs no more than a small one.
Status RecentFiles::load() {
  files_.clear();
  if (path_.empty()) return Status::success();
  UniqueFile f(open_text_file(path_));
  if (f == nullptr) return Status::success();
  std::string line;
  try {
    while (files_.size() < kRecentFilesMax && read_bounded_line(f.get(), line)) {
      // A line with a NUL byte is cut there, as every text file's line is; CRs
      // at its end are a line end of another system (and could not be saved).
      line.resize(std::strlen(line.c_str()));
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] != '/') continue;
      if (std::find(files_.begin(), files_.end(), line) != files_.end()) continue;
      files_.push_back(line);
    }
  } catch (const std::bad_alloc&) {
    files_.clear();
    return Status::failure("out of dynamic memory");
  }
  return Status::success();
}

void RecentFiles::add(const std::string& file) {
  if (file.empty()) return;
  std::error_code ec;
  std::string path = fs::absolute(file, ec).lexically_normal().string();
  if (ec) path = file;
  // Removing first moves a known path to the front instead of listing it twice. A ninth path
  // pushes out the last one.
  remove(path);
  files_.insert(files_.begin(), path);
  if (files_.size() > kRecentFilesMax) files_.resize(kRecentFilesMax);
}

void RecentFiles::remove(const std::string& file) {
  // The text must match exactly: add stores /tmp/a/../b as /tmp/b, so only the second spelling
  // removes it.
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}

// Replaced as a whole, as the state file is: a crash or a full disk leaves the
// old list, and a pipe in its place is refused instead of waited on.
Status RecentFiles::save() const {
  if (path_.empty()) return Status::success();
  std::error_code ec;
  // The error code is not examined; the outcome of replace_file decides what is returned.
  fs::create_directories(fs::path(path_).parent_path(), ec);
  const bool ok = replace_file(path_, [&](FILE* f) {
    for (const std::string& file : files_)
      if (std::fprintf(f, "%s\n", file.c_str()) < 0) return false;
    return true;
  });
  if (!ok) return Status::failure("unable to write to " + path_);
  return Status::success();
}

}  // namespace qvex
