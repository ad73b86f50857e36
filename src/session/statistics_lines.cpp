/*
 * Turns the statistics of a fit into lines of plain text, and an objective's number into a
 * caption. The lines come in a fixed order, from the point counts down to the notes, and a
 * statistic that holds no value drops out instead of printing a placeholder. Nothing is kept
 * between calls.
 */
#include "session/statistics_lines.h"

#include "text/number_text.h"

namespace qvex {
namespace {

// "P3" and, after a blank, the label without the slashes and blanks that start it.
std::string parameter_name(int number, const std::vector<std::string>& labels) {
  std::string name = "P" + std::to_string(number);
  // Labels are indexed by the parameter number itself, so a list too short for it gives the bare
  // "P7".
  if (number < 0 || static_cast<size_t>(number) >= labels.size()) return name;
  const std::string& label = labels[static_cast<size_t>(number)];
  const size_t start = label.find_first_not_of("/ \t");
  if (start == std::string::npos) return name;
  const size_t end = label.find_last_not_of(" \t");
  // For number 3 and "// width ", start is 3 and end is 7, which gives "P3 width".
  return name + " " + label.substr(start, end - start + 1);
}

}  // namespace

std::string objective_caption(int residual_type, bool y_log) {
  static constexpr const char* kNames[] = {
      "Sum Square Diff", "Sum Abs Diff", "ChiSquare, Std. Dev. = Sqrt(daty)",
      "ChiSquare, Std. Deviation fixed", "ChiSquare, Std. Dev. column"};
  // The bound must match the entries of kNames, whose order is the numbering of residual_type; 7
  // gives "objective 7".
  const bool known = residual_type >= 0 && residual_type < 5;
  std::string caption =
      known ? kNames[residual_type] : "objective " + std::to_string(residual_type);
  if (y_log) caption += " on log10 y";
  return caption;
}

std::vector<std::string> statistics_lines_readable(const FitStatistics& st,
                                                   const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  out.push_back(format_text("Points used: %d   Degrees of freedom: %d", static_cast<int>(st.points),
                            static_cast<int>(st.dof)));
  if (st.chi_square) out.push_back(format_double("Chi-square: %g", *st.chi_square));
  if (st.reduced_chi_square)
    out.push_back(format_double("Reduced chi-square: %g", *st.reduced_chi_square));
  if (st.r_squared) out.push_back(format_double("R-squared: %.10g", *st.r_squared));
  if (st.aic && st.bic) out.push_back(format_text("AIC: %g   BIC: %g", *st.aic, *st.bic));
  // The outer test asks whether the flag is present, the inner one what it says.
  if (st.errors_scaled)
    out.push_back(*st.errors_scaled
                      ? "Errors scaled by the reduced chi-square (the sigmas are relative)"
                      : "Errors absolute (from the standard deviations as given)");
  for (const ParameterStatistics& p : st.parameters) {
    const std::string name = parameter_name(p.number, labels);
    if (p.error && p.interval)
      out.push_back(format_text("%s = %g +/- %g   (95%% interval %g to %g)", name.c_str(), p.value,
                                *p.error, p.interval->first, p.interval->second));
    else
      out.push_back(format_text("%s = %g", name.c_str(), p.value));
  }
  // Starting b after a lists a pair once and skips the diagonal: three parameters give (0,1),
  // (0,2), (1,2). The matrix goes by position in st.parameters, while the text shows the parameter
  // numbers.
  for (size_t a = 0; a < st.parameters.size(); ++a)
    for (size_t b = a + 1; b < st.parameters.size(); ++b) {
      if (!st.correlation[a][b]) continue;
      out.push_back(format_text("Correlation of P%d and P%d: %.6g", st.parameters[a].number,
                                st.parameters[b].number, *st.correlation[a][b]));
    }
  for (const std::string& n : st.notes) out.push_back("Note: " + n);
  return out;
}

}  // namespace qvex
