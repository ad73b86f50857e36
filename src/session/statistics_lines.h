// The fit statistics as readable lines, for the Information window of "Statistics...".
#pragma once

#include <string>
#include <vector>

#include "fit/fit_stats.h"

namespace qvex {

inline constexpr const char* kMsgNoStatistics = "no fit statistics: run a fit first";

// The figures of `st` with "%g", one thing a line: points and degrees of
// freedom, chi-square, reduced chi-square and R², then per varied parameter its
// value, standard error and 95% interval, then the correlations of each pair,
// then the notes. A figure a note leaves out has no line.
std::vector<std::string> statistics_lines_readable(const FitStatistics& st);

}  // namespace qvex
