// Command line of the batch fitting tool: options and the --vary list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvex {

struct BatchOptions {
  std::string state_file = "qvex.ini";
  bool state_file_given = false;
  std::string vary = "all";
  bool evaluate_only = false;
  std::optional<int> max_iterations;
  std::optional<double> tolerance;
  std::optional<int> objective;  // an ObjectiveKind
  std::optional<int> method;     // a FitMethod
  // --columns X,Y[,SIGMA]: the x and y file columns (numbers or header names)
  // and the standard deviation column (a number), for this run.
  std::string x_column;
  std::string y_column;
  std::optional<int> sigma_column;
  bool json = false;  // print the result as one JSON object instead of lines
  // Output files; "-" writes to standard output.
  std::string results_file, params_file, ardex_file;
  std::string results_tsv_file;  // full-precision table x, y, fit, residual, used
  std::string gnuplot_file;      // a gnuplot script over the results_tsv_file
  bool list_plugins = false;
  bool check = false;  // report what is wrong with the state file, fit nothing
  // Many data files: each fitted with the state's workspace into one table.
  std::vector<std::string> data_files;  // --data, in the order given
  std::string data_list;                // --data-list: a file of names, "-" stdin
  bool null_separated = false;          // --null: the list's names end with NUL bytes
  bool chain = false;                   // start each fit from the previous result
  int jobs = 1;                         // worker processes; 0 = one per processor
  std::string table_file;               // --table: where the table goes ("-" stdout)
  bool stats = false;                   // statistics after the fit
  bool scale_errors = false;            // chi-square errors scaled by the reduced chi-square
  // --profile: empty for every varied parameter, else a list as --vary's
  std::optional<std::string> profile;
  int profile_percent = 95;        // --profile-level: 68 or 95
  std::string profile_curve_file;  // the curve of the first parameter profiled
  int bootstrap = 0;               // --bootstrap N: refits to resampled data
  std::optional<uint64_t> seed;    // --seed S of the resampling
  bool bootstrap_cases = false;    // resample the points, not the residuals
  std::string plugin_info;         // a plug-in whose description is printed
  bool save = false;
  std::string save_as;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses argv (without the program name) with the option table, GNU style:
// "--name value" or "--name=value", "--" ends the options, "-" alone is a word
// (the state file, or standard output as a value), "-j4" is "-j 4". An option
// that needs a value and is followed by another option (but not by a negative
// number such as "-1") or given an empty value is a usage error, and so are
// options that do not go together. On a usage error returns nullopt and sets
// `error` to a one-line description.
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

// The option table's layout (for the manual page and the completion) and the
// --help text made from it.
struct OptionLayout;
const OptionLayout& batch_option_layout();
extern const char* const kBatchUsage;

}  // namespace qvex
