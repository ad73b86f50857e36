/*
 * Turns the profile intervals of the last fit into lines of text. It first rules out fits that
 * cannot be profiled, then gathers the varied parameters and the chi-square rise into one setup,
 * which is shared by the profiling of each parameter. The notes are collected on the side and
 * follow after the interval lines.
 */
#include "session/profile_lines.h"

#include "fit/profile.h"
#include "fit/residuals.h"
#include "text/number_text.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

std::string parameter_name(int number, const std::vector<std::string>& labels) {
  std::string name = "P" + std::to_string(number);
  // The labels are indexed by parameter number, so a list that is too short, or empty, gives the
  // bare "P3".
  if (number < 0 || static_cast<size_t>(number) >= labels.size()) return name;
  const std::string& label = labels[static_cast<size_t>(number)];
  // Leading slashes and blanks and trailing blanks are dropped: "/ rate " for parameter 3 gives
  // "P3 rate".
  const size_t start = label.find_first_not_of("/ \t");
  if (start == std::string::npos) return name;
  const size_t end = label.find_last_not_of(" \t");
  return name + " " + label.substr(start, end - start + 1);
}

std::string end_text(ProfileEnd end, double bound) {
  switch (end) {
    case ProfileEnd::kFound:
      return format_double("%g", bound);
    case ProfileEnd::kLimit:
      return format_double("its limit %g", bound);
    case ProfileEnd::kNotFound:
      return "no bound";
    case ProfileEnd::kFailed:
      break;
  }
  return "(failed)";
}

}  // namespace

std::vector<std::string> profile_lines_readable(Workspace& ws, const FitStatistics& st,
                                                const std::vector<std::string>& labels) {
  const FitOptions& options = ws.settings.options;
  FitProvider* provider = ws.current_provider();
  if (!least_squares_objective(options.residual_type))
    return {"no profile for the absolute-difference objective"};
  if (provider == nullptr || ws.data == nullptr || !st.chi_square || st.parameters.empty())
    return {"no profile: the last fit has no chi-square (see Statistics...)"};
  // The number is checked before it is used as an index. The values are compared exactly, because
  // the chi-square in st belongs to that very point.
  for (const ParameterStatistics& p : st.parameters)
    if (p.number < 1 || p.number > ws.params.nparams || ws.params.value[p.number] != p.value)
      return {kMsgParametersChanged};
  const bool scaled = errors_scaled_for(options.residual_type, ws.settings.scale_errors);
  if (scaled && !st.reduced_chi_square) return {"no profile: no degrees of freedom left"};
  ProfileSetup setup;
  for (const ParameterStatistics& p : st.parameters) {
    setup.varied.push_back(p.number);
    // A parameter without a covariance error gets a scale of 0.
    setup.scale.push_back(p.error.value_or(0.0));
  }
  setup.chi_square = *st.chi_square;
  // When errors are scaled the rise grows with the reduced chi-square: 3.84 becomes about 7.68 for
  // a value of 2.
  setup.level = profile_level(0.95, scaled, st.reduced_chi_square.value_or(1.0));
  // Marks are cleared and the masks computed before any profiling, so the refits start from a
  // workspace with nothing marked and current masks.
  ws.params.marks.unmark_all();
  compute_masks(ws);

  std::vector<std::string> out;
  out.push_back(scaled
                    ? format_text("Profile intervals (95%%): where the chi-square, refitted over "
                                  "the others, rises by %g (3.84 times the reduced chi-square)",
                                  setup.level)
                    : format_text("Profile intervals (95%%): where the chi-square, refitted over "
                                  "the others, rises by %g",
                                  setup.level));
  std::vector<std::string> notes;
  // The same quantile gives the printed covariance range and goes to the notes, so both refer to
  // one interval.
  const double z = interval_quantile(0.95, 1, false);
  for (const ParameterStatistics& p : st.parameters) {
    const ProfileResult r = profile_parameter(ws, *provider, setup, p.number);
    std::string line = parameter_name(p.number, labels) + ": 95% profile interval " +
                       end_text(r.lower, r.lo) + " to " + end_text(r.upper, r.hi);
    if (p.error)
      line += format_text(" (covariance %g to %g)", p.value - z * *p.error, p.value + z * *p.error);
    out.push_back(line);
    for (std::string& n : profile_notes(r, p.error, z)) notes.push_back("Note: " + n);
  }
  out.insert(out.end(), notes.begin(), notes.end());
  return out;
}

}  // namespace qvex
