// State file: the workspace's options, file names, regions and parameters as keyed lines.
#pragma once

#include <string>
#include <vector>

#include "persist/keyed_lines.h"
#include "text/status.h"
#include "workspace/fit_options.h"
#include "workspace/workspace.h"

namespace qvex {

// What a state file stores of a workspace, and all that its reader writes: the
// settings (options, fit function, file names; the placement goes to the window
// settings file), the regions and the parameters.
struct StateParts {
  Settings& settings;
  Ring& region_ring;
  ParamTable& params;
};
// What the writer reads.
struct ConstStateParts {
  ConstStateParts(const Settings& s, const Ring& r, const ParamTable& p)
      : settings(s), region_ring(r), params(p) {}
  ConstStateParts(const StateParts& p)  // NOLINT(google-explicit-constructor): the same parts
      : ConstStateParts(p.settings, p.region_ring, p.params) {}
  const Settings& settings;
  const Ring& region_ring;
  const ParamTable& params;
};
inline StateParts state_parts(Workspace& ws) {
  return {ws.settings, ws.view.region_ring, ws.params};
}
inline ConstStateParts state_parts(const Workspace& ws) {
  return {ws.settings, ws.view.region_ring, ws.params};
}

inline constexpr const char* kDefaultStateFile = "qvex.ini";

// Status codes of write_state.
inline constexpr int kSettingsWriteFailed = 255;     // the window settings file; nothing written
inline constexpr int kStateWriteFailed = 254;        // the state file itself
inline constexpr int kDefaultCopyWriteFailed = 253;  // the second copy in "qvex.ini"

// Every key a state file uses, for KeyedLines.
KeySet state_keys();

// Clears the labels, reads the window settings file, then the state file, into the
// workspace: options with their defaults and corrections, the fit function, the
// regions (numbered from 0 without gaps) and the parameters (from 1 up to the first
// missing number). Each file is looked for as given, then in `program_dir`; a
// missing file leaves every key at its default. Regions and parameter lines are
// added to what the workspace holds: restore after release_contents.
// Fails (255) only when memory for a file's lines runs out.
Status read_state(StateParts parts, const std::string& settings_file, const std::string& state_file,
                  const std::string& program_dir);

// Whether write_state also writes its lines to "qvex.ini": the window keeps that
// copy; the batch tool writes only the file it is told to.
enum class DefaultCopy { kWrite, kSkip };

// Writes the window settings file when the placement changed, then updates the
// keyed lines of the state file (keeping every other line) and writes it; a state
// file not named exactly "qvex.ini" is written to "qvex.ini" as well unless
// `copy` is kSkip. The existing lines are read as read_state finds the files.
// Every file is replaced as a whole (see replace_file), so a failed write leaves
// the old file. When every file written lies in the state file's folder, the
// names of files inside it are stored relative to it (see set_state_keys).
// Failures: 255 "unable to write to " + settings_file (nothing else written),
// 254 "unable to write to " + state_file, 253 "unable to write to qvex.ini".
Status write_state(ConstStateParts parts, const std::string& settings_file,
                   const std::string& state_file, const std::string& program_dir,
                   DefaultCopy copy = DefaultCopy::kWrite);

// The workspace's keys set into `lines` as write_state sets them (for tests and tools).
// With `names_folder`, the file names of files inside that folder are set
// relative to it (write_state gives the state file's folder when every file it
// writes lies there); names of files elsewhere, and a plug-in's bare name, as
// they are.
void set_state_keys(ConstStateParts parts, KeyedLines& lines, const std::string& names_folder = "");
// The options as `lines` give them, without the reader's corrections (a missing
// key keeps its default), the fit method among them. The keys present whose
// value text does not convert to a number are added to `unconverted`, in table
// order, then "fit method ".
FitOptions uncorrected_options(const KeyedLines& lines, std::vector<std::string>* unconverted);

// The workspace's keys read from `lines` as read_state reads the state file.
// Fails only when memory for a region or a parameter line runs out.
Status apply_state_keys(StateParts parts, const KeyedLines& lines);

}  // namespace qvex
