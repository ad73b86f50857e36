/*
 * Runs the mark, delete, clone and add commands against scripted dialogs. Each command asks
 * through ParamDialogs and then changes the workspace, so a test sets the script, calls the
 * command and compares the table, the marks and what the dialogs were offered. An empty optional
 * in the script stands for Cancel, which must leave the parameters as they were.
 */
#include "params/param_commands.h"

#include <gtest/gtest.h>

#include "params/param_ops.h"
#include "session_test_support.h"

namespace qvex {
namespace {

using testing_support::add_params;
using testing_support::labels_of;
using Strings = std::vector<std::string>;

// Answers the dialogs from a script and records what they were offered.
class ScriptedDialogs : public ParamDialogs {
 public:
  std::optional<std::vector<int>> choose_params(const Workspace& ws) override {
    ++lists;
    // Taken at the moment of the call, so it shows the marks as the command left them before
    // asking, not those after the choice.
    offered_marks = marked_params(ws);
    return chosen;
  }
  std::optional<int> clone_multiplier(int max) override {
    offered_max = max;
    return multiplier;
  }
  std::optional<AddParamForm> add_param(const AddParamForm& form) override {
    offered_form = form;
    if (!add) return std::nullopt;
    AddParamForm f = form;
    f.label = "new";
    return f;
  }
  std::optional<std::vector<int>> chosen;
  std::optional<int> multiplier;
  bool add = true;
  int lists = 0;
  // Stays -1 until the multiplier is asked for, a value that no count of free slots gives.
  int offered_max = -1;
  std::vector<int> offered_marks;
  AddParamForm offered_form;
};

class ParamCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.set_frontend(&frontend);
    add_params(ws, {"a1", "b", "c"});
  }
  testing_support::RecordingFrontend frontend;
  Workspace ws;
  ScriptedDialogs dialogs;
};

TEST_F(ParamCommandsTest, MarkShowsTheCurrentMarksAndKeepsTheChoice) {
  ASSERT_TRUE(mark_selection(ws, {2}).ok());
  dialogs.chosen = std::vector<int>{3, 1};
  mark_command(ws, dialogs);
  EXPECT_EQ(dialogs.offered_marks, std::vector<int>{2});
  EXPECT_EQ(marked_params(ws), (std::vector<int>{1, 3}));
  EXPECT_EQ(ws.params.marks.marked_count, 2);

  dialogs.chosen.reset();  // Cancel changes nothing
  mark_command(ws, dialogs);
  EXPECT_EQ(marked_params(ws), (std::vector<int>{1, 3}));
}

TEST_F(ParamCommandsTest, DeleteRemovesTheChosenAndCancelRemovesNothing) {
  ASSERT_TRUE(mark_selection(ws, {1}).ok());
  // Also leaves {1} in offered_marks, so the empty list checked below can only come from the
  // delete command's own question.
  mark_command(ws, dialogs);  // Cancel
  delete_command(ws, dialogs);
  EXPECT_TRUE(dialogs.offered_marks.empty());  // Delete unmarks before the list
  EXPECT_EQ(ws.params.nparams, 3);
  dialogs.chosen = std::vector<int>{2};
  delete_command(ws, dialogs);
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//c"}));
  EXPECT_EQ(ws.params.marks.marked_count, 0);
}

TEST_F(ParamCommandsTest, CloneAsksTheMultiplierOnlyWhenThereIsSomethingToClone) {
  dialogs.chosen = std::vector<int>{};
  clone_command(ws, dialogs);
  EXPECT_EQ(dialogs.offered_max, -1);  // nothing chosen: no multiplier, nothing cloned
  EXPECT_EQ(ws.params.nparams, 3);

  dialogs.chosen = std::vector<int>{1};
  clone_command(ws, dialogs);  // multiplier cancelled
  // 100 slots less 3 in use, divided by one chosen parameter, gives 97.
  EXPECT_EQ(dialogs.offered_max, 97);
  EXPECT_EQ(ws.params.nparams, 3);
  EXPECT_EQ(ws.params.marks.marked_count, 0);

  dialogs.multiplier = 3;
  clone_command(ws, dialogs);
  // The multiplier counts the copies, not the total: 3 adds a2, a3 and a4 behind the original.
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//b", "//c", "//a2", "//a3", "//a4"}));
  EXPECT_EQ(ws.params.marks.marked_count, 0);
  EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(ParamCommandsTest, CloneWithoutRoomSaysSo) {
  // Leaves one free slot for two chosen parameters. Not even the first of them is copied, so the
  // count stays at 99.
  for (int i = 4; i <= 99; ++i) ASSERT_TRUE(insert_param(ws, i, {}));
  dialogs.chosen = std::vector<int>{1, 2};
  dialogs.multiplier = 1;
  clone_command(ws, dialogs);
  EXPECT_EQ(ws.params.nparams, 99);
  EXPECT_EQ(frontend.messages, Strings{"no room for another copy of the marked parameters"});
}

TEST_F(ParamCommandsTest, AddOffersTheEndAndInsertsWhatWasConfirmed) {
  add_command(ws, dialogs);
  // One past the three existing parameters, which is the position that appends.
  EXPECT_EQ(dialogs.offered_form.position, 4);
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//b", "//c", "//new"}));
  dialogs.add = false;
  add_command(ws, dialogs);
  EXPECT_EQ(ws.params.nparams, 4);
}

}  // namespace
}  // namespace qvex
