// The readable statistics lines of "Statistics...", and the session keeping the last fit's.
#include "session/statistics_lines.h"

#include <gtest/gtest.h>

#include "session/session.h"

namespace qvex {
namespace {

TEST(StatisticsLines, EveryFigureThenTheNotes) {
  FitStatistics st;
  st.points = 14;
  st.dof = 12;
  st.chi_square = 0.124551;
  st.reduced_chi_square = 0.0103793;
  st.r_squared = 0.99999;
  st.parameters = {{1, 238.942, 2.70701, std::make_pair(233.044, 244.84)},
                   {3, 0.00055, std::nullopt, std::nullopt}};
  st.correlation = {{1.0, -0.99945}, {-0.99945, 1.0}};
  st.notes = {"P3 is at or within one step of a limit: no error for it"};
  st.correlation[0][1] = std::nullopt;
  EXPECT_EQ(statistics_lines_readable(st),
            (std::vector<std::string>{
                "Points used: 14   Degrees of freedom: 12", "Chi-square: 0.124551",
                "Reduced chi-square: 0.0103793", "R-squared: 0.99999",
                "P1 = 238.942 +/- 2.70701   (95% interval 233.044 to 244.84)", "P3 = 0.00055",
                "Note: P3 is at or within one step of a limit: no error for it"}));
  st.correlation[0][1] = -0.99946;
  EXPECT_EQ(statistics_lines_readable(st)[6], "Correlation of P1 and P3: -0.9995");
  // the criteria and the sigma convention after R-squared
  st.aic = -58.7;
  st.bic = -57.4;
  for (const bool scaled : {true, false}) {
    st.errors_scaled = scaled;
    const std::vector<std::string> lines = statistics_lines_readable(st);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "AIC: -58.7   BIC: -57.4");
    EXPECT_EQ(lines[5], scaled ? "Errors scaled by the reduced chi-square (the sigmas are relative)"
                               : "Errors absolute (from the standard deviations as given)");
  }
}

TEST(StatisticsLines, NoneBeforeTheFirstFit) {
  Session session(nullptr, "");
  FitStatistics st;
  EXPECT_FALSE(session.last_fit_statistics(st));
  TextList text = session.statistics_text();
  ASSERT_NE(text.head(), nullptr);
  EXPECT_EQ(text.head()->text, "no fit statistics: run a fit first");
  EXPECT_EQ(text.head()->next, nullptr);
}

}  // namespace
}  // namespace qvex
