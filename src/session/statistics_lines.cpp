/*
 * Turns a FitStatistics into text, formatting each line in a fixed buffer and appending a copy to
 * one vector. Optional figures are tested before they are dereferenced, so an absent one yields no
 * line or a shorter one.
 */
#include "session/statistics_lines.h"

#include <cstdio>

namespace qvex {
namespace {

std::string line(const char* fmt, double a) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

}  // namespace

std::vector<std::string> statistics_lines_readable(const FitStatistics& st) {
  std::vector<std::string> out;
  char buf[256];
  std::snprintf(buf, sizeof buf, "Points used: %d   Degrees of freedom: %d",
                static_cast<int>(st.points), static_cast<int>(st.dof));
  out.emplace_back(buf);
  if (st.chi_square) out.push_back(line("Chi-square: %g", *st.chi_square));
  if (st.reduced_chi_square) out.push_back(line("Reduced chi-square: %g", *st.reduced_chi_square));
  if (st.r_squared) out.push_back(line("R-squared: %.10g", *st.r_squared));
  for (const ParameterStatistics& p : st.parameters) {
    // The long form dereferences both, so with either one empty the line shrinks to the value
    // alone, such as "P3 = 1.5".
    if (p.error && p.interval) {
      std::snprintf(buf, sizeof buf, "P%d = %g +/- %g   (95%% interval %g to %g)", p.number,
                    p.value, *p.error, p.interval->first, p.interval->second);
    } else {
      std::snprintf(buf, sizeof buf, "P%d = %g", p.number, p.value);
    }
    out.emplace_back(buf);
  }
  // Starting b past a gives each pair once: three parameters give (0,1), (0,2), (1,2). correlation
  // is indexed by position in parameters, not by the P number.
  for (size_t a = 0; a < st.parameters.size(); ++a)
    for (size_t b = a + 1; b < st.parameters.size(); ++b) {
      if (!st.correlation[a][b]) continue;
      std::snprintf(buf, sizeof buf, "Correlation of P%d and P%d: %.4f", st.parameters[a].number,
                    st.parameters[b].number, *st.correlation[a][b]);
      out.emplace_back(buf);
    }
  for (const std::string& n : st.notes) out.push_back("Note: " + n);
  return out;
}

}  // namespace qvex
