/*
 * Checks the doubly linked text list and the functions that work on its items: copying, finding by
 * number or text, replacing part of a line and matching brackets. Editing goes through a cursor
 * that the caller holds and that add_item and rem_item move, so most tests build a list by passing
 * the same cursor repeatedly. An item's number is a stored value, not its current position, and
 * inserting or removing leaves the other numbers alone. The searches take a starting item rather
 * than the list.
 */
#include "text/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvex {
namespace {

std::vector<std::string> texts(const TextList& list) {
  std::vector<std::string> out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back(i->text);
  return out;
}

std::vector<uint32_t> numbers(const TextList& list) {
  std::vector<uint32_t> out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back(i->number);
  return out;
}

TEST(AddItem, NumbersArePositionsAtInsertion) {
  TextList list;
  // A null cursor is how the first item goes into an empty list. Each call then leaves the cursor
  // on the new item, so repeated inserts with true append in order.
  ListItem* cur = nullptr;
  ASSERT_TRUE(list.add_item(cur, "a", true).ok());
  ASSERT_TRUE(list.add_item(cur, "b", true).ok());
  ASSERT_TRUE(list.add_item(cur, "c", true).ok());
  EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(numbers(list), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(cur->text, "c");

  // before a middle item: number stays 0, nothing else renumbered
  cur = list.head()->next;
  ASSERT_TRUE(list.add_item(cur, "x", false).ok());
  EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "x", "b", "c"}));
  EXPECT_EQ(numbers(list), (std::vector<uint32_t>{1, 0, 2, 3}));
}

