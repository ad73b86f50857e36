#include "session/fit_ending.h"

#include <cstdio>

namespace qvex {

const char* fit_status_word(FitOutcome outcome) {
  switch (outcome) {
    case FitOutcome::kConverged:
      return "converged";
    case FitOutcome::kIterationLimit:
      return "iteration-limit";
    case FitOutcome::kAborted:
      return "aborted";
    default:
      return "failed";
  }
}

std::string fit_ending_line(FitOutcome outcome, int32_t iterations) {
  switch (outcome) {
    case FitOutcome::kConverged:
      return kMsgFitDone;
    case FitOutcome::kIterationLimit: {
      char text[80];
      std::snprintf(text, sizeof text, "iteration limit reached after %d iterations", iterations);
      return text;
    }
    case FitOutcome::kAborted:
      return "fit aborted";
    default:
      return "";
  }
}

std::string fit_done_text(FitOutcome outcome, int32_t iterations, bool how) {
  if (!fit_completed(outcome)) return "";
  if (!how) return kMsgFitDone;
  const std::string line = outcome == FitOutcome::kConverged ? fit_status_word(outcome)
                                                             : fit_ending_line(outcome, iterations);
  return std::string(kMsgFitDone) + "\n" + line;
}

}  // namespace qvex
