// The user guide: the Markdown form of help texts, and that docs/user-guide.md
// is what the help file generates.
#include "help/help_guide.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvex {
namespace {

// Tests the way from help text to Markdown in three steps: single blocks of lines, the anchors
// that links point to, and the whole guide made from the delivered help file. The first two
// compare small inputs with exact output, while the last compares the generated guide with the
// committed one, so a change in the help file or in the conversion shows up there.
TEST(HelpTextToMarkdown, BlocksListsAndEscapes) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* markdown;
  } cases[] = {
      {"prose is kept, markup characters escaped",
       {"Read *P1 and x_1, [a] <b> `c` #if a|b."},
       "Read \\*P1 and x\\_1, \\[a\\] \\<b\\> \\`c\\` \\#if a\\|b.\n"},
      {"list markers stay, their text is escaped",
       {"- one *two*", "  more", "2. step_a"},
       "- one \\*two\\*\n  more\n2. step\\_a\n"},
      {"indented lines are a code block, kept as written",
       {"Before:", "", "    a = *p;", "", "    b_1 = [x];", "After."},
       "Before:\n\n```\na = *p;\n\nb_1 = [x];\n```\nAfter.\n"},
      {"a code block ends at a blank line followed by prose",
       {"    x", "", "text"},
       "```\nx\n```\n\ntext\n"},
      {"trailing blanks are dropped", {"word   ", "    code   "}, "word\n```\ncode\n```\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole output is compared, so line ends and fences count too. "    code   " loses its
    // four leading blanks to the fence and its trailing ones to trimming, leaving "code".
    EXPECT_EQ(help_text_to_markdown(c.lines), c.markdown);
  }
}

TEST(MarkdownAnchor, AsRenderersMakeThem) {
  EXPECT_EQ(markdown_anchor("Mean, not sum"), "mean-not-sum");
  EXPECT_EQ(markdown_anchor("qvex-fit options"), "qvex-fit-options");
  // Each blank becomes a hyphen and the dots vanish, so the blank before the dots leaves a hyphen
  // at the end.
  EXPECT_EQ(markdown_anchor("dat2 dat3 ..."), "dat2-dat3-");
  EXPECT_EQ(markdown_anchor("Restore_Saved State"), "restore_saved-state");
}

TEST(HelpFileToGuide, MissingHelpFileIsReported) {
  std::string guide;
  Status s = help_file_to_guide("/nonexistent/qvexhelp.hlp", guide);
  // The message carries the full path it was given.
  EXPECT_EQ(s.message, "cannot open helpfile /nonexistent/qvexhelp.hlp");
}

// The committed guide must be regenerated whenever the help file changes.
TEST(HelpFileToGuide, CommittedGuideIsTheGeneratedOne) {
  const std::string source = QVEX_SOURCE_DIR;
  std::string guide;
  ASSERT_TRUE(help_file_to_guide(source + "/docs/qvexhelp.hlp", guide).ok());
  std::ifstream in(source + "/docs/user-guide.md");
  std::stringstream committed;
  committed << in.rdbuf();
  // Comparing inside EXPECT_TRUE keeps both full guides out of the failure output.
  EXPECT_TRUE(committed.str() == guide)
      << "docs/user-guide.md is out of date: run \"make guide\" and commit it";
  // The line ends around the heading pin it to a line of its own: topics are level two, sub-topics
  // level three.
  EXPECT_NE(guide.find("\n## Getting started\n"), std::string::npos);
  EXPECT_NE(guide.find("\n### gaussian5\n"), std::string::npos);
  EXPECT_NE(guide.find("[About Quorvex](#about-quorvex)"), std::string::npos);
}

}  // namespace
}  // namespace qvex
