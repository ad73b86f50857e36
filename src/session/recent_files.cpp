#include "session/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

Status RecentFiles::load() {
  files_.clear();
  if (path_.empty()) return Status::success();
  FILE* f = open_text_file(path_);
  if (f == nullptr) return Status::success();
  std::string message;
  std::optional<TextList> lines = read_text_file(message, f, 0, 0);
  std::fclose(f);
  if (!lines) return Status::failure(message);
  const ListItem* first = lines->head();
  for (const ListItem* l = first ? first->next : nullptr; l && l->next; l = l->next) {
    if (l->text.empty() || l->text[0] != '/') continue;
    if (std::find(files_.begin(), files_.end(), l->text) != files_.end()) continue;
    if (files_.size() == kRecentFilesMax) break;
    files_.push_back(l->text);
  }
  return Status::success();
}

void RecentFiles::add(const std::string& file) {
  if (file.empty()) return;
  std::error_code ec;
  std::string path = fs::absolute(file, ec).lexically_normal().string();
  if (ec) path = file;
  remove(path);
  files_.insert(files_.begin(), path);
  if (files_.size() > kRecentFilesMax) files_.resize(kRecentFilesMax);
}

void RecentFiles::remove(const std::string& file) {
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}

// Replaced as a whole, as the state file is: a crash or a full disk leaves the
// old list, and a pipe in its place is refused instead of waited on.
Status RecentFiles::save() const {
  if (path_.empty()) return Status::success();
  std::error_code ec;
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