TEST(AddItem, BeforeHeadBecomesHeadNumberedOne) {
  TextList list;
  ListItem* cur = nullptr;
  list.add_item(cur, "a", true);
  list.add_item(cur, "b", true);
  cur = list.head();
  ASSERT_TRUE(list.add_item(cur, "new", false).ok());
  EXPECT_EQ(list.head()->text, "new");
  // The new head is numbered 1 and the old one keeps its 1, so numbers can repeat after an insert.
  EXPECT_EQ(numbers(list), (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_EQ(list.head()->prev, nullptr);
  EXPECT_EQ(list.head()->next->prev, list.head());
}

TEST(RemItem, CursorMovesAsSpecified) {
  TextList list;
  ListItem* cur = nullptr;
  for (const char* t : {"a", "b", "c"}) list.add_item(cur, t, true);
  // last item: cursor to predecessor
  ASSERT_TRUE(list.rem_item(cur).ok());
  // Nothing follows the last item, so the cursor falls back to the one before it.
  EXPECT_EQ(cur->text, "b");
  EXPECT_EQ(cur->next, nullptr);
  // head: head and cursor to successor
  cur = list.head();
  ASSERT_TRUE(list.rem_item(cur).ok());
  EXPECT_EQ(cur, list.head());
  EXPECT_EQ(list.head()->text, "b");
  EXPECT_EQ(list.head()->prev, nullptr);
  // only item: list empty
  ASSERT_TRUE(list.rem_item(cur).ok());
  // The cursor is nulled along with the list, so it does not point at the freed item.
  EXPECT_EQ(cur, nullptr);
  EXPECT_TRUE(list.empty());
  // empty: message
  Status s = list.rem_item(cur);
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(s.message, "null pointer in rem_item");
}

TEST(RemItem, MiddleMovesCursorToSuccessor) {
  TextList list;
  ListItem* cur = nullptr;
  for (const char* t : {"a", "b", "c"}) list.add_item(cur, t, true);
  // Both neighbours exist here, and the cursor prefers the following one. The links must close
  // over the gap in both directions.
  cur = list.head()->next;
  ASSERT_TRUE(list.rem_item(cur).ok());
  EXPECT_EQ(cur->text, "c");
  EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cur->prev, list.head());
}

TEST(CopyList, CopiesRangeWithNumbersAndClearsMark) {
  TextList list;
  ListItem* cur = nullptr;
  for (const char* t : {"a", "b", "c", "d"}) list.add_item(cur, t, true);
  list.head()->next->mark = 7;
  list.head()->next->changed = 3;
  list.head()->next->origin = 'A';
  Status s;
  // The second argument is the last item copied, not one past it.
  auto copy = copy_list(list.head()->next, list.head()->next->next, s);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(texts(*copy), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(numbers(*copy), (std::vector<uint32_t>{2, 3}));
  // The mark is reset in the copy, while the number, changed and origin travel with the text.
  EXPECT_EQ(copy->head()->mark, 0);
  EXPECT_EQ(copy->head()->changed, 3);
  EXPECT_EQ(copy->head()->origin, 'A');

  // A null end copies through to the last item.
  auto to_end = copy_list(list.head()->next->next, nullptr, s);
  EXPECT_EQ(texts(*to_end), (std::vector<std::string>{"c", "d"}));

  // A null start gives no list at all, as opposed to an empty one, and the reason is in the
  // status.
  auto none = copy_list(nullptr, nullptr, s);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(s.message, "no source list");
}

TEST(FindLine, SelectsByNumberRules) {
  TextList list;
  ListItem* cur = nullptr;
  for (const char* t : {" ", "a", "b", " "}) list.add_item(cur, t, true);
  uint32_t n = 0;
  // Renumbers from 0, because add_item starts at 1 while a list read from a file starts at 0.
  for (ListItem* i = list.head(); i; i = i->next) i->number = n++;
  struct Case {
    uint32_t n;
    const char* text;
    uint32_t number;
  } cases[] = {{0, " ", 0}, {1, "a", 1}, {2, "b", 2}, {7, " ", 3}, {3, " ", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    // A number past the end, such as 7, gives the last item instead of null.
    ListItem* found = find_line(list.head(), c.n);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text, c.text);
    EXPECT_EQ(found->number, c.number);
  }
  // a gap: the predecessor of the first larger number
  list.head()->next->next->number = 5;  // numbers 0 1 5 3
  // The walk stops at 5, the first number above 4, and returns the item before it. The smaller 3
  // further on is not reached.
  EXPECT_EQ(find_line(list.head(), 4)->text, "a");
  EXPECT_EQ(find_line(nullptr, 1), nullptr);
}

TEST(FindText, SubstringAndPosition) {
  TextList list;
  ListItem* cur = nullptr;
  for (const char* t : {"alpha", "beta gamma", "delta"}) list.add_item(cur, t, true);
  EXPECT_EQ(find_text(list.head(), "gam")->text, "beta gamma");
  EXPECT_EQ(find_text(list.head(), "zeta"), nullptr);
  // Positions count from 0, and -1 means not found or no text to search.
  EXPECT_EQ(text_pos("beta gamma", "gam"), 5);
  EXPECT_EQ(text_pos("beta", "x"), -1);
  EXPECT_EQ(text_pos(nullptr, "x"), -1);
}

TEST(ReplaceSpan, ReplacesLengthOfOldWithoutComparing) {
  ListItem item;
  item.text = "value 12 rest";
  // The old text gives a length and is not compared: "xx" takes out the two characters at position
  // 6, which are "12".
  ASSERT_TRUE(replace_span(&item, "xx", "12345", 6));
  EXPECT_EQ(item.text, "value 12345 rest");
  ASSERT_TRUE(replace_span(&item, "12345", "", 6));
  // An empty replacement deletes the span; the blanks on both sides of it remain.
  EXPECT_EQ(item.text, "value  rest");
  // Refused are an empty old text, an item without text, and a position past the end of the line.
  EXPECT_FALSE(replace_span(&item, "", "a", 0));
  ListItem empty;
  EXPECT_FALSE(replace_span(&empty, "a", "b", 0));
  EXPECT_FALSE(replace_span(&item, "a", "b", 100));
}

// Lines and character positions count from 0, and the end names the expected partner.
struct BracketCase {
  std::vector<std::string> lines;
  int start_line;
  size_t start_pos;
  int end_line;
  size_t end_pos;
};

TEST(MatchBracket, FindsPartnerAcrossLinesAndSkipsQuotes) {
  const BracketCase cases[] = {
      {{"f(a, \")\", (b))"}, 0, 1, 0, 13},
      {{"f(a, \")\", (b))"}, 0, 13, 0, 1},
      {{"{", "  x[1];", "}"}, 0, 0, 2, 0},
      {{"{", "  x[1];", "}"}, 2, 0, 0, 0},
      {{"a[')']"}, 0, 1, 0, 5},
      {{"/* x /* y */", " z */"}, 0, 0, 1, 3},
      {{"/* x /* y */", " z */"}, 1, 3, 0, 0},
      {{"<a<b>>"}, 0, 0, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[static_cast<size_t>(c.start_line)]);
    TextList list;
    ListItem* cur = nullptr;
    // match_bracket moves the item pointer between lines, so the test keeps each item's address to
    // check which line it ended on.
    std::vector<ListItem*> items;
    for (const auto& l : c.lines) {
      list.add_item(cur, l, true);
      items.push_back(cur);
    }
    ListItem* item = items[static_cast<size_t>(c.start_line)];
    size_t pos = c.start_pos;
    match_bracket(item, pos);
    EXPECT_EQ(item, items[static_cast<size_t>(c.end_line)]);
    EXPECT_EQ(pos, c.end_pos);
  }
}

TEST(MatchBracket, UnmatchedOrOtherCharacterLeavesPosition) {
  for (std::string text : {"f(a", "x y", "/ *", "a*b"}) {
    SCOPED_TRACE(text);
    TextList list;
    ListItem* cur = nullptr;
    list.add_item(cur, text, true);
    ListItem* item = cur;
    // Picks the character to test in each text: an unclosed bracket, a plain letter, a slash
    // without a star directly after it, and a star with no slash beside it.
    size_t pos = text.find_first_of("(/*y");
    size_t before = pos;
    match_bracket(item, pos);
    // Neither the item nor the position may change, so a caller sees a failed match as a cursor
    // that stayed put.
    EXPECT_EQ(item, cur);
    EXPECT_EQ(pos, before);
  }
}

}  // namespace
}  // namespace qvex
