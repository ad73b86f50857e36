// Bootstrap of a least-squares fit: refits to data sets resampled from the fit
// (its residuals, or its points), from the best point; percentile intervals and
// standard errors of the refitted parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {

struct BootstrapSetup {
  std::vector<int> varied;  // the varied parameters, in marking order
  bool cases = false;       // resample the points instead of the residuals
  uint64_t seed = 1;
};

// Replicate `index`: a data set drawn with a generator seeded from setup.seed
// and `index` alone (so a replicate is the same whichever process draws it and
// whatever ran before), fitted by Levenberg-Marquardt from the best point.
// Residual resampling keeps every point and its fit value and adds a residual
// drawn from the fit's weighted residuals (times sqrt(m / (m - k)), which undoes
// their shrinking by the fit of k parameters to m points) times the point's
// sigma; case resampling draws m of the used points with replacement. Returns
// the refitted values of setup.varied in that order, or nullopt when the refit
// failed. Preconditions as for profile_parameter (value[] the best point,
// nothing marked, the fit's masks, a least-squares objective on a linear y
// axis); the workspace is as before afterwards.
std::optional<std::vector<double>> bootstrap_replicate(Workspace& ws, FitProvider& provider,
                                                       const BootstrapSetup& setup, int index);

// Exact text forms of a replicate's result, to pass it between processes.
std::string replicate_to_text(const std::optional<std::vector<double>>& values);
std::optional<std::vector<double>> replicate_from_text(const std::string& text, size_t count,
                                                       bool& valid);

struct BootstrapParameter {
  int number = 0;
  double error = 0.0;         // standard deviation of the refitted values
  double lo = 0.0, hi = 0.0;  // percentile interval
};

struct BootstrapSummary {
  int32_t replicates = 0;                      // asked for
  int32_t failed = 0;                          // refits that failed, left out
  std::vector<BootstrapParameter> parameters;  // in the order of setup.varied
};

// The standard errors and the (1 - confidence)/2 and (1 + confidence)/2
// percentiles (linear interpolation between order statistics) of the
// replicates that succeeded.
BootstrapSummary summarise_bootstrap(
    const std::vector<int>& varied,
    const std::vector<std::optional<std::vector<double>>>& replicates, double confidence);

}  // namespace qvex
