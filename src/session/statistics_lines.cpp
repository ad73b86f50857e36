#include "session/statistics_lines.h"

#include "text/number_text.h"

namespace qvex {

std::vector<std::string> statistics_lines_readable(const FitStatistics& st) {
  std::vector<std::string> out;
  out.push_back(format_text("Points used: %d   Degrees of freedom: %d", static_cast<int>(st.points),
                            static_cast<int>(st.dof)));
  if (st.chi_square) out.push_back(format_double("Chi-square: %g", *st.chi_square));
  if (st.reduced_chi_square)
    out.push_back(format_double("Reduced chi-square: %g", *st.reduced_chi_square));
  if (st.r_squared) out.push_back(format_double("R-squared: %.10g", *st.r_squared));
  if (st.aic && st.bic)
    out.push_back(format_text("AIC: %g   BIC: %g", *st.aic, *st.bic));
  if (st.errors_scaled)
    out.push_back(*st.errors_scaled
                      ? "Errors scaled by the reduced chi-square (the sigmas are relative)"
                      : "Errors absolute (from the standard deviations as given)");
  for (const ParameterStatistics& p : st.parameters) {
    if (p.error && p.interval)
      out.push_back(format_text("P%d = %g +/- %g   (95%% interval %g to %g)", p.number, p.value,
                                *p.error, p.interval->first, p.interval->second));
    else
      out.push_back(format_text("P%d = %g", p.number, p.value));
  }
  for (size_t a = 0; a < st.parameters.size(); ++a)
    for (size_t b = a + 1; b < st.parameters.size(); ++b) {
      if (!st.correlation[a][b]) continue;
      out.push_back(format_text("Correlation of P%d and P%d: %.4f", st.parameters[a].number,
                                st.parameters[b].number, *st.correlation[a][b]));
    }
  for (const std::string& n : st.notes) out.push_back("Note: " + n);
  return out;
}

}  // namespace qvex
