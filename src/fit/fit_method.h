// Fit methods: the minimiser a fit runs (simplex, Levenberg–Marquardt, or both in turn).
#pragma once

#include <array>
#include <cstdint>

#include "fit/simplex.h"
#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kMsgLmNeedsLeastSquares =
    "Levenberg-Marquardt needs a least-squares objective: the simplex fits the absolute "
    "difference";

// What a minimiser is given: the marked parameters of `ws` from the trial
// point, the fit function and objective, the iteration limit and tolerance, and
// whom to report to. The caller has computed the masks and evaluated once;
// ws.params.marks.copy_back(result.best) writes the best point into value[].
struct MinimiserRun {
  Workspace& ws;
  FitProvider& provider;
  ObjectiveFn objective;
  int32_t limit;
  double tolerance;
  IterationObserver* observer;
};

// The downhill simplex alone.
SimplexResult run_simplex(const MinimiserRun& run);
// Levenberg–Marquardt alone.
SimplexResult run_levenberg_marquardt(const MinimiserRun& run);
// The simplex, then Levenberg–Marquardt from the simplex's best point, as one
// fit whose iteration count runs on across both. Each stage has a budget of its
// own: the simplex stops at a relative spread of 1e-10 (or the fit tolerance, if
// looser) or after half the limit; LM then has the rest of the limit. An abort
// (or a refused start) in the simplex ends the fit there.
SimplexResult run_simplex_then_lm(const MinimiserRun& run);

// One entry of the minimiser table. ORDER FitMethod: entry k is fit_method k.
struct Minimiser {
  FitMethod method;
  const char* name;          // as the command line spells it
  bool needs_least_squares;  // refused (the simplex runs) for another objective
  SimplexResult (*run)(const MinimiserRun& run);
};

inline constexpr std::array<Minimiser, kFitMethodCount> kMinimisers = {{
    {FIT_METHOD_SIMPLEX, "simplex", false, &run_simplex},
    {FIT_METHOD_LM, "lm", true, &run_levenberg_marquardt},
    {FIT_METHOD_SIMPLEX_LM, "simplex+lm", true, &run_simplex_then_lm},
}};
static_assert(kMinimisers.size() == kFitMethodCount, "one minimiser per FitMethod");

// The method a fit with these options really runs: fit_method, where a value
// outside the known ones is the simplex, and a method that needs a
// least-squares objective is the simplex for any other objective.
FitMethod effective_fit_method(const FitOptions& options);

// The minimiser of one fit, chosen by options.fit_method from kMinimisers, with
// the limit and tolerance of the options. When the method is refused for the
// objective, kMsgLmNeedsLeastSquares is shown first (unless `quiet`) and the
// simplex runs.
SimplexResult run_fit_method(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                             const FitOptions& options, IterationObserver* observer, bool quiet);

}  // namespace qvex
