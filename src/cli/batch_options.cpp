/*
 * Turns the words of the command line into a BatchOptions, and the text of --vary into parameter
 * numbers. parse_batch_options walks the words once, takes values through two small lambdas, and
 * checks afterwards which options may go together. The first problem found ends the parse with
 * nullopt and a one-line text in `error`. parse_vary_list is separate because it needs the
 * parameter count, which is known only once the state file has been read. The two name tables
 * serve both directions: the parser stores a name's position, and objective_name and method_name
 * turn a position back into the name.
 */
#include "cli/batch_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "workspace/workspace.h"

namespace qvex {
namespace {

// The position is the value stored in BatchOptions::objective, so "chi-sqrt-y" is 2. Reordering
// the names changes what an option selects, and a name too few would leave a null pointer that the
// lookup then compares with.
constexpr const char* kObjectiveNames[kObjectiveCount] = {"ssd", "sad", "chi-sqrt-y",
                                                           "chi-fixed-sd", "chi-sd-column"};
// ORDER FitMethod
constexpr const char* kMethodNames[kFitMethodCount] = {"simplex", "lm", "simplex+lm"};

// Accepts the text only if strtol used all of it and the value lies in lo..hi; `out` is left alone
// on failure. Empty text is refused first, since strtol would return 0 with `end` at the
// terminator and look like a success. errno is cleared because strtol sets it on overflow but does
// not reset it. "12x" fails as `end` stops at the x.
bool parse_int(const std::string& text, long lo, long hi, long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Overflow shows as an infinity, so isfinite refuses "1e999" along with "inf" and "nan". Underflow
// is let through: "1e-400" comes back as 0, and a caller that needs a positive number has to test
// for it, as --tolerance does.
bool parse_double(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Decides whether the word after an option can be its value. "-q", "--json" and "--" count as
// options; "-", "-5" and "-.5" do not. The cast is needed because isdigit is undefined for a
// negative char, which a non-ASCII byte can be.
bool looks_like_option(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char c = word[1];
  return !(std::isdigit(static_cast<unsigned char>(c)) || c == '.');
}

}  // namespace

// The extern declaration in the header gives this const pointer external linkage, so the header
// has to stay included here. The option names are repeated by hand in parse_batch_options; a
// change to one needs the same change to the other.
const char* const kBatchUsage =
    "Usage: qvex-fit [OPTIONS] [STATE]\n"
    "Fit (or evaluate) the workspace of the state file STATE (default qvex.ini).\n"
    "Options take their value as \"--name value\" or \"--name=value\"; \"--\" ends the options.\n"
    "\n"
    "  --vary LIST           parameters to vary: all (default) or numbers and ranges, e.g. 1,3-5\n"
    "  --evaluate            evaluate the current parameters instead of fitting\n"
    "  --max-iterations N    iteration limit for this run\n"
    "  --tolerance T         convergence tolerance for this run (> 0)\n"
    "  --objective NAME      ssd, sad, chi-sqrt-y, chi-fixed-sd or chi-sd-column\n"
    "  --method NAME         minimiser for this run: simplex, lm (Levenberg-Marquardt) or\n"
    "                        simplex+lm (the simplex, then LM from its best point); lm needs a\n"
    "                        least-squares objective (not sad), else the simplex runs\n"
    "  --json                print the result as one JSON object instead of the lines\n"
    "  --results FILE        write the results table (x, y, fit) after the run\n"
    "  --results-tsv FILE    write a full-precision table: x, y, fit, residual, used\n"
    "  --gnuplot FILE        write a gnuplot script that plots the --results-tsv FILE table\n"
    "  --params FILE         write the parameter file after the run\n"
    "  --ardex FILE          write the plot script after the run\n"
    "  --save                write the state back to STATE\n"
    "  --save-as FILE        write the state to FILE instead (only there)\n"
    "                        (FILE \"-\" writes any of these to standard output)\n"
    "\n"
    "Many data files (one table, a row per file; see below):\n"
    "  --data FILE           fit FILE with the state's workspace; may be given many times\n"
    "  --data-list LIST      fit every file named in LIST, one name a line (\"-\": stdin)\n"
    "  --chain               start each fit from the previous file's result\n"
    "  -j, --jobs N          fit N files at once in worker processes (0: one per processor)\n"
    "  --table FILE          write the table to FILE instead of standard output\n"
    "  --stats               statistics after the fit: lines after the parameters (below),\n"
    "                        with many files E<i> and reduced-chi-square columns\n"
    "\n"
    "  --check               report what is wrong with STATE (misspelt keys, values out of\n"
    "                        range, regions, limits, data file and fit function); no fit\n"
    "  --list-plugins        list the plug-ins of the program's plug-in folders (not\n"
    "                        those of the current directory: listing runs their code)\n"
    "  --plugin-info NAME    print the description of plug-in NAME\n"
    "  -q, --quiet           no progress lines and no \"fit done\"\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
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
    "line \"note: TEXT\" on stderr says why.\n"
    "With --json: {\"status\": converged, iteration-limit, aborted or evaluated,\n"
    "\"iterations\": N, \"error\": E, \"objective\": NAME, \"method\": NAME,\n"
    "\"parameters\": [{\"number\": i, \"value\": V, \"label\": TEXT or null, \"varied\": BOOL}],\n"
    "and with --stats \"statistics\": {\"points\", \"dof\", \"chi_square\",\n"
    "\"reduced_chi_square\", \"r_squared\", \"parameters\": [{\"number\", \"value\", \"error\",\n"
    "\"interval\": [LO, HI]}], \"correlations\": [{\"i\", \"j\", \"r\"}], \"notes\": [TEXT]}};\n"
    "a figure that is left out is null.\n"
    "With --data or --data-list it prints a tab-separated table instead: a header\n"
    "\"file status iterations error P1 ... Pn\" and a row per file, in the order given;\n"
    "a file that fails has the status \"failed: \" and its message, and the run goes on;\n"
    "--evaluate, --json, --check, --save, --save-as and the report files do not go\n"
    "with them.\n"
    "Exit status: 0 done, 1 a failure was reported (any file failed), 2 bad usage.\n";

// A kind outside the table gives "" and not null, so the result can be put straight into a
// std::string.
const char* objective_name(int kind) {
  return kind >= 0 && kind < kObjectiveCount ? kObjectiveNames[kind] : "";
}

// Same rule as objective_name: a value outside the table gives "".
const char* method_name(int method) {
  return method >= 0 && method < kFitMethodCount ? kMethodNames[method] : "";
}

// A repeated option overwrites its earlier value, except --data, which adds to a list. Rules
// between options wait until the loop is over, so the order of the words does not matter to them.
// --help and --version are only recorded, and the rest of the line is still checked.
std::optional<BatchOptions> parse_batch_options(const std::vector<std::string>& args,
                                                std::string& error) {
  BatchOptions o;
  bool have_state = false;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, because splitting off an attached value shortens it to the bare option name that the
    // comparisons below expect.
    std::string a = args[i];
    // "--name=value" is "--name value"; a value given so may start with "-".
    std::optional<std::string> attached;
    if (!options_ended && a.rfind("--", 0) == 0) {
      // Only the first "=" splits, so "--save-as=a=b" is the option --save-as with the value
      // "a=b".
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        attached = a.substr(eq + 1);
        a.resize(eq);
      }
    } else if (!options_ended && a.size() > 2 && a.rfind("-j", 0) == 0) {
      // "-j4" is "-j 4"
      attached = a.substr(2);
      // A plain "-j" fails the size test above and takes the next word instead. Whatever follows
      // the letter is the value as it stands, so "-j=4" yields "=4", which parse_int refuses.
      a.resize(2);
    }
    // Fetches the value of option `a`, from the attached text if there is one, else from the next
    // word. On failure `error` is already set, so a branch only has to return nullopt.
    auto value = [&](std::string& out) {
      if (attached) {
        out = *attached;
        if (!out.empty()) return true;
        error = a + " needs a value";
        return false;
      }
      // The next word is taken unless it is itself an option ("-" alone is a
      // file name: standard output; "-1" or "-.5" is a number).
      if (i + 1 >= args.size() || looks_like_option(args[i + 1])) {
        error = a + " needs a value";
        return false;
      }
      // Moving `i` on consumes the word; otherwise the loop would meet it again and take it for a
      // state file.
      out = args[++i];
      return true;
    };
    // Guards the options that are plain switches: "--save=yes" is refused rather than read as
    // --save with the rest dropped.
    auto flag = [&]() {
      if (!attached) return true;
      error = a + " takes no value";
      return false;
    };
    std::string v;
    // Tested before the option names, so after "--" a word such as "--json" is a state file name.
    // have_state is needed because state_file starts out as "qvex.ini" and cannot show by itself
    // whether a name was given.
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      if (have_state) {
        error = "only one state file may be given";
        return std::nullopt;
      }
      o.state_file = a;
      have_state = true;
    } else if (a == "--") {
      // Only the first "--" comes here; a second one is caught by the branch above and taken as
      // the state file.
      options_ended = true;
    } else if (a == "--help" || a == "-h") {
      if (!flag()) return std::nullopt;
      o.help = true;
    } else if (a == "--version") {
      if (!flag()) return std::nullopt;
      o.version = true;
    } else if (a == "--evaluate") {
      if (!flag()) return std::nullopt;
      o.evaluate_only = true;
    } else if (a == "--save") {
      if (!flag()) return std::nullopt;
      o.save = true;
    } else if (a == "--quiet" || a == "-q") {
      if (!flag()) return std::nullopt;
      o.quiet = true;
    } else if (a == "--data") {
      if (!value(v)) return std::nullopt;
      // Appended in command-line order, which is the order promised for the rows of the table.
      o.data_files.push_back(v);
    } else if (a == "--data-list") {
      if (!value(o.data_list)) return std::nullopt;
    } else if (a == "--chain") {
      if (!flag()) return std::nullopt;
      o.chain = true;
    } else if (a == "--jobs" || a == "-j") {
      long n;
      if (!value(v)) return std::nullopt;
      if (!parse_int(v, 0, 4096, n)) {
        error = "--jobs needs a whole number from 0 to 4096: " + v;
        return std::nullopt;
      }
      o.jobs = static_cast<int>(n);
    } else if (a == "--table") {
      if (!value(o.table_file)) return std::nullopt;
    } else if (a == "--stats") {
      if (!flag()) return std::nullopt;
      o.stats = true;
    } else if (a == "--check") {
      if (!flag()) return std::nullopt;
      o.check = true;
    } else if (a == "--list-plugins") {
      if (!flag()) return std::nullopt;
      o.list_plugins = true;
    } else if (a == "--plugin-info") {
      if (!value(o.plugin_info)) return std::nullopt;
    } else if (a == "--vary") {
      if (!value(o.vary)) return std::nullopt;
    } else if (a == "--max-iterations") {
      long n;
      if (!value(v)) return std::nullopt;
      // The upper limit is what makes the cast to int below lossless where long is wider than int.
      if (!parse_int(v, 1, INT_MAX, n)) {
        error = "--max-iterations needs a whole number from 1 to 2147483647: " + v;
        return std::nullopt;
      }
      o.max_iterations = static_cast<int>(n);
    } else if (a == "--tolerance") {
      double t;
      if (!value(v)) return std::nullopt;
      // The test against 0 also catches a value too small for a double: "1e-400" parses as 0 and
      // is refused here.
      if (!parse_double(v, t) || !(t > 0)) {
        error = "--tolerance needs a number above 0: " + v;
        return std::nullopt;
      }
      o.tolerance = t;
    } else if (a == "--objective") {
      if (!value(v)) return std::nullopt;
      // Comparing a std::string with the pointer compares the text. The match is exact, including
      // case, and abbreviations are not accepted.
      auto it = std::find_if(std::begin(kObjectiveNames), std::end(kObjectiveNames),
                             [&](const char* n) { return v == n; });
      if (it == std::end(kObjectiveNames)) {
        error = "unknown objective " + v +
                " (one of ssd, sad, chi-sqrt-y, chi-fixed-sd, chi-sd-column)";
        return std::nullopt;
      }
      // The distance from the start of the table is the ObjectiveKind: "ssd" gives 0 and
      // "chi-sd-column" gives 4.
      o.objective = static_cast<int>(it - std::begin(kObjectiveNames));
    } else if (a == "--method") {
      if (!value(v)) return std::nullopt;
      auto it = std::find_if(std::begin(kMethodNames), std::end(kMethodNames),
                             [&](const char* n) { return v == n; });
      if (it == std::end(kMethodNames)) {
        error = "unknown method " + v + " (one of simplex, lm, simplex+lm)";
        return std::nullopt;
      }
      // Stored the same way as the objective: "simplex" is 0, "lm" 1 and "simplex+lm" 2.
      o.method = static_cast<int>(it - std::begin(kMethodNames));
    } else if (a == "--json") {
      if (!flag()) return std::nullopt;
      o.json = true;
    } else if (a == "--results") {
      if (!value(o.results_file)) return std::nullopt;
    } else if (a == "--results-tsv") {
      if (!value(o.results_tsv_file)) return std::nullopt;
    } else if (a == "--gnuplot") {
      if (!value(o.gnuplot_file)) return std::nullopt;
    } else if (a == "--params") {
      if (!value(o.params_file)) return std::nullopt;
    } else if (a == "--ardex") {
      if (!value(o.ardex_file)) return std::nullopt;
    } else if (a == "--save-as") {
      if (!value(o.save_as)) return std::nullopt;
    } else {
      // An attached value has been cut off by now, so "--foo=3" is reported as "--foo".
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  // This pair is tested on its own because it clashes in a run of one file as well as of many.
  if (o.stats && o.evaluate_only) {
    error = "--stats needs a fit: it cannot go with --evaluate";
    return std::nullopt;
  }
  // A run of many files writes its table and nothing else; the options of one
  // fit would be passed over, and those of the table mean nothing without it.
  const bool many = !o.data_files.empty() || !o.data_list.empty();
  // Each entry pairs "was it given" with the name for the message. A new option that makes sense
  // for a single fit only belongs in this list; without an entry it would be accepted with --data
  // and have no effect.
  const std::pair<bool, const char*> one_fit_only[] = {
      {o.evaluate_only, "--evaluate"},
      {o.json, "--json"},
      {o.check, "--check"},
      {o.save, "--save"},
      {!o.save_as.empty(), "--save-as"},
      {!o.results_file.empty(), "--results"},
      {!o.results_tsv_file.empty(), "--results-tsv"},
      {!o.gnuplot_file.empty(), "--gnuplot"},
      {!o.params_file.empty(), "--params"},
      {!o.ardex_file.empty(), "--ardex"},
  };
  // The reverse list: options that act on the table or on the passage from one file to the next,
  // and so need at least one of the --data options.
  const std::pair<bool, const char*> many_files_only[] = {
      {!o.table_file.empty(), "--table"},
      {o.chain, "--chain"},
  };
  // The first clash in table order is the one reported, whatever the order of the words: "--save
  // --json --data a.txt" complains about --json.
  for (const auto& [given, name] : one_fit_only)
    if (given && many) {
      error = std::string(name) + " cannot go with --data or --data-list";
      return std::nullopt;
    }
  for (const auto& [given, name] : many_files_only)
    if (given && !many) {
      error = std::string(name) + " needs --data or --data-list";
      return std::nullopt;
    }
  // The script reads the table from its file.
  if (!o.gnuplot_file.empty() && (o.results_tsv_file.empty() || o.results_tsv_file == "-")) {
    // A table sent to standard output leaves no file to plot, so "-" is refused like a missing
    // name. run_batch relies on this when it works out the table's path for the script.
    error = "--gnuplot needs --results-tsv FILE: the script plots that table";
    return std::nullopt;
  }
  return o;
}

// Splits the text at commas and reads each item as a number or as a range lo-hi. With five
// parameters "3,1-4" gives 3, 1, 2, 4. One bad item rejects the whole list.
std::optional<std::vector<int>> parse_vary_list(const std::string& text, int nparams,
                                                std::string& error) {
  std::vector<int> out;
  // Drops a number that is already present, so the first mention fixes its place. Callers can
  // therefore mark each entry without meeting a parameter twice.
  auto add = [&](int p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  // "all" counts only as the whole text; in "1,all" it is an item like the others and fails as a
  // number. With no parameters the result is an empty list, not an error.
  if (text == "all") {
    for (int p = 1; p <= nparams; ++p) add(p);
    return out;
  }
  size_t start = 0;
  // The "<=" lets a trailing comma produce one last, empty item: for "1," the second round starts
  // at 2, the length of the text, and parse_int refuses the empty item. An empty text is refused
  // in the same way.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start);
    // The search starts at the second character, so a leading minus stays with its number: "-2" is
    // read as one number and refused for being below 1, not split into an empty start and 2.
    size_t dash = item.find('-', 1);
    long lo, hi;
    // A single number becomes a range of one; the comma expression copies lo to hi and yields
    // true. In a range both ends must be valid and in order, so "3-", "1--3" and "5-3" all fail.
    bool ok = dash == std::string::npos
                  ? parse_int(item, 1, nparams, lo) && (hi = lo, true)
                  : parse_int(item.substr(0, dash), 1, nparams, lo) &&
                        parse_int(item.substr(dash + 1), 1, nparams, hi) && lo <= hi;
    if (!ok) {
      char range[32];
      // The longest text, "1..2147483647", is 13 characters and fits.
      std::snprintf(range, sizeof range, "1..%d", nparams);
      error = "bad --vary item \"" + item + "\": parameters are numbered " + range;
      return std::nullopt;
    }
    // Both ends lie within 1..nparams, so the cast back to int loses nothing.
    for (long p = lo; p <= hi; ++p) add(static_cast<int>(p));
    // The last item has no comma after it, and this is the only way the loop ends without an
    // error.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace qvex
