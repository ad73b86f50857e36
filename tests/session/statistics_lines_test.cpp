// The readable statistics lines of "Statistics...", and the session keeping the last fit's.
#include "session/statistics_lines.h"

#include <utility>

#include <gtest/gtest.h>

#include "session/session.h"

namespace qvex {
namespace {

// Fills the statistics by hand, without a fit, and compares the whole list, so an extra, missing
// or reordered line fails. The parameters are numbered 1 and 3 to show that names come from the
// stored number and not from the position.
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
  // Only the entry above the diagonal is emptied, while its mirror keeps -0.99945. The expected
  // list has no correlation line, so the text follows the upper entry.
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
    // Index 6 follows four summary lines and two parameter lines; the note moves down to 7. Very
    // small values switch to exponent form, as 2.5e-07 does.
    st.correlation[0][1] = r;
    EXPECT_EQ(statistics_lines_readable(st)[6], std::string("Correlation of P1 and P3: ") + text);
  }
  // the criteria and the sigma convention after R-squared
  st.aic = -58.7;
  st.bic = -57.4;
  // With the criteria set, two lines come in at 4 and 5, ahead of the parameters. Both settings of
  // the flag are tried because each has its own wording.
  for (const bool scaled : {true, false}) {
    st.errors_scaled = scaled;
    const std::vector<std::string> lines = statistics_lines_readable(st);
    // Stops the test before the indexing below could run past the end of a short list.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "AIC: -58.7   BIC: -57.4");
    EXPECT_EQ(lines[5], scaled ? "Errors scaled by the reduced chi-square (the sigmas are relative)"
                               : "Errors absolute (from the standard deviations as given)");
  }
}

TEST(ObjectiveCaption, TheObjectMenusWordsAndTheLogScale) {
  // The log suffix is added to the caption of the type, and a number without a caption, such as 9,
  // is shown as it is instead of failing.
  struct Case {
    int type;
    bool y_log;
    const char* caption;
  } cases[] = {
      {0, false, "Sum Square Diff"},
      {1, true, "Sum Abs Diff on log10 y"},
      {2, false, "ChiSquare, Std. Dev. = Sqrt(daty)"},
      {3, true, "ChiSquare, Std. Deviation fixed on log10 y"},
      {4, false, "ChiSquare, Std. Dev. column"},
      {9, false, "objective 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(objective_caption(c.type, c.y_log), c.caption);
}

TEST(StatisticsLines, LabelsFollowTheParameterNumbers) {
  FitStatistics st;
  st.parameters = {{1, 2.5, 0.5, std::make_pair(1.5, 3.5)},
                   {2, 7.0, std::nullopt, std::nullopt},
                   {3, 1.0, std::nullopt, std::nullopt},
                   {4, 9.0, std::nullopt, std::nullopt}};
  // A 4 by 4 matrix of empty entries: its size matches the parameters, but it holds no correlation
  // to print.
  st.correlation.assign(4, std::vector<std::optional<double>>(4));
  const std::vector<std::string> lines =
      statistics_lines_readable(st, {"", "//amplitude", "", " // centre 1  "});
  // No chi-square or R-squared is set here, so the parameters start at index 1, right after the
  // points line. Labels are looked up by parameter number, with slot 0 unused, so P1 takes the
  // second entry.
  EXPECT_EQ(lines[1], "P1 amplitude = 2.5 +/- 0.5   (95% interval 1.5 to 3.5)");
  EXPECT_EQ(lines[2], "P2 = 7");           // no label
  EXPECT_EQ(lines[3], "P3 centre 1 = 1");  // the slashes and blanks go
  EXPECT_EQ(lines[4], "P4 = 9");           // beyond the labels given
}

TEST(StatisticsLines, NoneBeforeTheFirstFit) {
  Session session(nullptr, "");
  FitStatistics st;
  EXPECT_FALSE(session.last_fit_statistics(st));
  TextList text = session.statistics_text();
  // The head must exist before its text is read; a null here ends the test instead of crashing it.
  ASSERT_NE(text.head(), nullptr);
  EXPECT_EQ(text.head()->text, "no fit statistics: run a fit first");
  // The message is the whole text, with no empty figures after it.
  EXPECT_EQ(text.head()->next, nullptr);
}

}  // namespace
}  // namespace qvex
