// Plug-in catalog: the plug-ins in the program's plug-in folders, with what each one needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugins/plugin_library.h"

namespace qvex {

struct PluginSummary {
  std::string name;  // the file name a state file or --plugin-info gives
  std::string path;  // where it was found
  // What its initialise accepts: the parameter count and the number of
  // additional data columns; empty when it accepts any count (or none).
  std::optional<int> nparams;
  std::optional<int> nadd;
  std::vector<std::string> description;  // its DLL info lines; empty if none
  std::string load_error;                // why it could not be loaded, if it could not
  // Whether it exports one of the plug-in entries at least: a library that
  // exports none is some other library, not a plug-in.
  bool has_entries = false;
};

// The plug-ins of plugin_folders(program_dir), each name once (the first folder
// that has it), sorted by name. Only files with the module suffix (".so") are
// taken. The current directory is not searched: listing loads every module,
// which runs its code.
std::vector<PluginSummary> list_plugins(const std::string& program_dir);

// The plug-in `name`, found as a state file's bare name or a path is found.
PluginSummary describe_plugin(const std::string& name, const std::string& program_dir);

// The counts a loaded plug-in's initialise accepts, found by offering it every
// column count and then every parameter count with placeholder arrays (it is
// never asked to evaluate). Leaves the plug-in initialised on placeholders.
void probe_counts(const PluginLibrary& library, std::optional<int>& nparams,
                  std::optional<int>& nadd);

}  // namespace qvex
