// Window settings file "qvex.cfg": where the main and Edit Parameter windows stand.
#pragma once

#include <string>

#include "persist/keyed_lines.h"
#include "text/status.h"

namespace qvex {

struct WindowPlacement;

inline constexpr const char* kWindowSettingsFile = "qvex.cfg";

KeySet window_keys();

// Sets the six placement fields from the file (found as given, then in
// `program_dir`); a missing file or key gives the defaults 0, 0, 400, 300, 0, 0.
// Fails (255) only when memory for the file's lines runs out.
Status read_window_settings(WindowPlacement& placement, const std::string& file,
                            const std::string& program_dir);

// When the placement changed, sets the six keys into the file's current lines and
// replaces the file; its other lines stay. An unchanged placement writes nothing.
// Failure: 255 "unable to write to " + file.
Status write_window_settings(const WindowPlacement& placement, const std::string& file,
                             const std::string& program_dir);

}  // namespace qvex
