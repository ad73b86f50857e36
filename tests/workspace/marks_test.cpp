/*
 * Checks how marking a parameter moves its working value from the table into a row of the simplex,
 * and how unmarking moves it back. A mark is recorded in the list line, in marked_count and in
 * value_ref, and expect_consistent compares the line marks with row_of and value_ref after a
 * change. The tests fill a table, mark parameters in a chosen order, since that order decides the
 * rows, and then unmark them or copy a simplex column back.
 */
#include "workspace/marks.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "workspace/param_table.h"

namespace qvex {
namespace {

// A table of `n` parameters with value 10*i and increment i, one line each.
void fill(ParamTable& t, int n) {
  // Parameters are numbered from 1, so slot 0 stays unused and parameter i sits on list line i -
  // 1.
  for (int i = 1; i <= n; ++i) {
    ASSERT_NE(t.param_list.append("P" + std::to_string(i)), nullptr);
    t.value[i] = 10.0 * i;
    t.increment[i] = i;
  }
  // The count decides which numbers can be marked: with two parameters, mark(3) is refused.
  t.nparams = n;
}

std::vector<int> line_marks(const ParamTable& t) {
  std::vector<int> out;
  for (const ListItem* l = t.param_list.head(); l; l = l->next) out.push_back(l->mark);
  return out;
}

// value_ref of every parameter: its own value or its row's trial point, as the
// marks of its line say.
void expect_consistent(const ParamTable& t) {
  std::vector<int> marks = line_marks(t);
  for (int p = 1; p <= t.nparams; ++p) {
    SCOPED_TRACE("P" + std::to_string(p));
    // Row 0 means unmarked, so simplex rows in use start at 1.
    const int row = marks[p - 1];
    EXPECT_EQ(t.marks.row_of(p), row);
    if (row == 0)
      EXPECT_EQ(t.marks.value_ref[p], &t.value[p]);
    else
      EXPECT_EQ(t.marks.value_ref[p], &t.marks.simplex->cell[row][0]);
  }
}

TEST(Marks, FreshTableReadsEveryValueInPlace) {
  ParamTable t;
  EXPECT_EQ(t.marks.value_ref[0], nullptr);
  for (int i = 1; i < kParamSlots; ++i) EXPECT_EQ(t.marks.value_ref[i], &t.value[i]);
  EXPECT_EQ(t.marks.marked_count, 0);
}

TEST(Marks, MarkTakesTheNextRowWithValueAndIncrement) {
  ParamTable t;
  fill(t, 4);
  ASSERT_TRUE(t.marks.mark(3).ok());
  ASSERT_TRUE(t.marks.mark(1).ok());
  EXPECT_EQ(t.marks.marked_count, 2);
  // P3 was marked first and holds row 1, P1 holds row 2; read in line order that gives 2, 0, 1, 0.
  EXPECT_EQ(line_marks(t), (std::vector<int>{2, 0, 1, 0}));
  EXPECT_EQ(t.marks.simplex->cell[1][0], 30.0);
  EXPECT_EQ(t.marks.simplex->step[1], 3.0);
  EXPECT_EQ(*t.marks.value_ref[1], 10.0);
  expect_consistent(t);
  // marking a marked parameter changes nothing; toggling unmarks it
  ASSERT_TRUE(t.marks.mark(3).ok());
  EXPECT_EQ(t.marks.marked_count, 2);
  ASSERT_TRUE(t.marks.toggle(3).ok());
  // Dropping P3 frees row 1, and P1 moves up from row 2 to fill it.
  EXPECT_EQ(line_marks(t), (std::vector<int>{1, 0, 0, 0}));
  expect_consistent(t);
}

TEST(Marks, UnmarkClosesTheGapAndUnmarkAllClearsEverything) {
  ParamTable t;
  fill(t, 4);
  // The rows become P2 = 1, P4 = 2 and P1 = 3, so unmarking P4 leaves a gap in the middle that P1
  // has to close.
  for (int p : {2, 4, 1}) ASSERT_TRUE(t.marks.mark(p).ok());
  t.marks.simplex->cell[3][0] = -7;  // P1's trial point moves up with its row
  t.marks.unmark(4);
  EXPECT_EQ(t.marks.marked_count, 2);
  EXPECT_EQ(line_marks(t), (std::vector<int>{2, 1, 0, 0}));
  EXPECT_EQ(*t.marks.value_ref[1], -7.0);
  expect_consistent(t);
  t.marks.unmark_all();
  EXPECT_EQ(t.marks.marked_count, 0);
  EXPECT_EQ(line_marks(t), (std::vector<int>{0, 0, 0, 0}));
  expect_consistent(t);
}

TEST(Marks, RefusedMarks) {
  ParamTable t;
  fill(t, 2);
  for (int p : {0, 3, -1}) {
    SCOPED_TRACE(p);
    Status s = t.marks.mark(p);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message, kMsgNoSuchParameter);
    EXPECT_EQ(t.marks.toggle(p).message, kMsgNoSuchParameter);
  }
  EXPECT_EQ(t.marks.marked_count, 0);
  // Only the count is raised; no line carries a mark, so the refusal must come from the count
  // alone.
  t.marks.marked_count = SimplexTable::kMaxMarked;  // as if every row were taken
  Status s = t.marks.mark(1);
  EXPECT_EQ(s.message, kMsgTooManyMarks);
  EXPECT_EQ(t.marks.value_ref[1], &t.value[1]);
}

TEST(Marks, CopyBackWritesAColumnIntoTheMarkedValuesOnly) {
  ParamTable t;
  fill(t, 3);
  ASSERT_TRUE(t.marks.mark(3).ok());
  ASSERT_TRUE(t.marks.mark(2).ok());
  SimplexTable& s = *t.marks.simplex;
  s.cell[1][4] = 3.5;  // row 1: P3
  s.cell[2][4] = 2.5;  // row 2: P2
  s.value[4] = 0.25;
  // Starts at zero so that status[1] staying 0 shows that the unmarked P1 is skipped.
  std::array<double, kParamSlots> status{};
  t.marks.copy_column(4, status);
  EXPECT_EQ(status[1], 0.0);
  EXPECT_EQ(status[2], 2.5);
  EXPECT_EQ(status[3], 3.5);
  EXPECT_EQ(t.marks.copy_back(4), 0.25);
  EXPECT_EQ(t.value[1], 10.0);
  EXPECT_EQ(t.value[2], 2.5);
  EXPECT_EQ(t.value[3], 3.5);
  // Valid columns run from 0 to kCols - 1. Outside that range the result is DBL_MAX, and the
  // parameter values stay as they were.
  EXPECT_EQ(t.marks.copy_back(SimplexTable::kCols), DBL_MAX);
  EXPECT_EQ(t.marks.copy_back(-1), DBL_MAX);
  EXPECT_EQ(t.value[2], 2.5);
}

}  // namespace
}  // namespace qvex
