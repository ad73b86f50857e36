// Recent state files: the list the File menu offers, kept in the user's configuration folder.
#pragma once

#include <string>
#include <vector>

#include "text/status.h"

namespace qvex {

inline constexpr size_t kRecentFilesMax = 8;

// Where the list is kept: $XDG_CONFIG_HOME/quorvex/recent-state-files, else
// $HOME/.config/quorvex/recent-state-files (a relative XDG_CONFIG_HOME counts
// as unset, as the XDG rules say); "" when neither gives a folder, and the list
// is then not kept. Never beside the program.
std::string recent_files_path(const char* xdg_config_home, const char* home);
// The same from the environment of the process.
std::string recent_files_path();

// The most recent first, each an absolute path, no name twice, at most
// kRecentFilesMax.
class RecentFiles {
 public:
  explicit RecentFiles(std::string path) : path_(std::move(path)) {}

  const std::vector<std::string>& files() const { return files_; }
  const std::string& path() const { return path_; }

  // Reads the list: one path per line; a missing file is an empty list. Lines
  // that are not absolute paths, repeats and lines beyond the limit are dropped.
  Status load();
  // Puts `file` (made absolute against the current directory) first.
  void add(const std::string& file);
  // Drops `file` from the list (a file that no longer opens, say).
  void remove(const std::string& file);
  // Writes the list, creating the folder; the file is replaced as a whole, so
  // a failed write leaves the old list. "unable to write to " and the path.
  Status save() const;

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace qvex
