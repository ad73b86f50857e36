// Plug-in search: where a plug-in named in a state file or on a command line is found.
#pragma once

#include <string>
#include <vector>

#include "workspace/program_dir.h"

namespace qvex {

// Where an installed program's plug-ins lie, relative to the program's folder
// (for example "../lib/quorvex/plugins"; absolute when installed so).
extern const char* const kInstalledPluginFolder;
// The file name extension of this system's libraries, ".so".
extern const char* const kPluginExtension;

// The program's plug-in folders, in search order: build/plugins beside the
// built programs' build/bin, then the plug-in folder of an installed tree.
std::vector<std::string> plugin_folders(const std::string& program_dir);

// The path to hand to the loader for `name`. A name with a '/' is a path and is
// used as given. A bare file name is taken from the current directory when it
// is there ("./name", so the loader does not search its own library path), else
// from the first plug-in folder that has it; a name without any extension
// ("decay1") that is found nowhere is looked for again, in the same places,
// with kPluginExtension ("decay1.so"). Found nowhere, it is "./name".
std::string find_plugin(const std::string& name, const std::string& program_dir);

}  // namespace qvex
