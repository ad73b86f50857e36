// How a fit ended, in the words the command-line tools print, tabulate and put in JSON.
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

}  // namespace qvex
