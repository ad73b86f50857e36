// Fit methods: the minimiser a fit runs (simplex, Levenberg–Marquardt, or both in turn).
#pragma once

#include <cstdint>

#include "fit/simplex.h"
#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kMsgLmNeedsLeastSquares =
    "Levenberg-Marquardt needs a least-squares objective: the simplex fits the absolute "
    "difference";

// The method a fit with these options really runs: fit_method, where a value
// outside the known ones is the simplex, and a method with Levenberg–Marquardt
// is the simplex for an objective that is not a least-squares one.
FitMethod effective_fit_method(const FitOptions& options);

// The minimiser of one fit, chosen by options.fit_method, on the marked
// parameters from the trial point: the simplex alone,
// Levenberg–Marquardt alone, or the simplex followed by Levenberg–Marquardt from
// its best point (one fit: the iteration count and the limit run on across both,
// and an abort or the limit in the simplex ends the fit there). When the method
// is refused for the objective, kMsgLmNeedsLeastSquares is shown first (unless
// `quiet`) and the simplex runs. The caller has computed the masks and evaluated
// once; ws.params.marks.copy_back(result.best) writes the best point into value[].
SimplexResult run_fit_method(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                             const FitOptions& options, IterationObserver* observer, bool quiet);

}  // namespace qvex
