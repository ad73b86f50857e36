// Simplex minimiser: downhill simplex over the marked parameters, inside their limits.
#pragma once

#include <cfloat>
#include <cstdint>

#include "text/status.h"
#include "workspace/workspace.h"

namespace qvex {

// ---- The minimiser ----

// What one iteration leaves behind, for the caller's progress hooks.
struct IterationSummary {
  int32_t iterations = 0;  // iterations done so far, from 1
  int lo = 1;              // column of the best vertex
  int hi = 1;              // column of the worst vertex
  double best = DBL_MAX;   // value of the best vertex
  double worst = DBL_MAX;  // value of the worst vertex
};

// What the evaluation of the starting vertices found (Levenberg-Marquardt has
// one: its start point).
struct StartSummary {
  int vertices = 0;  // n + 1
  int feasible = 0;  // vertices within every limit (the fit function was called)
  int finite = 0;    // vertices with a finite objective value
};

// An evaluation that is the best of the run so far. Until the next evaluation
// the fit column of the workspace's data set holds its curve.
struct BestPoint {
  Workspace& ws;
  int column;    // the column of the simplex table that holds the point
  double value;  // its objective value
};

// How a minimiser reports to whoever runs it. Every hook has a default, so an
// observer overrides only what it watches; a run given no observer reports to
// one with the defaults alone.
class IterationObserver {
 public:
  virtual ~IterationObserver() = default;
  // Called once the starting vertices have been evaluated (not when the run was
  // aborted among them). Returning false ends the run there, before the first
  // iteration (SimplexEnd::kStartRefused).
  virtual bool after_start(const StartSummary&) { return true; }
  // Called after every iteration, before the stopping test. It may set the
  // workspace's abort flag to end the run at the end of this iteration.
  virtual void after_iteration(const IterationSummary&) {}
  // Called for every new best point of the run, the start included. The
  // default shows its curve: the shown-fit column follows the best point.
  virtual void new_best(const BestPoint& best) {
    copy_fit_to_shown(best.ws.data.get(), best.ws.fit);
  }
};

enum class SimplexEnd {
  kConverged,       // (worst - best) / worst < tolerance
  kIterationLimit,  // the iteration count reached the limit
  kAborted,         // the abort flag was set during an iteration
  kAbortedAtStart,  // the abort flag was set while the vertices were first evaluated
  kStartRefused,    // the observer refused the evaluated starting vertices
  kNothingMarked,   // no row to vary (or more than the table holds): nothing ran
};

struct SimplexResult {
  int best =
      1;  // column of the best vertex; ws.params.marks.copy_back(best) writes it into value[]
  double best_value = DBL_MAX;
  int32_t iterations = 0;
  SimplexEnd end = SimplexEnd::kNothingMarked;
};

// One run of the downhill simplex on the workspace's simplex table, in steps that
// the driver below (and a test) calls in turn: start, then iterate until stopped,
// then finish. Reflection 2M - W, expansion 3M - 2W, contraction (W + M) / 2 and
// shrink (V + B) / 2 (M centroid, W worst, B best, V any vertex). It allocates
// nothing: every column lives in the table.
//
// Columns of each row: 0 the trial point that value_ref exposes, 1..n+1 the
// vertices, n+2 the reflected point, n+3 the expanded or contracted point, n+4
// the centroid. value[k] is the objective value of column k.
class Simplex {
 public:
  // `observer` (null: the defaults) hears of every new best point.
  Simplex(Workspace& ws, FitProvider& provider, ObjectiveFn objective,
          IterationObserver* observer = nullptr);

  // Whether there is something to vary (1..99 rows).
  bool runnable() const { return n_ >= 1 && n_ <= SimplexTable::kMaxMarked; }
  // Builds the vertices around the trial point (vertex j moved by step j along
  // row j, vertex n+1 the start itself) and evaluates them in order. Returns
  // false when the abort flag was set by an evaluation, which ends the run.
  bool start();
  // What start() found at the vertices.
  const StartSummary& start_summary() const { return start_summary_; }
  // One iteration: reflect the worst vertex through the centroid of the others,
  // then expand, accept, contract or shrink; recompute the extremes.
  void iterate();
  // The relative spread test: (worst - best) / worst < tolerance. Values are
  // positive, so the signed quotient is what is compared.
  bool converged(double tolerance) const;
  // Puts the best vertex into the trial point.
  void finish();

  int n() const { return n_; }
  int lo() const { return lo_; }
  int hi() const { return hi_; }
  int32_t iterations() const { return iterations_; }
  double value(int column) const { return t_.value[column]; }
  IterationSummary summary() const;

 private:
  enum class Evaluation { kInfeasible, kEvaluated, kNotFinite, kProviderFailed };

  int reflected() const { return n_ + 2; }
  int trial() const { return n_ + 3; }  // the expanded or contracted point
  int centroid() const { return n_ + 4; }

  bool feasible() const;
  Evaluation evaluate_point(int c);
  void find_extremes();
  void compute_centroid();
  void reflect();
  void expand();
  void contract();
  void shrink_towards_best();
  void replace_worst(int c);
  void choose_best_after_start_abort(int first_unevaluated);

  Workspace& ws_;
  SimplexTable& t_;
  FitProvider& provider_;
  ObjectiveFn objective_;
  IterationObserver defaults_;
  IterationObserver* observer_;
  int n_;
  int lo_ = 1;
  int hi_ = 1;
  int32_t iterations_ = 0;
  double best_so_far_ = DBL_MAX;  // lowest value of this run, reported as it falls
  StartSummary start_summary_;
};

// The whole run: start, iterate (calling `observer` after each iteration) until
// converged, at `limit` iterations or on abort, then finish. The caller has
// computed the masks and evaluated once. `observer` null: the defaults.
SimplexResult minimise(Workspace& ws, FitProvider& provider, ObjectiveFn objective, int32_t limit,
                       double tolerance, IterationObserver* observer);

}  // namespace qvex
