#include "fit/fit_method.h"

#include "fit/levenberg_marquardt.h"
#include "fit/residuals.h"

namespace qvex {
namespace {

bool known_method(int method) {
  return method >= 0 && method < kFitMethodCount;
}

}  // namespace

SimplexResult run_simplex(const MinimiserRun& r) {
  return minimise(r.ws, r.provider, r.objective, r.limit, r.tolerance, r.observer);
}

SimplexResult run_levenberg_marquardt(const MinimiserRun& r) {
  return levenberg_marquardt(r.ws, r.provider, r.objective, r.limit, r.tolerance, r.observer);
}

SimplexResult run_simplex_then_lm(const MinimiserRun& r) {
  // the simplex only has to bring the point near the minimum: it stops at a
  // relative spread of kSimplexStageTolerance (or the fit's, if looser) or
  // after half the limit, and LM has the rest of the limit to polish
  constexpr double kSimplexStageTolerance = 1e-10;
  MinimiserRun first = r;
  first.limit = r.limit > 1 ? r.limit / 2 : r.limit;
  first.tolerance = r.tolerance > kSimplexStageTolerance ? r.tolerance : kSimplexStageTolerance;
  SimplexResult result = run_simplex(first);
  // an abort, a refused start or nothing to vary ends the fit in the simplex;
  // convergence or the simplex's share of the limit hands over to LM
  if (result.end != SimplexEnd::kConverged && result.end != SimplexEnd::kIterationLimit)
    return result;
  if (result.iterations >= r.limit) return result;
  // the simplex left its best vertex in the trial point: LM starts there
  return levenberg_marquardt(r.ws, r.provider, r.objective, r.limit, r.tolerance, r.observer,
                             result.iterations);
}

FitMethod effective_fit_method(const FitOptions& options) {
  if (!known_method(options.fit_method)) return FIT_METHOD_SIMPLEX;
  const Minimiser& m = kMinimisers[options.fit_method];
  if (m.needs_least_squares && !least_squares_objective(options.residual_type))
    return FIT_METHOD_SIMPLEX;
  return m.method;
}

SimplexResult run_fit_method(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                             const FitOptions& options, IterationObserver* observer, bool quiet) {
  const FitMethod method = effective_fit_method(options);
  // only a refusal turns a known method into another one
  const bool refused = known_method(options.fit_method) && method != options.fit_method;
  if (refused && !quiet) ws.frontend().show_message(kMsgLmNeedsLeastSquares);
  const MinimiserRun run{
      ws, provider, objective, options.max_no_iterations, options.fit_tolerance, observer};
  return kMinimisers[method].run(run);
}

}  // namespace qvex
