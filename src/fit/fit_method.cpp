/*
 * Settles which minimiser suits the options and the objective, then runs it with the same limit,
 * tolerance and observer for each stage. The combined method reaches its second stage only when
 * the simplex converged.
 */
#include "fit/fit_method.h"

#include "fit/levenberg_marquardt.h"
#include "fit/residuals.h"

namespace qvex {

FitMethod effective_fit_method(const FitOptions& options) {
  if (options.fit_method != FIT_METHOD_LM && options.fit_method != FIT_METHOD_SIMPLEX_LM)
    return FIT_METHOD_SIMPLEX;
  if (!least_squares_objective(options.residual_type)) return FIT_METHOD_SIMPLEX;
  return static_cast<FitMethod>(options.fit_method);
}

SimplexResult run_fit_method(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                             const FitOptions& options, IterationObserver* observer, bool quiet) {
  const FitMethod method = effective_fit_method(options);
  // True only when the objective ruled out the chosen method; an unknown fit_method value also
  // ends up as the simplex, but without a message.
  const bool refused =
      method == FIT_METHOD_SIMPLEX && options.fit_method != method &&
      (options.fit_method == FIT_METHOD_LM || options.fit_method == FIT_METHOD_SIMPLEX_LM);
  if (refused && !quiet) ws.frontend().show_message(kMsgLmNeedsLeastSquares);
  const int32_t limit = options.max_no_iterations;
  const double tolerance = options.fit_tolerance;
  if (method == FIT_METHOD_LM)
    return levenberg_marquardt(ws, provider, objective, limit, tolerance, observer);
  SimplexResult result = minimise(ws, provider, objective, limit, tolerance, observer);
  if (method != FIT_METHOD_SIMPLEX_LM) return result;
  // If the simplex converges after 120 iterations under a limit of 500, the second stage counts on
  // from 120, leaving 380.
  if (result.end != SimplexEnd::kConverged) return result;
  // the simplex left its best vertex in the trial point: polish from there
  return levenberg_marquardt(ws, provider, objective, limit, tolerance, observer,
                             result.iterations);
}

}  // namespace qvex
