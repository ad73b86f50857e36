// The profile-likelihood intervals of the last fit as readable lines, for the
// Information window of "Profile...".
#pragma once

#include <string>
#include <vector>

#include "fit/fit_stats.h"
#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kMsgParametersChanged =
    "no profile: the parameters changed since the last fit";

// Profiles every varied parameter of the fit whose statistics are `st` (its
// best point must still be in value[], nothing marked) at 95%, on this thread,
// and says so in lines: the level, then per parameter "Pn label: 95% profile
// interval LO to HI (covariance LO to HI)", then the notes. A fit that cannot
// be profiled gives one line saying why.
std::vector<std::string> profile_lines_readable(Workspace& ws, const FitStatistics& st,
                                                const std::vector<std::string>& labels = {});

}  // namespace qvex
