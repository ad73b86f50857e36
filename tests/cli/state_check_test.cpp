/*
 * Checks which lines of a state file find_misspelt_keys reports and in what words. The tests turn
 * plain lines into keyed lines through one helper and compare the findings with the full messages.
 * A line is reported either because its key is nearly, but not exactly, a known one, or because
 * its key has already appeared.
 */
#include "cli/state_check.h"

#include <gtest/gtest.h>

#include "persist/keyed_lines.h"
#include "persist/state_file.h"

namespace qvex {
namespace {

KeyedLines keyed(const std::vector<std::string>& text) {
  TextList list;  // framed by the two sentinels a file's lines have
  list.append(" ");
  for (const std::string& line : text) list.append(line);
  list.append(" ");
  KeyedLines lines(state_keys());
  lines.assign(std::move(list));
  return lines;
}

TEST(MisspeltKeys, FindsKeysInOtherCaseSpacingOrSpelling) {
  // Differences in case or blanks state how the key is written, while wrong letters only ask
  // whether another key was meant. A number that belongs to the key is carried over, as in
  // parameter 2.
  struct Case {
    const char* line;
    const char* finding;  // "" when the line is fine or not like any key
  } cases[] = {
      {"fit tolerance  1e-6", ""},
      {"# fit tolerance 1", ""},
      {"some note of the user", ""},
      {"Fit Tolerance  1e-6",
       "line 1: \"Fit Tolerance\" is not a key; the key is written \"fit tolerance\" (lower case, "
       "one blank between words)"},
      {"fit  tolerance  1e-6",
       "line 1: \"fit  tolerance\" is not a key; the key is written \"fit tolerance\" (lower case, "
       "one blank between words)"},
      {"fit tolerence  1e-6",
       "line 1: \"fit tolerence\" is not a key; did you mean \"fit tolerance\"?"},
      {"paramter 2  3", "line 1: \"paramter 2\" is not a key; did you mean \"parameter 2\"?"},
      {"Upper Limit 12  3",
       "line 1: \"Upper Limit 12\" is not a key; the key is written \"upper limit 12\" (lower "
       "case, "
       "one blank between words)"},
      {"residul type  0", "line 1: \"residul type\" is not a key; did you mean \"residual type\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> found = find_misspelt_keys(keyed({c.line}));
    if (*c.finding == '\0') {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(found.empty()) << found.front();
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], c.finding);
    }
  }
}

TEST(MisspeltKeys, ASecondLineOfAKeyIsNotUsed) {
  std::vector<std::string> found =
      find_misspelt_keys(keyed({"fit tolerance  1e-6", "data colour  1", "fit tolerance  1e-9"}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], "line 3: a second \"fit tolerance\" line is not used (the first one is)");
}

}  // namespace
}  // namespace qvex
