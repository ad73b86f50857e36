// Fuzz target: the recent-files list on arbitrary bytes. What is read is at
// most the entries kept, each an absolute path of bounded length, no two the
// same; saved and read again, it is the same list.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "session/recent_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qvex_fuzz_recent_" + std::to_string(getpid());
  static const std::string saved = path + ".saved";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qvex::RecentFiles recent(path);
  if (!recent.load().ok()) __builtin_trap();
  const std::vector<std::string>& files = recent.files();
  if (files.size() > qvex::kRecentFilesMax) __builtin_trap();
  if (std::set<std::string>(files.begin(), files.end()).size() != files.size()) __builtin_trap();
  for (const std::string& file : files)
    if (file.empty() || file[0] != '/' || file.size() > 4096 ||
        file.find('\n') != std::string::npos || file.find('\0') != std::string::npos)
      __builtin_trap();

  qvex::RecentFiles copy(saved);
  for (auto it = files.rbegin(); it != files.rend(); ++it) copy.add(*it);
  if (!copy.save().ok()) return 0;
  qvex::RecentFiles back(saved);
  if (!back.load().ok()) __builtin_trap();
  if (back.files() != copy.files()) __builtin_trap();
  return 0;
}
