// The Message box's three lines and the confirmation text.
#include "session/message_lines.h"

#include <gtest/gtest.h>

namespace qvex {
namespace {

using Lines = std::array<std::string, 3>;

TEST(SplitMessageLines, Table) {
  const std::string x200(200, 'x');
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  } cases[] = {
      {"short", "fit done", {"fit done", "", ""}},
      {"four sentences: the fourth is dropped, later lines start with the blank",
       "One. Two. Three. Four.",
       {"One.", " Two.", " Three."}},
      {"200 characters without a period",
       x200,
       {std::string(78, 'x'), std::string(78, 'x'), std::string(44, 'x')}},
      {"a final period ends no line", "no data loaded.", {"no data loaded.", "", ""}},
      {"a period without a blank stays", "file a.b.c. next", {"file a.b.c.", " next", ""}},
      {"past the buffer",
       std::string(300, 'y'),
       {std::string(78, 'y'), std::string(78, 'y'), std::string(78, 'y')}},
      {"empty", "", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_message_lines(c.text), c.lines);
  }
}

// The limit is 79, one more than a message line holds. The 29-character question passes unchanged.
TEST(ConfirmText, KeepsAtMost79Characters) {
  EXPECT_EQ(confirm_text("File already exists continue?"), "File already exists continue?");
  EXPECT_EQ(confirm_text(std::string(100, 'q')), std::string(79, 'q'));
}

}  // namespace
}  // namespace qvex
