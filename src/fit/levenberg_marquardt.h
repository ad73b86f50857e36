// Levenberg–Marquardt minimiser: damped Gauss–Newton steps over the marked parameters, inside their
// limits.
#pragma once

#include <cstdint>

#include "fit/simplex.h"
#include "workspace/workspace.h"

namespace qvex {

// One run of Levenberg–Marquardt for a least-squares objective, from the trial
// point (column 0 of the simplex table). A start with a coordinate outside its
// limits is refused (the observer's after_start sees no feasible point), as the
// simplex refuses one with no vertex within them.
//
// Each iteration solves the damped problem min ||J s + r||^2 + lambda ||D s||^2
// through a QR of the Jacobian (J from forward differences through the
// provider, D the largest column norms of J seen so far, so that the method
// does not depend on the units of the parameters), moves to the projection of
// x + s into the limits and evaluates it: one iteration is one trial point.
// A point that lowers the sum of squares by at least a small share of what the
// linear model predicts is taken and the damping lowered, after the ratio of
// actual to predicted reduction (Nielsen's rule); otherwise the damping grows
// and the step shrinks. A parameter on a limit whose gradient points outwards
// is held for that iteration (active set), so the others still converge.
//
// The run is converged when a taken step lowers the objective by a relative
// amount of at most `tolerance` with a predicted reduction as small, or when the
// step is at most `tolerance` relative to the point (both in the scaled norm
// ||D x||); the last steps are made with fourth-order central differences, so that the
// stationary point is found to the precision of the data. It also ends after
// `limit` iterations (counted from `first_iteration`, which the simplex of a
// simplex-then-LM run has used), on the abort flag, or when no step lowers the
// objective any more.
//
// The best point is kept in column 1 of the table with its objective value, as
// a simplex vertex is: ws.params.marks.copy_back(result.best) writes it into
// value[]. Every point taken is reported to `observer` as a new best, and
// after every iteration the best point is both lo and hi. `observer` null: the
// defaults.
SimplexResult levenberg_marquardt(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
                                  int32_t limit, double tolerance, IterationObserver* observer,
                                  int32_t first_iteration = 0);

}  // namespace qvex
