// qvex-fit's uncertainties beyond the covariance: profile-likelihood intervals
// after the fit, computed in worker processes, with their lines, notes and JSON.
#pragma once

#include <string>
#include <vector>

#include "fit/bootstrap.h"
#include "fit/fit_stats.h"
#include "fit/profile.h"
#include "workspace/workspace.h"

namespace qvex {

// The profiles of one run and what they say.
struct ProfileReport {
  double confidence = 0.95;
  double level = 0.0;                  // the rise of the chi-square that ends an interval
  bool scaled = false;                 // the level is scaled by the reduced chi-square
  std::vector<ProfileResult> results;  // in the order asked for
  std::vector<std::string> notes;      // "note:" texts, in the order found
};

// Profiles `which` (varied parameters, by number) after a fit whose best point
// is in value[] with nothing marked and whose statistics are `st`, in up to
// `jobs` worker processes. False with `error` when nothing can be profiled
// (the objective, no statistics, no worker left).
bool profile_after_fit(Workspace& ws, const std::vector<int>& varied, const std::vector<int>& which,
                       const FitStatistics& st, double confidence, int jobs, ProfileReport& report,
                       std::string& error);

// "PL<i> LO HI" per profiled parameter ("%.17g"; an end not found is -inf or inf).
std::string profile_lines(const ProfileReport& report);
// {"confidence", "level", "scaled", "parameters": [{"number", "interval": [LO, HI],
// "lower", "upper"}], "notes"}; an end not found is null.
std::string profile_json(const ProfileReport& report);
// The curve of one result as a table: a header "P<i>\trise", then value and rise.
std::string profile_curve_tsv(const ProfileResult& result);

// The bootstrap of one run.
struct BootstrapReport {
  BootstrapSetup setup;
  BootstrapSummary summary;
  std::vector<std::string> notes;
};

// `replicates` refits after a fit (as for profile_after_fit) in up to `jobs`
// worker processes; the result is the same for any `jobs`. False with `error`
// when the fit cannot be bootstrapped (the objective, a logarithmic y axis).
bool bootstrap_after_fit(Workspace& ws, const BootstrapSetup& setup, int replicates, int jobs,
                         BootstrapReport& report, std::string& error);

// "BS<i> LO HI" (95% percentile interval) and "BSE<i> E" (bootstrap standard
// error) per varied parameter, in parameter order.
std::string bootstrap_lines(const BootstrapReport& report);
// {"replicates", "failed", "seed", "cases", "parameters": [{"number", "error",
// "interval": [LO, HI]}], "notes"}.
std::string bootstrap_json(const BootstrapReport& report);

}  // namespace qvex
