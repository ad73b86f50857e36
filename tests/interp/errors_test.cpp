/*
 * Pins down the error table, the exception built from it and the insertion of formatted messages
 * into a text list. An ErrorCode is used as the row index, and raise_error throws that code
 * together with its row's text. Printing takes a separate path: a MessageList must first be
 * attached to a list and a line counter, which print_error then updates together.
 */
#include "interp/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace qvex::interp {
namespace {

TEST(ErrorTable, TextsOfTheErrorsTheFrontEndRaises) {
  const struct {
    ErrorCode code;
    const char* text;
  } cases[] = {
      {ErrorCode::kSyntaxError, "syntax error. "},
      {ErrorCode::kQuoteExpected, "quote expected. "},
      {ErrorCode::kFileIo, "file I/O error. "},
      {ErrorCode::kUnexpectedEnd, "unexpected end of source. "},
      {ErrorCode::kOutOfMemory, "out of memory. "},
      {ErrorCode::kTooManyNestedCalls, "too many nested function calls. "},
      {ErrorCode::kMainNotFound, "function main not found. "},
      {ErrorCode::kExitWithError, "exit with error code set. "},
      {ErrorCode::kExit, "exit. "},
      {ErrorCode::kNone, ". "},
      {ErrorCode::kNoCurrentTickmarks, "no current tickmarks. "},
      {ErrorCode::kCannotIncrement, "this quantity cannot be incremented or decremented. "},
      {ErrorCode::kUnterminatedComment, "unterminated comment. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_text(c.code), c.text);
  }
}

TEST(ErrorTable, HasFiftySevenRowsAndNoTextIsTooLong) {
  EXPECT_EQ(kErrorTexts.size(), 57u);
  for (size_t i = 0; i < kErrorTexts.size(); ++i)
    EXPECT_LE(error_text(static_cast<ErrorCode>(i)).size(), kMaxMessageLine);
  // Rows run from 0 to 56, so 57 and -1 probe both sides of the range; error_row answers with an
  // empty string there.
  EXPECT_STREQ(error_row(static_cast<ErrorCode>(57)), "");
  EXPECT_STREQ(error_row(static_cast<ErrorCode>(-1)), "");
}

TEST(RaiseError, ThrowsTheCodeAndItsText) {
  try {
    raise_error(ErrorCode::kSemicolonExpected);
    // Reached when nothing was thrown; without it the test would pass with no check made.
    FAIL();
  } catch (const InterpError& e) {
    EXPECT_EQ(e.code, ErrorCode::kSemicolonExpected);
    EXPECT_EQ(e.text, "semicolon expected. ");
    EXPECT_STREQ(e.what(), "semicolon expected. ");
  }
}

TEST(PrintError, InsertsAfterTheCursorWithOriginOneAndCountsIt) {
  TextList list;
  ListItem* c = nullptr;
  list.add_item(c, "", false);
  list.add_item(c, "", false);
  // The counter rises by one per printed line, from 1 to 3, and the second message lands after the
  // first, both between the two empty items.
  int32_t count = 1;
  MessageList errors;
  errors.attach(list, &count);
  print_error(errors, "on line %d at offset %d", 12, 9);
  // An overlong line is cut, not rejected: 79 of the 200 characters are kept.
  print_error(errors, "%s", std::string(200, 'x').c_str());
  std::vector<std::string> texts;
  for (ListItem* i = list.head(); i; i = i->next) texts.push_back(i->text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"", "on line 12 at offset 9", std::string(79, 'x'), ""}));
  EXPECT_EQ(list.head()->next->origin, 1);
  EXPECT_EQ(list.head()->next->number, 0u);
  EXPECT_EQ(count, 3);
}

TEST(PrintError, DetachedListDropsTheLine) {
  MessageList none;
  print_error(none, "%s", "lost");
  EXPECT_FALSE(none.attached());
}

}  // namespace
}  // namespace qvex::interp
