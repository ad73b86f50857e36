/*
 * Checks the operations on the parameter table: inserting, deleting, cloning, marking and
 * rewriting the text lines. A parameter lives in several places at once, namely the arrays indexed
 * from 1, its line in param_list and, when marked, a row of the simplex. The tests therefore
 * change the table through one operation and then compare all of these, since an operation that
 * moves one without the others would give a parameter a neighbour's numbers. Parameters made by
 * add_params carry numbers derived from their first position, which shows where each one ended up.
 */
#include "params/param_ops.h"

#include <gtest/gtest.h>

#include "fit/simplex.h"
#include "session_test_support.h"

namespace qvex {
namespace {

using testing_support::add_params;
using testing_support::labels_of;
using testing_support::line_numbers;
using testing_support::line_texts;
using Strings = std::vector<std::string>;

// These numbers differ from those add_params gives, so a mix-up between the new parameter and a
// moved one shows.
NewParam new_param(const std::string& label) {
  return {7.5, 0.5, -2, 2, label};
}

TEST(InsertParam, PositionsMoveLaterParametersUpWithEverythingTheyHold) {
  struct Case {
    int position;
    Strings labels;  // after the insertion
  } cases[] = {
      {1, {"//new", "//a", "//b", "//c"}},
      {2, {"//a", "//new", "//b", "//c"}},
      {4, {"//a", "//b", "//c", "//new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Workspace ws;
    add_params(ws, {"a", "b", "c"});
    ASSERT_TRUE(insert_param(ws, c.position, new_param("new")));
    EXPECT_EQ(ws.params.nparams, 4);
    EXPECT_EQ(labels_of(ws), c.labels);
    EXPECT_EQ(line_numbers(ws), (std::vector<uint32_t>{1, 2, 3, 4}));
    // every parameter keeps its numbers and its line, whatever moved
    for (int i = 1; i <= 4; ++i) {
      // Labels are kept with their slashes, and the line must contain the label of the same index,
      // which ties the list order to the array order.
      const std::string& label = *ws.params.label[i];
      EXPECT_NE(line_texts(ws)[i - 1].find(label), std::string::npos) << i;
      if (label == "//new") {
        EXPECT_EQ(line_texts(ws)[i - 1], "7.5               //new");
        EXPECT_EQ(ws.params.value[i], 7.5);
        EXPECT_EQ(ws.params.increment[i], 0.5);
        EXPECT_EQ(ws.params.lower_limit[i], -2);
        EXPECT_EQ(ws.params.upper_limit[i], 2);
        continue;
      }
      // Character 2 is the first one after the slashes, so "//b" gives k = 2 and the expected
      // numbers 20, 2, -2 and 200 at whatever index it now has.
      const int k = label[2] - 'a' + 1;  // a, b, c were made as 1, 2, 3
      EXPECT_EQ(ws.params.value[i], 10.0 * k);
      EXPECT_EQ(ws.params.increment[i], k);
      EXPECT_EQ(ws.params.lower_limit[i], -k);
      EXPECT_EQ(ws.params.upper_limit[i], 100.0 * k);
      // The reference is an address inside the table, so it must be set for the new index; one
      // shifted along with the parameter would point at the neighbour's value.
      EXPECT_EQ(ws.params.marks.value_ref[i], &ws.params.value[i]);
    }
  }
}

TEST(InsertParam, RefusesPositionsOutsideTheTableAndAFullTable) {
  Workspace three;
  add_params(three, {"a", "b", "c"});
  // With three parameters only 1 to 4 are allowed. Position 5 would leave a hole at 4.
  for (int position : {0, -1, 5, 101}) {
    SCOPED_TRACE(position);
    EXPECT_FALSE(insert_param(three, position, new_param("x")));
    EXPECT_EQ(three.params.nparams, 3);
    EXPECT_EQ(three.params.param_list.count(), 3);
  }
  Workspace full;
  for (int i = 0; i < MAX_PARAMS; ++i) ASSERT_TRUE(insert_param(full, i + 1, new_param("p")));
  for (int position : {1, 50, 101}) {
    SCOPED_TRACE(position);
    EXPECT_FALSE(insert_param(full, position, new_param("x")));
    EXPECT_EQ(full.params.nparams, MAX_PARAMS);
  }
}

TEST(InsertParam, AMarkedParameterKeepsItsSimplexRowWhenItMoves) {
  Workspace ws;
  add_params(ws, {"a", "b", "c"});
  ASSERT_TRUE(mark_selection(ws, {2}).ok());
  ASSERT_TRUE(insert_param(ws, 1, new_param("new")));
  EXPECT_EQ(ws.params.marks.marked_count, 1);
  EXPECT_EQ(ws.params.marks.row_of(3), 1);  // "b" is parameter 3 now
  // Rows count from 1, so 0 means not marked. Index 2 belonged to the marked "b" and now holds the
  // unmarked "a".
  EXPECT_EQ(ws.params.marks.row_of(2), 0);
  EXPECT_EQ(ws.params.marks.value_ref[2], &ws.params.value[2]);
  EXPECT_EQ(marked_params(ws), std::vector<int>{3});
}

TEST(InsertParam, UndoAfterAnInsertSwapsEachParameterWithItsOwnSavedValue) {
  Workspace ws;
  add_params(ws, {"a", "b"});
  ws.params.saved_value[1] = -1;
  ws.params.saved_value[2] = -2;
  ASSERT_TRUE(insert_param(ws, 1, new_param("new")));
  // The new parameter's saved value equals its value, so an undo that swaps the two leaves it
  // unchanged.
  EXPECT_EQ(ws.params.saved_value[1], 7.5);
  EXPECT_EQ(ws.params.saved_value[2], -1);
  EXPECT_EQ(ws.params.saved_value[3], -2);
}

TEST(DeleteMarked, RemovesTheMarkedParametersAndRenumbers) {
  struct Case {
    std::vector<int> marked;
    Strings left;
  } cases[] = {
      {{2, 4}, {"//a", "//c", "//e"}},           {{1}, {"//b", "//c", "//d", "//e"}},
      {{5}, {"//a", "//b", "//c", "//d"}},       {{1, 2, 3, 4, 5}, {}},
      {{}, {"//a", "//b", "//c", "//d", "//e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.marked));
    Workspace ws;
    add_params(ws, {"a", "b", "c", "d", "e"});
    ASSERT_TRUE(mark_selection(ws, c.marked).ok());
    delete_marked(ws);
    const int n = static_cast<int>(c.left.size());
    EXPECT_EQ(ws.params.nparams, n);
    EXPECT_EQ(labels_of(ws), c.left);
    EXPECT_EQ(ws.params.param_list.count(), n);
    std::vector<uint32_t> numbers;
    for (int i = 1; i <= n; ++i) {
      numbers.push_back(static_cast<uint32_t>(i));
      // Finds the original position from the label: after deleting 2 and 4, "//c" is at index 2
      // but must still hold 30 and 300.
      const int k = c.left[i - 1][2] - 'a' + 1;
      EXPECT_EQ(ws.params.value[i], 10.0 * k);
      EXPECT_EQ(ws.params.upper_limit[i], 100.0 * k);
      EXPECT_NE(line_texts(ws)[i - 1].find(c.left[i - 1]), std::string::npos);
    }
    EXPECT_EQ(line_numbers(ws), numbers);
    // The slots freed at the end must lose their labels, or a deleted name would linger behind the
    // last parameter.
    for (int i = n + 1; i <= 5; ++i) EXPECT_FALSE(ws.params.label[i].has_value()) << i;
    EXPECT_EQ(ws.params.marks.marked_count, 0);
    // Goes over all five old slots, because a slot that is empty now can be filled by a later
    // insertion.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(ws.params.marks.value_ref[i], &ws.params.value[i]);
  }
}

TEST(CloneLabel, IncreasesTheFirstNumberAndDropsTheCharacterAfterIt) {
  // Text up to the slashes is dropped, then the first number grows by the copy number and the
  // character behind it goes: "//p2q3" turns 2 into 3, loses the q and ends as "p33". Leading
  // zeros are lost, and without a number the copy number is appended. Twenty nines plus one
  // exceeds 64 bits, so the sum cannot be made in an ordinary integer. Of an overlong label 78
  // characters remain before the number is added.
  struct Case {
    std::string label;
    int copy;
    std::string expected;
  } cases[] = {
      {"//peak1", 1, "peak2"},
      {"//peak1", 2, "peak3"},
      {"//w1_a", 1, "w2a"},
      {"//width", 1, "width1"},
      {"//width", 2, "width2"},
      {" //a9 from file", 1, "a10from file"},
      {"//x007y", 1, "x8"},
      {"//p2q3", 1, "p33"},
      {"//99999999999999999999", 1, "100000000000000000000"},
      {"", 1, "1"},
      {"//", 3, "3"},
      {"//" + std::string(100, 'a'), 1, std::string(78, 'a') + "1"},
      {"//" + std::string(77, 'a') + "5z", 1, std::string(77, 'a') + "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(clone_label(c.label, c.copy), c.expected);
  }
}

TEST(CloneMarked, AppendsCopiesCopyByCopyInListOrder) {
  Workspace ws;
  add_params(ws, {"a1", "x", "b5"});
  ASSERT_TRUE(mark_selection(ws, {1}).ok());
  EXPECT_EQ(clone_marked(ws, 3), 3);
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//x", "//b5", "//a2", "//a3", "//a4"}));
  for (int i = 4; i <= 6; ++i) {
    EXPECT_EQ(ws.params.value[i], 10);
    EXPECT_EQ(ws.params.increment[i], 1);
    EXPECT_EQ(ws.params.lower_limit[i], -1);
    EXPECT_EQ(ws.params.upper_limit[i], 100);
  }
  EXPECT_EQ(marked_params(ws), std::vector<int>{1});  // the copies are not marked

  Workspace two;
  add_params(two, {"a1", "x", "b5"});
  // Marking 3 before 1 decides the simplex rows but not the order of cloning: the result is a2,
  // b6, then a3, b7.
  ASSERT_TRUE(mark_selection(two, {3, 1}).ok());
  EXPECT_EQ(clone_marked(two, 2), 4);
  EXPECT_EQ(labels_of(two), (Strings{"//a1", "//x", "//b5", "//a2", "//b6", "//a3", "//b7"}));
}

TEST(CloneMarked, StopsAtAHundredParameters) {
  Workspace ws;
  for (int i = 0; i < 97; ++i) ASSERT_TRUE(insert_param(ws, i + 1, new_param("p1")));
  ASSERT_TRUE(mark_selection(ws, {1, 2}).ok());
  // Two copies of two parameters would need four slots and three are free, so the last copy is
  // left out and the return value tells how many were made.
  EXPECT_EQ(clone_marked(ws, 2), 3);
  EXPECT_EQ(ws.params.nparams, MAX_PARAMS);
}

TEST(CloneMultiplierMax, DividesTheFreeSlotsByTheMarkedCount) {
  struct Case {
    int nparams;
    std::vector<int> marked;
    int expected;
  } cases[] = {
      {98, {1, 2}, 1}, {99, {1, 2}, 0}, {3, {2}, 97}, {3, {}, 0}, {10, {1, 2, 3}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nparams);
    Workspace ws;
    for (int i = 0; i < c.nparams; ++i) ASSERT_TRUE(insert_param(ws, i + 1, new_param("p")));
    ASSERT_TRUE(mark_selection(ws, c.marked).ok());
    EXPECT_EQ(clone_multiplier_max(ws), c.expected);
  }
}

TEST(MarkSelection, MarksInTheGivenOrderAfterClearingTheOldMarks) {
  Workspace ws;
  add_params(ws, {"a", "b", "c", "d"});
  ASSERT_TRUE(mark_selection(ws, {2}).ok());
  // The repeated 4 and the numbers 0 and 9, which name no parameter, are passed over without an
  // error, which leaves 4 in row 1 and 1 in row 2.
  ASSERT_TRUE(mark_selection(ws, {4, 1, 4, 0, 9}).ok());
  EXPECT_EQ(ws.params.marks.marked_count, 2);
  EXPECT_EQ(ws.params.marks.row_of(4), 1);
  EXPECT_EQ(ws.params.marks.row_of(1), 2);
  EXPECT_EQ(ws.params.marks.row_of(2), 0);
  // The list item carries the simplex row as its mark, so it has to agree with row_of(1).
  EXPECT_EQ(ws.params.param_list.head()->mark, 2);
  EXPECT_EQ(ws.params.marks.simplex->cell[1][0], 40);  // row 1 starts at the value of parameter 4
  EXPECT_EQ(ws.params.marks.simplex->step[1], 4);
  EXPECT_EQ(*ws.params.marks.value_ref[4], 40);
}

TEST(MarkSelection, MoreThanTheSimplexHoldsIsRefusedWithItsMessage) {
  Workspace ws;
  std::vector<int> all;
  for (int i = 1; i <= MAX_PARAMS; ++i) {
    ASSERT_TRUE(insert_param(ws, i, new_param("p")));
    all.push_back(i);
  }
  const Status s = mark_selection(ws, all);
  EXPECT_EQ(s.message, "at most 99 parameters can be marked");
  // The refusal is not a rollback: the first 99 parameters stay marked and only the hundredth is
  // left out.
  EXPECT_EQ(ws.params.marks.marked_count, 99);
}

TEST(RefreshParamTexts, OverwritesTheValueAndKeepsTheLabel) {
  Workspace ws;
  add_params(ws, {"a", "b"});
  ws.params.value[1] = 1.25;
  ws.params.value[2] = -123456789;
  refresh_param_texts(ws);
  // The value takes six significant digits and is padded to 18 columns before the label: "1.25" is
  // followed by 14 blanks, "-1.23457e+08" by 6. Only the text is rounded.
  EXPECT_EQ(line_texts(ws), (Strings{"1.25              //a", "-1.23457e+08      //b"}));
}

}  // namespace
}  // namespace qvex
