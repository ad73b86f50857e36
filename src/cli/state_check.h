// State file check: what qvex-fit --check finds wrong in a state file, without fitting.
#pragma once

#include <string>
#include <vector>

namespace qvex {

class KeyedLines;
class Session;

// Lines of a state file that belong to no key but look like one (a known key
// in other case or spacing, or a key misspelt by a letter or two), and second
// lines of a key, which the reader ignores. Each finding reads "line N: ..."
// (lines counted from 1).
std::vector<std::string> find_misspelt_keys(const KeyedLines& lines);

// Everything --check reports for the state file the session's workspace names
// (state_file_name): misspelt keys, values that do not convert or are out of
// range, regions that do not parse, parameters outside their limits, and
// whether the data file and the fit function load and evaluate. Leaves the
// session's workspace loaded. Messages of the loads go to its frontend as
// they would in a run; the findings are returned.
std::vector<std::string> check_state_file(Session& session);

}  // namespace qvex
