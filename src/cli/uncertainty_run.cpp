/*
 * Computes parameter uncertainties after a fit by profile likelihood or by bootstrap, and formats
 * the reports as text lines, JSON and a table of one profile curve. Both computations first refuse
 * a fit they cannot handle, then clear the marks and hand independent tasks to map_in_processes.
 * The results come back as text, matched to their tasks by index, and the report is assembled
 * here. A lost or unreadable text costs one parameter or one replicate, not the run. The
 * formatting functions only read a finished report.
 */
#include "cli/uncertainty_run.h"

#include <algorithm>
#include <cmath>

#include "cli/fit_report.h"
#include "cli/process_map.h"
#include "fit/residuals.h"
#include "text/number_text.h"

namespace qvex {
namespace {}  // namespace

bool profile_after_fit(Workspace& ws, const std::vector<int>& varied, const std::vector<int>& which,
                       const FitStatistics& st, double confidence, int jobs, ProfileReport& report,
                       std::string& error) {
  report = ProfileReport();
  report.confidence = confidence;
  FitProvider* provider = ws.current_provider();
  if (!least_squares_objective(ws.settings.options.residual_type)) {
    error = "no profile for the absolute-difference objective";
    return false;
  }
  // The chi-square is dereferenced below for the setup, so a fit without one has to end here.
  if (provider == nullptr || !st.chi_square) {
    error = "no profile: the fit has no chi-square (see the notes)";
    return false;
  }
  report.scaled = errors_scaled_for(ws.settings.options.residual_type, ws.settings.scale_errors);
  if (report.scaled && !st.reduced_chi_square) {
    error = "no profile: no degrees of freedom left to scale the level";
    return false;
  }
  // The fallback of 1.0 is reached only when the level is not scaled, because a scaled one without
  // a reduced chi-square has returned above.
  report.level = profile_level(confidence, report.scaled, st.reduced_chi_square.value_or(1.0));
  ProfileSetup setup;
  setup.varied = varied;
  setup.chi_square = *st.chi_square;
  setup.level = report.level;
  // setup.scale runs parallel to varied: one entry per varied parameter in the same order, 0 where
  // the statistics hold no error for it.
  for (int q : varied) {
    double e = 0.0;
    for (const ParameterStatistics& ps : st.parameters)
      if (ps.number == q && ps.error) e = *ps.error;
    setup.scale.push_back(e);
  }
  ws.params.marks.unmark_all();
  // each side of each parameter is a task of its own: the workers share the
  // work more evenly than with one parameter each
  const std::vector<std::optional<std::string>> texts = map_in_processes(
      static_cast<int>(2 * which.size()), jobs,
      [&](int t) {
        // Tasks 2i and 2i + 1 are the lower and upper side of which[i]. Task 5, for example, is
        // the upper side (+1) of which[2]. The loop below relies on this numbering when it pairs
        // the texts.
        ProfileSetup half = setup;
        half.side = t % 2 == 0 ? -1 : 1;
        return profile_to_text(profile_parameter(ws, *provider, half, which[t / 2]));
      },
      error);
  const double z = interval_quantile(confidence, 1, false);
  for (size_t i = 0; i < which.size(); ++i) {
    ProfileResult r, lower, upper;
    const auto& lo_text = texts[2 * i];
    const auto& hi_text = texts[2 * i + 1];
    // Both sides must have arrived and parsed; one good side alone is not used.
    const bool read = lo_text && hi_text && profile_from_text(*lo_text, lower) &&
                      profile_from_text(*hi_text, upper);
    if (read) r = merge_profile_sides(lower, upper);
    // A parameter whose profile was lost keeps its place in the results, with its best value, an
    // unbounded interval and both ends marked failed, so results stays in the order of which.
    if (!read) {
      r = ProfileResult();
      r.number = which[i];
      r.best = ws.params.value[which[i]];
      r.lo = -INFINITY;
      r.hi = INFINITY;
      r.lower = r.upper = ProfileEnd::kFailed;
    }
    // ps stays null when the statistics do not list the parameter, and profile_notes then gets no
    // error to work with.
    const ParameterStatistics* ps = nullptr;
    for (const ParameterStatistics& p : st.parameters)
      if (p.number == r.number) ps = &p;
    for (std::string& n : profile_notes(r, ps != nullptr ? ps->error : std::nullopt, z))
      report.notes.push_back(std::move(n));
    report.results.push_back(std::move(r));
  }
  // Trouble reported by the workers ends up as a note, and error is emptied so that a true return
  // never carries an error text.
  if (!error.empty()) report.notes.push_back("profile: " + error);
  error.clear();
  return true;
}

bool bootstrap_after_fit(Workspace& ws, const BootstrapSetup& setup, int replicates, int jobs,
                         BootstrapReport& report, std::string& error) {
  report = BootstrapReport();
  report.setup = setup;
  FitProvider* provider = ws.current_provider();
  if (!least_squares_objective(ws.settings.options.residual_type)) {
    error = "no bootstrap for the absolute-difference objective";
    return false;
  }
  if (ws.settings.options.y_axis_log != 0) {
    error = "no bootstrap on a logarithmic y axis";
    return false;
  }
  if (provider == nullptr || ws.data == nullptr) {
    error = "no bootstrap: nothing was fitted";
    return false;
  }
  ws.params.marks.unmark_all();
  std::string why;
  // Worker trouble goes into why rather than error, since it becomes a note and does not make the
  // call fail. The task number is the replicate index, which together with the seed fixes the data
  // drawn; the number of jobs therefore does not change a replicate.
  const std::vector<std::optional<std::string>> texts = map_in_processes(
      replicates, jobs,
      [&](int i) { return replicate_to_text(bootstrap_replicate(ws, *provider, setup, i)); }, why);
  std::vector<std::optional<std::vector<double>>> values;
  for (const auto& t : texts) {
    bool valid = false;
    // A missing text, an unreadable one and a refit reported as failed all become nullopt, so
    // valid needs no look here. With 3 texts missing and 2 refits failed out of 200, the summary
    // counts 5 failed.
    values.push_back(t ? replicate_from_text(*t, setup.varied.size(), valid) : std::nullopt);
  }
  report.summary = summarise_bootstrap(setup.varied, values, 0.95);
  // Sorting has to wait until the summary exists, because the replicate values are matched to
  // setup.varied by position, in marking order.
  std::sort(
      report.summary.parameters.begin(), report.summary.parameters.end(),
      [](const BootstrapParameter& a, const BootstrapParameter& b) { return a.number < b.number; });
  if (report.summary.failed > 0)
    report.notes.push_back(format_text("bootstrap: %d of %d refits failed and are left out",
                                       static_cast<int>(report.summary.failed), replicates));
  if (!why.empty()) report.notes.push_back("bootstrap: " + why);
  return true;
}

std::string bootstrap_lines(const BootstrapReport& report) {
  std::string out;
  for (const BootstrapParameter& p : report.summary.parameters) {
    // Parameter 3 with interval 0.5 to 1.25 and error 0.25 gives the lines "BS3 0.5 1.25" and
    // "BSE3 0.25". Seventeen significant digits are enough to read the same double back.
    const std::string i = format_text("%d", p.number);
    out +=
        "BS" + i + " " + format_double("%.17g", p.lo) + " " + format_double("%.17g", p.hi) + "\n";
    out += "BSE" + i + " " + format_double("%.17g", p.error) + "\n";
  }
  return out;
}

std::string bootstrap_json(const BootstrapReport& report) {
  std::string j =
      "{\"replicates\": " + format_text("%d", static_cast<int>(report.summary.replicates));
  j += ", \"failed\": " + format_text("%d", static_cast<int>(report.summary.failed));
  j += ", \"seed\": " + format_text("%llu", static_cast<unsigned long long>(report.setup.seed));
  j += std::string(", \"cases\": ") + (report.setup.cases ? "true" : "false");
  j += ", \"parameters\": [";
  for (size_t k = 0; k < report.summary.parameters.size(); ++k) {
    const BootstrapParameter& p = report.summary.parameters[k];
    if (k > 0) j += ", ";
    j += "{\"number\": " + format_text("%d", p.number) + ", \"error\": " + json_number(p.error) +
         ", \"interval\": [" + json_number(p.lo) + ", " + json_number(p.hi) + "]}";
  }
  j += "], \"notes\": [";
  for (size_t i = 0; i < report.notes.size(); ++i)
    j += (i > 0 ? ", " : "") + json_string(report.notes[i]);
  return j + "]}";
}

std::string profile_lines(const ProfileReport& report) {
  std::string out;
  for (const ProfileResult& r : report.results)
    out += "PL" + format_text("%d", r.number) + " " + format_double("%.17g", r.lo) + " " +
           format_double("%.17g", r.hi) + "\n";
  return out;
}

std::string profile_json(const ProfileReport& report) {
  // The words carry their own JSON quotes. kFailed leaves the switch and shares the final return
  // with a value outside the enumeration; kNotFound is written as "open".
  auto end_word = [](ProfileEnd e) {
    switch (e) {
      case ProfileEnd::kFound:
        return "\"found\"";
      case ProfileEnd::kLimit:
        return "\"limit\"";
      case ProfileEnd::kNotFound:
        return "\"open\"";
      case ProfileEnd::kFailed:
        break;
    }
    return "\"failed\"";
  };
  std::string j = "{\"confidence\": " + json_number(report.confidence);
  j += ", \"level\": " + json_number(report.level);
  j += std::string(", \"scaled\": ") + (report.scaled ? "true" : "false");
  j += ", \"parameters\": [";
  for (size_t i = 0; i < report.results.size(); ++i) {
    const ProfileResult& r = report.results[i];
    if (i > 0) j += ", ";
    j += "{\"number\": " + format_text("%d", r.number) + ", \"interval\": [" + json_number(r.lo) +
         ", " + json_number(r.hi) + "], \"lower\": " + end_word(r.lower) +
         ", \"upper\": " + end_word(r.upper) + "}";
  }
  j += "], \"notes\": [";
  for (size_t i = 0; i < report.notes.size(); ++i)
    j += (i > 0 ? ", " : "") + json_string(report.notes[i]);
  return j + "]}";
}

// A result for parameter 2 with the single point (1.5, 0.25) gives the header "P2", tab, "rise",
// then the row 1.5, tab, 0.25. An empty curve gives the header alone.
std::string profile_curve_tsv(const ProfileResult& result) {
  std::string t = "P" + format_text("%d", result.number) + "\trise\n";
  for (const ProfilePoint& p : result.curve)
    t += format_double("%.17g", p.value) + "\t" + format_double("%.17g", p.rise) + "\n";
  return t;
}

}  // namespace qvex
