// Plug-in search: where a plug-in named in a state file or on a command line is found.
#pragma once

#include <string>
#include <vector>

#include "workspace/program_dir.h"

namespace qvex {

// The program's plug-in folders, in search order: build/plugins beside the
// built programs' build/bin, then <libdir>/quorvex/plugins of an installed tree
// (libdir as the build was configured, "lib" by default).
std::vector<std::string> plugin_folders(const std::string& program_dir);

// The path to hand to the loader for `name`. A name with a '/' is a path and is
// used as given. A bare file name is taken from the current directory when it
// is there ("./name", so the loader does not search its own library path), else
// from the first plug-in folder that has it; found nowhere, it is "./name".
std::string find_plugin(const std::string& name, const std::string& program_dir);

}  // namespace qvex
