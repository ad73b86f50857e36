// Residuals at trial points of the marked parameters, and their finite-difference Jacobian.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/dense_linear.h"
#include "fit/residuals.h"
#include "workspace/workspace.h"

namespace qvex {

// Evaluates the fit function at points of the marked parameters exactly as the
// minimisers do: the point goes into the trial cells (column 0 of the simplex
// table, which value_ref exposes to the fit function), the limits of every
// parameter are checked, the provider fills the fit column and the residuals
// are read from it. Plug-ins and interpreted functions are called alike.
class TrialEvaluator {
 public:
  enum class Result {
    kOk,          // residuals computed (they may be non-finite)
    kInfeasible,  // a parameter lies outside its limits: the fit function was not called
    kFailed,      // the abort flag is set: by the fit function's failure or by an abort
  };

  TrialEvaluator(Workspace& ws, FitProvider& provider, const ResidualModel& model);

  // Number of marked parameters (rows) and of residuals.
  int n() const { return n_; }
  int32_t m() const { return model_.size(); }
  const ResidualModel& model() const { return model_; }
  // The parameter number of row j (0-based row).
  int parameter(int j) const { return params_[j]; }
  double lower(int j) const;
  double upper(int j) const;
  // The increment of row j's parameter (the simplex step).
  double increment(int j) const;

  // The current trial point.
  void get(double* x) const;
  // Puts x into the trial point (without evaluating).
  void put(const double* x);
  // Puts x into the trial point and computes its residuals into r (length m()).
  Result residuals(const double* x, double* r);
  // Whether the fit function gives exact derivatives (FitProvider::has_jacobian).
  bool exact() const;
  // residuals(), with the residuals' Jacobian (m() x n(), from the provider's
  // exact derivatives) in the same call of the fit function. Only when exact().
  Result residuals_and_jacobian(const double* x, double* r, Matrix& jac);
  // Number of calls of the fit function so far, and how many of them gave
  // derivatives too.
  int64_t calls() const { return calls_; }
  int64_t jacobian_calls() const { return jacobian_calls_; }

 private:
  Workspace& ws_;
  FitProvider& provider_;
  const ResidualModel& model_;
  int n_;
  std::vector<int> params_;
  int64_t calls_ = 0;
  int64_t jacobian_calls_ = 0;
  std::vector<double> slopes_;  // npoints x nparams, for residuals_and_jacobian
};

// Whether every parameter, read through value_ref, lies within its limits
// (inclusive; a not-a-number value fails).
bool within_limits(const ParamTable& params);

enum class Difference {
  kForward,  // one evaluation per parameter, step sqrt(eps) times the scale
  kCentral,  // two per parameter, step cbrt(eps) times the scale
  // four per parameter: central differences over h and 2h combined by Richardson
  // extrapolation (error of fourth order), step eps^(1/5) times the scale
  kFourthOrder,
};

// How the Jacobian's column j was formed.
enum class ColumnKind : uint8_t { kCentral, kForward, kBackward };

// The step scale of a parameter: its magnitude, else (at zero) the magnitude of
// its increment, else 1.
double step_scale(double x, double increment);

struct JacobianOutcome {
  TrialEvaluator::Result result = TrialEvaluator::Result::kOk;
  int failed_row = -1;            // the row whose evaluation failed or was infeasible
  std::vector<ColumnKind> kinds;  // per row
  std::vector<double> steps;      // per row, the step actually taken
};

// The Jacobian d r_k / d x_j at x (whose residuals are r0) by finite differences,
// into jac (m x n). A step that would cross a limit is taken to the other side
// (one-sided); a central difference that has room on one side only becomes
// one-sided as well. The trial point is left at x; the fit column holds the curve
// of the last evaluation. `work` holds m doubles of scratch space.
JacobianOutcome finite_difference_jacobian(TrialEvaluator& ev, const double* x, const double* r0,
                                           Difference scheme, Matrix& jac,
                                           std::vector<double>& work);

// The Jacobian at x from the fit function's exact derivatives when it has them
// (r0 then becomes the residuals of that same call, which are those of x),
// else finite_difference_jacobian. The column kinds say what a difference of
// `scheme` would have taken there (central where both sides have room), so a
// parameter at a limit is told apart alike; the steps stay 0.
JacobianOutcome residual_jacobian(TrialEvaluator& ev, const double* x, double* r0,
                                  Difference scheme, Matrix& jac, std::vector<double>& work);

}  // namespace qvex
