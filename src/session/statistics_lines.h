// The fit statistics as readable lines, for the Information window of "Statistics...".
#pragma once

#include <string>
#include <vector>

#include "fit/fit_stats.h"

namespace qvex {

// Where the objective is named for the user: the Object menu's words for
// `residual_type` ("Sum Abs Diff", "ChiSquare, Std. Dev. column"...), and
// " on log10 y" after them when y_log is set (every objective then works on
// logarithmic residuals).
std::string objective_caption(int residual_type, bool y_log);
// What the Display page says beside "Y axis log".
inline constexpr const char* kLogObjectiveNote =
    "With Y axis log every objective works on log10 y (logarithmic residuals)";

inline constexpr const char* kMsgNoStatistics = "no fit statistics: run a fit first";

// The figures of `st` with "%g", one thing a line: points and degrees of
// freedom, chi-square, reduced chi-square and R², then per varied parameter its
// value, standard error and 95% interval, then the correlations of each pair,
// then the notes. A figure a note leaves out has no line. `labels[n]`, when
// there is one, is parameter n's label as the state file keeps it ("//width"):
// it follows "Pn" without its comment slashes ("P3 width = ...").
std::vector<std::string> statistics_lines_readable(const FitStatistics& st,
                                                   const std::vector<std::string>& labels = {});

}  // namespace qvex
