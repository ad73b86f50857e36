// How a fit ended, in words: the lines the command-line tools print, tabulate and
// put in JSON, and the window's end-of-fit box.
#pragma once

#include <cstdint>
#include <string>

#include "fit/fit_run.h"

namespace qvex {

// The status of a fit: "converged", "iteration-limit", "aborted" (Ctrl-C), and
// "failed" for a fit that did not run its course.
const char* fit_status_word(FitOutcome outcome);

// The line that tells on stderr how a fit that ran ended: "fit done",
// "iteration limit reached after N iterations" or "fit aborted"; "" for a fit
// that failed (its own message was shown).
std::string fit_ending_line(FitOutcome outcome, int32_t iterations);

// The window's box at the end of a fit that ran its course: "fit done", and
// with `how` a second line in the tools' words: "converged", "iteration limit
// reached after N iterations" or "fit aborted" (its result is the best point
// found). "" for a fit that did not complete: it never says "fit done".
std::string fit_done_text(FitOutcome outcome, int32_t iterations, bool how);

}  // namespace qvex
