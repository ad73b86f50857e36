/*
 * Turns the command line of qvex-fit into a BatchOptions, or into an error text when it cannot be
 * used. One table, built on first use, holds the options with their help and setters, so the
 * parser and the usage text draw on the same entries. parse_batch_options first lets the setters
 * check and store single values, then tests the combinations, which cannot be judged until all
 * words are read. The --vary list stays text until parse_vary_list is given the number of
 * parameters.
 */
#include "cli/batch_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "cli/option_table.h"
#include "fit/fit_method.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// The position is the objective's number: one_of stores it and objective_name turns it back into
// the name, so the order must match the numbering used elsewhere. If kObjectiveCount grew without
// a name here, the last entry would be null and make_batch_table could not build a string from it.
constexpr const char* kObjectiveNames[kObjectiveCount] = {"ssd", "sad", "chi-sqrt-y",
                                                          "chi-fixed-sd", "chi-sd-column"};

// Takes a decimal number only if the whole text is used up and it lies in lo..hi, both ends
// included: "12" passes, "12x" stops at the x and is refused. `out` is written only on success, so
// a caller's default survives a failure.
bool parse_int(const std::string& text, long lo, long hi, long& out) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Like parse_int, needs the whole text and leaves `out` alone on failure. The finiteness test
// refuses "nan" and "inf" as well as "1e999", which strtod turns into infinity.
bool parse_double(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Whether two output names are one file: the same path once "." and ".." are
// taken out, or the same file on disk.
bool same_file(const std::string& a, const std::string& b) {
  // Only b is tested here, because the caller has already passed over an empty or "-" name for a.
  // Two outputs may both go to standard output.
  if (b.empty() || b == "-") return false;
  namespace fs = std::filesystem;
  // The comparison of the names comes first because it needs no file on disk: "out.txt" and
  // "./out.txt" match before either has been written.
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  std::error_code ec;
  // Finds links to one existing file under different names. With the error code the call returns
  // false instead of throwing when the files cannot be examined, for instance because neither
  // exists yet.
  return fs::equivalent(a, b, ec);
}

// Whole numbers for --jobs and --max-iterations.
template <class Number>
OptionTable<BatchOptions>::Setter whole_number(Number BatchOptions::*member, long lo, long hi) {
  // The captures are copies, since the setter lives on in the table long after this call has
  // returned.
  return [member, lo, hi](BatchOptions& o, const OptionInfo& info, const std::string& v,
                          std::string& error) {
    long n;
    if (!parse_int(v, lo, hi, n)) {
      error = info.name + " needs a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi) + ": " + v;
      return false;
    }
    // The cast loses nothing as long as the bounds given to whole_number fit an int; the widest in
    // use is 1 to INT_MAX.
    o.*member = static_cast<int>(n);
    return true;
  };
}

// One of the option's choices, stored as its index: "unknown WHAT V (one of ...)".
OptionTable<BatchOptions>::Setter one_of(std::optional<int> BatchOptions::*member,
                                         const char* what) {
  // The setter searches the choices of the option it is called for, so one function serves both
  // --objective and --method. "--objective sad" is the second choice and stores 1; a name that is
  // not found leaves the member unset and lists the choices in the message.
  return [member, what](BatchOptions& o, const OptionInfo& info, const std::string& v,
                        std::string& error) {
    for (size_t k = 0; k < info.choices.size(); ++k)
      if (info.choices[k] == v) {
        o.*member = static_cast<int>(k);
        return true;
      }
    error = std::string("unknown ") + what + " " + v + " (one of ";
    for (size_t k = 0; k < info.choices.size(); ++k)
      error += (k == 0 ? "" : ", ") + info.choices[k];
    error += ")";
    return false;
  };
}

// Setters judge only their own value, never another option's, because options may come in any
// order. A rule that links two options belongs in parse_batch_options, which runs its tests after
// the whole line has been read.
OptionTable<BatchOptions> make_batch_table() {
  OptionLayout layout;
  layout.program = "qvex-fit";
  layout.head =
      "Usage: qvex-fit [OPTIONS] [STATE]\n"
      "Fit (or evaluate) the workspace of the state file STATE (default qvex.ini).\n"
      "Options take their value as \"--name value\" or \"--name=value\"; \"--\" ends the options.\n"
      "\n";
  layout.tail =
      "\n"
      "Prints \"iterations N\", \"error E\" and one line \"Pn value[<TAB>label]\" per parameter.\n"
      "Only the files named are written: --save writes STATE and --save-as FILE, nothing\n"
      "else (not ./qvex.ini). A fit that fails prints no result, writes no report and\n"
      "saves nothing.\n"
      "On stderr it says how the fit ended: \"fit done\" (converged), \"iteration limit\n"
      "reached after N iterations\" or \"fit aborted\" (Ctrl-C, SIGTERM or SIGHUP).\n"
      "With --stats (after a fit, at the best point) then: \"points N\", \"dof N\",\n"
      "\"chi-square X\", \"reduced-chi-square X\", \"r-squared X\", per varied parameter i\n"
      "\"Ei X\" (standard error) and \"CIi LO HI\" (95% confidence interval), per pair i < j\n"
      "\"Ri,j R\" (correlation). Where a figure would mislead, its line is left out and a\n"
      "line \"note: TEXT\" on stderr says why. After r-squared come \"aic X\" and \"bic X\"\n"
      "and \"errors absolute\" or \"errors scaled by reduced chi-square\": the chi-square\n"
      "objectives know each point's sigma (the column, the fixed value, the square root\n"
      "of y), so their errors and intervals are absolute (normal quantile) unless\n"
      "--scale-errors; those of ssd and sad are scaled (Student's t). With absolute\n"
      "sigmas aic = chi-square + 2k and bic = chi-square + k ln n; otherwise\n"
      "aic = n ln(S/n) + 2k and bic = n ln(S/n) + k ln n with S the sum of squares\n"
      "(2n ln(S/n) with S the sum of absolute differences for sad); n points, k varied.\n"
      "With --json: {\"status\": converged, iteration-limit, aborted or evaluated,\n"
      "\"iterations\": N, \"error\": E, \"objective\": NAME, \"method\": NAME,\n"
      "\"parameters\": [{\"number\": i, \"value\": V, \"label\": TEXT or null, \"varied\": "
      "BOOL}],\n"
      "and with --stats \"statistics\": {\"points\", \"dof\", \"chi_square\",\n"
      "\"reduced_chi_square\", \"r_squared\", \"aic\", \"bic\", \"errors\": \"absolute\" or\n"
      "\"scaled\", \"parameters\": [{\"number\", \"value\", \"error\",\n"
      "\"interval\": [LO, HI]}], \"correlations\": [{\"i\", \"j\", \"r\"}], \"notes\": [TEXT]}};\n"
      "a figure that is left out is null.\n"
      "With --data or --data-list it prints a tab-separated table instead: a header\n"
      "\"file status iterations error P1 ... Pn\" and a row per file, in the order given;\n"
      "a file that fails has the status \"failed: \" and its message, and the run goes on;\n"
      "--evaluate, --json, --check, --save, --save-as and the report files do not go\n"
      "with them.\n"
      "Exit status: 0 done, 1 a failure was reported (any file failed), 2 bad usage.\n";
  layout.column = 24;
  enum Group { kOneFit, kManyFiles, kOther };
  // The entries follow the order of the enum above, so a new group needs its place in both.
  layout.groups = {
      {}, {"Many data files (one table, a row per file; see below)"}, {"Other options", false}};
  layout.numbers_are_values = true;  // --tolerance -1 is refused as a number
  // The layout is moved into the table and must not be used below this line. The function given
  // with it takes the words that are not options: the first becomes the state file, a second is an
  // error.
  OptionTable<BatchOptions> t(std::move(layout),
                              [](BatchOptions& o, const std::string& word, std::string& error) {
                                // A separate flag, because state_file alone cannot show whether
                                // the name was given or is the default.
                                if (o.state_file_given) {
                                  error = "only one state file may be given";
                                  return false;
                                }
                                o.state_file = word;
                                o.state_file_given = true;
                                return true;
                              });
  using B = BatchOptions;
  // Copied in array order, so that the index one_of finds is the objective's number.
  const std::vector<std::string> objectives(std::begin(kObjectiveNames), std::end(kObjectiveNames));
  std::vector<std::string> methods;
  // The same holds for the minimisers: the stored index is the position in kMinimisers, which
  // method_name reads back.
  for (const Minimiser& m : kMinimisers) methods.emplace_back(m.name);

  t.add({"--vary", "", "LIST", kOneFit,
         "parameters to vary: all (default) or numbers and ranges, e.g. 1,3-5"},
        set_text(&B::vary));
  t.add({"--evaluate", "", "", kOneFit, "evaluate the current parameters instead of fitting"},
        set_flag(&B::evaluate_only));
  t.add({"--max-iterations", "", "N", kOneFit, "iteration limit for this run"},
        whole_number(&B::max_iterations, 1, INT_MAX));
  t.add({"--tolerance", "", "T", kOneFit, "convergence tolerance for this run (> 0)"},
        [](B& o, const OptionInfo& info, const std::string& v, std::string& error) {
          double x;
          // Zero is refused along with negative numbers, and so is a number so small that strtod
          // rounds it to zero.
          if (!parse_double(v, x) || !(x > 0)) {
            error = info.name + " needs a number above 0: " + v;
            return false;
          }
          o.tolerance = x;
          return true;
        });
  t.add({"--objective", "", "NAME", kOneFit, "ssd, sad, chi-sqrt-y, chi-fixed-sd or chi-sd-column",
         objectives},
        one_of(&B::objective, "objective"));
  t.add({"--method", "", "NAME", kOneFit,
         "minimiser for this run: simplex, lm (Levenberg-Marquardt) or\n"
         "simplex+lm (the simplex, then LM from its best point); lm needs a\n"
         "least-squares objective (not sad), else the simplex runs",
         methods},
        one_of(&B::method, "method"));
  t.add({"--columns", "", "X,Y[,SIGMA]", kOneFit,
         "file columns (from 0, or header names) of x, y and the standard\n"
         "deviation (a number; selects chi-sd-column unless --objective is given)"},
        [](B& o, const OptionInfo& info, const std::string& v, std::string& error) {
          std::vector<std::string> words;
          size_t start = 0;
          // Splits at the commas and keeps empty pieces, so that the checks below can see them:
          // "0,,2" gives "0", "" and "2" and fails for its empty second word, while "0,1," gives
          // an empty third word, which parse_int refuses.
          for (;;) {
            size_t comma = v.find(',', start);
            words.push_back(v.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
          long sigma = 0;
          const bool shape =
              (words.size() == 2 || words.size() == 3) && !words[0].empty() && !words[1].empty();
          if (!shape || (words.size() == 3 && !parse_int(words[2], 0, INT_MAX, sigma))) {
            error = info.name + " needs X,Y or X,Y,SIGMA (SIGMA a column number): " + v;
            return false;
          }
          // The x and y columns stay text, since each may be a number or a header name; only sigma
          // has to be a number. With two words sigma_column is not touched, which keeps "no sigma
          // given" apart from column 0.
          o.x_column = words[0];
          o.y_column = words[1];
          if (words.size() == 3) o.sigma_column = static_cast<int>(sigma);
          return true;
        });
  t.add({"--json", "", "", kOneFit, "print the result as one JSON object instead of the lines"},
        set_flag(&B::json));
  // Adds an option that stores one file name and marks its value as a file. Options that need
  // another setter, such as --data with its growing list of names, build their OptionInfo by hand
  // and set the mark themselves.
  const auto file_option = [&](const char* name, const char* help,
                               std::string BatchOptions::*member, int group = kOneFit,
                               const char* value_name = "FILE") {
    OptionInfo info{name, "", value_name, group, help};
    info.file = true;
    t.add(std::move(info), set_text(member));
  };
  file_option("--results", "write the results table (x, y, fit) after the run", &B::results_file);
  file_option("--results-tsv", "write a full-precision table: x, y, fit, residual, used",
              &B::results_tsv_file);
  file_option("--gnuplot", "write a gnuplot script that plots the --results-tsv FILE table",
              &B::gnuplot_file);
  file_option("--params", "write the parameter file after the run", &B::params_file);
  file_option("--ardex", "write the plot script after the run", &B::ardex_file);
  t.add({"--save", "", "", kOneFit, "write the state back to STATE"}, set_flag(&B::save));
  file_option("--save-as",
              "write the state to FILE instead (only there)\n"
              "(FILE \"-\" writes any of these to standard output)",
              &B::save_as);

  {
    OptionInfo info{"--data", "", "FILE", kManyFiles,
                    "fit FILE with the state's workspace; may be given many times"};
    info.file = true;
    t.add(std::move(info), add_text(&B::data_files));
  }
  file_option("--data-list",
              "fit every file named in LIST, one name a line (\"-\": stdin;\n"
              "a pipe too, as <(ls *.dat) gives)",
              &B::data_list, kManyFiles, "LIST");
  t.add({"--null", "", "", kManyFiles,
         "the names of the --data-list end with a NUL byte instead of a\n"
         "line end (as find -print0 writes them)"},
        set_flag(&B::null_separated));
  t.add({"--chain", "", "", kManyFiles, "start each fit from the previous file's result"},
        set_flag(&B::chain));
  // 0 is a valid value here, with a meaning of its own, so the lower bound is 0 and not 1 as for
  // the other counts.
  t.add({"--jobs", "-j", "N", kManyFiles,
         "fit N files (or profile N parameters) at once in worker\n"
         "processes (0: one per processor)"},
        whole_number(&B::jobs, 0, 4096));
  file_option("--table", "write the table to FILE instead of standard output", &B::table_file,
              kManyFiles);
  // The group places the option in the help and does not limit its use: --stats, --scale-errors
  // and --jobs are not in the many_files_only list of parse_batch_options, so they are accepted
  // for a single fit too.
  t.add({"--stats", "", "", kManyFiles,
         "statistics after the fit: lines after the parameters (below),\n"
         "with many files E<i> and reduced-chi-square columns"},
        set_flag(&B::stats));
  t.add({"--scale-errors", "", "", kManyFiles,
         "scale the errors of the chi-square objectives by the reduced\n"
         "chi-square (sigmas known only up to a common factor)"},
        set_flag(&B::scale_errors));

  {
    OptionInfo info{"--profile", "", "LIST", kOneFit,
                    "profile-likelihood intervals after the fit: of every varied\n"
                    "parameter, or of LIST (numbers and ranges); in --jobs workers"};
    info.value_optional = true;
    t.add(std::move(info), [](B& o, const OptionInfo&, const std::string& v, std::string&) {
      // Assigning even an empty text gives the optional a value, so o.profile tells whether the
      // option was given and its text tells which parameters were asked for.
      o.profile = v;
      return true;
    });
  }
  t.add({"--profile-level",
         "",
         "P",
         kOneFit,
         "the profile intervals' confidence: 95 (default, a rise of 3.84)\n"
         "or 68 (a rise of 1)",
         {"68", "95"}},
        [](B& o, const OptionInfo& info, const std::string& v, std::string& error) {
          if (v != "68" && v != "95") {
            error = info.name + " is 68 or 95: " + v;
            return false;
          }
          o.profile_percent = v == "68" ? 68 : 95;
          return true;
        });
  file_option("--profile-curve",
              "write the profile of the first parameter profiled as a table:\n"
              "its value and the rise of the chi-square",
              &B::profile_curve_file);

  // The lower bound of 1 leaves 0 free to mean "not given", which parse_batch_options relies on.
  t.add({"--bootstrap", "", "N", kOneFit,
         "N refits to data resampled from the fit's residuals, from its best\n"
         "point: BS<i> (95% percentile interval) and BSE<i> (standard error)"},
        whole_number(&B::bootstrap, 1, 1000000));
  t.add({"--seed", "", "S", kOneFit,
         "the resampling's seed (default 1): the same S, the same result\n"
         "for any --jobs"},
        [](B& o, const OptionInfo& info, const std::string& v, std::string& error) {
          errno = 0;
          char* end = nullptr;
          const unsigned long long s = std::strtoull(v.c_str(), &end, 10);
          // strtoull accepts a minus sign and wraps the number round, so "-1" would become
          // 18446744073709551615; the first character is therefore tested separately. errno
          // catches numbers past the 64-bit limit, such as 18446744073709551616.
          if (v.empty() || v[0] == '-' || errno != 0 || *end != '\0') {
            error = info.name + " needs a whole number from 0 to 18446744073709551615: " + v;
            return false;
          }
          o.seed = static_cast<uint64_t>(s);
          return true;
        });
  t.add({"--bootstrap-cases", "", "", kOneFit,
         "resample the points (with their columns) instead of the residuals"},
        set_flag(&B::bootstrap_cases));

  t.add({"--check", "", "", kOther,
         "report what is wrong with STATE (misspelt keys, values out of\n"
         "range, regions, limits, data file and fit function); no fit"},
        set_flag(&B::check));
  t.add({"--list-plugins", "", "", kOther,
         "list the plug-ins of the program's plug-in folders (not\n"
         "those of the current directory: listing runs their code)"},
        set_flag(&B::list_plugins));
  {
    OptionInfo info{"--plugin-info", "", "NAME", kOther, "print the description of plug-in NAME"};
    info.listed_by = "--list-plugins";
    t.add(std::move(info), set_text(&B::plugin_info));
  }
  t.add({"--quiet", "-q", "", kOther, "no progress lines and no \"fit done\""},
        set_flag(&B::quiet));
  t.add({"--help", "-h", "", kOther, "show this help and exit"}, set_flag(&B::help));
  t.add({"--version", "", "", kOther, "show the version and exit"}, set_flag(&B::version));
  return t;
}

// A static inside the function is built at the first call, whichever file makes it. kBatchUsage
// below needs the table while the program's globals are still being set up, when a global table
// elsewhere might not be ready.
const OptionTable<BatchOptions>& batch_table() {
  static const OptionTable<BatchOptions> table = make_batch_table();
  return table;
}

const std::string& batch_usage() {
  static const std::string text = usage_text(batch_table().layout());
  return text;
}

}  // namespace

const OptionLayout& batch_option_layout() {
  return batch_table().layout();
}

// Points into the static string of batch_usage, which is never changed afterwards, so the pointer
// stays good while the program runs.
const char* const kBatchUsage = batch_usage().c_str();

// A number outside the table gives an empty text rather than a null pointer, so the result can be
// printed without a test; method_name does the same.
const char* objective_name(int kind) {
  return kind >= 0 && kind < kObjectiveCount ? kObjectiveNames[kind] : "";
}

const char* method_name(int method) {
  return method >= 0 && method < kFitMethodCount ? kMinimisers[method].name : "";
}

// The tests run in a fixed order and the first that fails sets the error, so a command line with
// several mistakes reports one at a time. On failure nothing of the half-filled options is
// returned.
std::optional<BatchOptions> parse_batch_options(const std::vector<std::string>& args,
                                                std::string& error) {
  BatchOptions o;
  if (!batch_table().parse(args, o, error)) return std::nullopt;
  if (o.scale_errors && !o.stats && !o.profile) {
    error = "--scale-errors needs --stats or --profile";
    return std::nullopt;
  }
  if (o.bootstrap == 0 && (o.seed || o.bootstrap_cases)) {
    error = std::string(o.seed ? "--seed" : "--bootstrap-cases") + " needs --bootstrap";
    return std::nullopt;
  }
  if (o.bootstrap > 0 && o.evaluate_only) {
    error = "--bootstrap needs a fit: it cannot go with --evaluate";
    return std::nullopt;
  }
  if (o.profile && o.evaluate_only) {
    error = "--profile needs a fit: it cannot go with --evaluate";
    return std::nullopt;
  }
  // 95 is the default level, so only a level of 68 or a curve file leads to this error. When both
  // are present the message names --profile-level.
  if (!o.profile && (o.profile_percent != 95 || !o.profile_curve_file.empty())) {
    error = std::string(o.profile_percent != 95 ? "--profile-level" : "--profile-curve") +
            " needs --profile";
    return std::nullopt;
  }
  if (o.stats && o.evaluate_only) {
    error = "--stats needs a fit: it cannot go with --evaluate";
    return std::nullopt;
  }
  // A run of many files writes its table and nothing else; the options of one
  // fit would be passed over, and those of the table mean nothing without it.
  const bool many = !o.data_files.empty() || !o.data_list.empty();
  // Each row pairs "was it given" with the name for the message, so a new option of a single fit
  // needs one more row here. The conditions are worked out once, when the array is built from the
  // parsed options.
  const std::pair<bool, const char*> one_fit_only[] = {
      {o.evaluate_only, "--evaluate"},
      {o.json, "--json"},
      {o.check, "--check"},
      {o.profile.has_value(), "--profile"},
      {o.bootstrap > 0, "--bootstrap"},
      {o.save, "--save"},
      {!o.save_as.empty(), "--save-as"},
      {!o.results_file.empty(), "--results"},
      {!o.results_tsv_file.empty(), "--results-tsv"},
      {!o.gnuplot_file.empty(), "--gnuplot"},
      {!o.params_file.empty(), "--params"},
      {!o.ardex_file.empty(), "--ardex"},
  };
  const std::pair<bool, const char*> many_files_only[] = {
      {!o.table_file.empty(), "--table"},
      {o.chain, "--chain"},
  };
  for (const auto& [given, name] : one_fit_only)
    if (given && many) {
      // The first matching row is the one named: --data with both --json and --save reports
      // --json.
      error = std::string(name) + " cannot go with --data or --data-list";
      return std::nullopt;
    }
  for (const auto& [given, name] : many_files_only)
    if (given && !many) {
      error = std::string(name) + " needs --data or --data-list";
      return std::nullopt;
    }
  if (o.null_separated && o.data_list.empty()) {
    error = "--null needs --data-list";
    return std::nullopt;
  }
  if (o.save && !o.save_as.empty()) {
    error = "--save cannot go with --save-as: --save-as FILE writes the state only there";
    return std::nullopt;
  }
  // Two outputs into one file: the second would overwrite the first.
  const std::pair<const std::string*, const char*> outputs[] = {
      {&o.results_file, "--results"},
      {&o.results_tsv_file, "--results-tsv"},
      {&o.gnuplot_file, "--gnuplot"},
      {&o.params_file, "--params"},
      {&o.ardex_file, "--ardex"},
      {&o.save_as, "--save-as"},
      {&o.profile_curve_file, "--profile-curve"},
  };
  // Compares each pair once, by starting b after a. --table is not in the list because it needs
  // --data or --data-list, with which every output listed here is refused, --profile-curve by way
  // of --profile.
  for (size_t a = 0; a < std::size(outputs); ++a) {
    const std::string& file = *outputs[a].first;
    if (file.empty() || file == "-") continue;
    for (size_t b = a + 1; b < std::size(outputs); ++b)
      if (same_file(file, *outputs[b].first)) {
        error = std::string(outputs[a].second) + " and " + outputs[b].second +
                " name the same file: " + file;
        return std::nullopt;
      }
  }
  // The JSON object is all that goes to standard output.
  for (const auto& [file, name] : outputs)
    if (o.json && *file == "-") {
      error = std::string("--json cannot go with ") + name +
              " -: the JSON object is all that goes to standard output";
      return std::nullopt;
    }
  // The script reads the table from its file.
  if (!o.gnuplot_file.empty() && (o.results_tsv_file.empty() || o.results_tsv_file == "-")) {
    // A table sent to "-" leaves no file for the script to read, so it counts the same as no
    // table.
    error = "--gnuplot needs --results-tsv FILE: the script plots that table";
    return std::nullopt;
  }
  return o;
}

// Gives the parameter numbers, counted from 1, in the order they are first named, with repeats
// dropped: "3-5,4,1" gives 3, 4, 5, 1. The word "all" works only alone; as an item of a list it is
// not a number and is refused. One bad item rejects the whole list.
std::optional<std::vector<int>> parse_vary_list(const std::string& text, int nparams,
                                                std::string& error) {
  std::vector<int> out;
  auto add = [&](int p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  if (text == "all") {
    for (int p = 1; p <= nparams; ++p) add(p);
    return out;
  }
  size_t start = 0;
  // The test is <= and not <, so that a trailing comma leads to one more pass: for "1," start
  // reaches 2, the length, and the empty item found there is refused. An empty text is refused in
  // the same way.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The search starts at the second character, so a leading minus stays part of the number: "-3"
    // is read as minus three and fails the range test, while "3-5" is split at its dash.
    size_t dash = item.find('-', 1);
    long lo, hi;
    // A single number becomes a range of one: the comma expression copies lo to hi once parse_int
    // has set lo. A range also has to rise, so "5-3" is refused, while "4-4" is the same as "4".
    bool ok = dash == std::string::npos
                  ? parse_int(item, 1, nparams, lo) && (hi = lo, true)
                  : parse_int(item.substr(0, dash), 1, nparams, lo) &&
                        parse_int(item.substr(dash + 1), 1, nparams, hi) && lo <= hi;
    if (!ok) {
      char range[32];
      std::snprintf(range, sizeof range, "1..%d", nparams);
      error = "bad --vary item \"" + item + "\": parameters are numbered " + range;
      return std::nullopt;
    }
    // Both ends are included, and both lie in 1..nparams by now, so the cast to int is exact.
    for (long p = lo; p <= hi; ++p) add(static_cast<int>(p));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace qvex
