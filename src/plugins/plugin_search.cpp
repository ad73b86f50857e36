#include "plugins/plugin_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace qvex {
namespace {

bool is_file(const std::string& path) {
  struct stat info;
  // Only directories are ruled out, so a pipe counts as found here and is refused later by
  // open_module.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

#ifndef QVEX_PLUGIN_FROM_BINDIR
#define QVEX_PLUGIN_FROM_BINDIR "../lib/quorvex/plugins"
#endif
const char* const kInstalledPluginFolder = QVEX_PLUGIN_FROM_BINDIR;
const char* const kPluginExtension = ".so";

std::vector<std::string> plugin_folders(const std::string& program_dir) {
  if (program_dir.empty()) return {};
  const std::string base = program_dir == "/" ? "" : program_dir;
  const std::string installed = kInstalledPluginFolder;
  return {base + "/../plugins", installed.front() == '/' ? installed : base + "/" + installed};
}

namespace {

// Where the bare file name `name` lies: the current directory, then the
// plug-in folders; "" when nowhere.
std::string first_found(const std::string& name, const std::string& program_dir) {
  const std::string here = "./" + name;
  if (is_file(here)) return here;
  for (const std::string& folder : plugin_folders(program_dir)) {
    const std::string candidate = folder + "/" + name;
    if (is_file(candidate)) return candidate;
  }
  return {};
}

bool has_extension(const std::string& name) {
  return name.find('.') != std::string::npos;
}

}  // namespace

std::string find_plugin(const std::string& name, const std::string& program_dir) {
  if (name.find('/') != std::string::npos) return name;
  const std::string here = "./" + name;
  if (name.empty()) return here;
  if (std::string found = first_found(name, program_dir); !found.empty()) return found;
  if (!has_extension(name))
    if (std::string found = first_found(name + kPluginExtension, program_dir); !found.empty())
      return found;
  return here;
}

}  // namespace qvex
