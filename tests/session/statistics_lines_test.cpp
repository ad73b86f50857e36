// The readable statistics lines of "Statistics...", and the session keeping the last fit's.
#include "session/statistics_lines.h"

#include <utility>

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
  // six significant digits, so a small correlation still reads as one
  const std::pair<double, const char*> shown[] = {{-0.99946, "-0.99946"},
                                                  {-0.123456789, "-0.123457"},
                                                  {2.5e-7, "2.5e-07"},
                                                  {0.000123456789, "0.000123457"}};
  for (const auto& [r, text] : shown) {
    st.correlation[0][1] = r;
    EXPECT_EQ(statistics_lines_readable(st)[6], std::string("Correlation of P1 and P3: ") + text);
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
