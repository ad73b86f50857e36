// Command line of the batch fitting tool: options and the --vary list.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qvex {

struct BatchOptions {
  std::string state_file = "qvex.ini";
  std::string vary = "all";
  bool evaluate_only = false;
  std::optional<int> max_iterations;
  std::optional<double> tolerance;
  std::optional<int> objective;  // an ObjectiveKind
  std::optional<int> method;     // a FitMethod
  bool stats = false;            // print the fit statistics after the parameters
  bool json = false;             // print the result as one JSON object instead of lines
  std::string results_file, params_file, ardex_file;
  bool save = false;
  std::string save_as;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses argv (without the program name). On a usage error returns nullopt and
// sets `error` to a one-line description.
std::optional<BatchOptions> parse_batch_options(const std::vector<std::string>& args,
                                                std::string& error);

// "all", or numbers and ranges separated by commas ("1,3-5"), each within
// 1..nparams. The result keeps the order given; a repeated number is kept once.
std::optional<std::vector<int>> parse_vary_list(const std::string& text, int nparams,
                                                std::string& error);

// The objective names of --objective, indexed by ObjectiveKind.
const char* objective_name(int kind);
// The method names of --method ("simplex", "lm", "simplex+lm"), indexed by FitMethod.
const char* method_name(int method);

extern const char* const kBatchUsage;

}  // namespace qvex
