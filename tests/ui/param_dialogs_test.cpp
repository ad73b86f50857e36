#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include "params/param_ops.h"
#include "session_test_support.h"
#include "ui/dialogs/add_parameter_dialog.h"
#include "ui/dialogs/clone_multiplier_dialog.h"
#include "ui/dialogs/parameter_list_dialog.h"
#include "ui/dialogs/qt_param_dialogs.h"
#include "ui_test_support.h"

namespace qvex {
namespace {

using testing_support::add_params;
using testing_support::button;
using testing_support::labels_of;
using testing_support::when_modal;
using Strings = std::vector<std::string>;

class ParamDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { add_params(ws, {"a1", "b", "c", "d", "e"}); }
  Workspace ws;
  QWidget main_window;
  QtParamDialogs dialogs{&main_window};
};

TEST_F(ParamDialogsTest, ParameterListShowsTheMarksAndOkMarksTheSelectionInListOrder) {
  ASSERT_TRUE(mark_selection(ws, {4, 2}).ok());
  bool seen = false;
  when_modal([&](QWidget* w) {
    auto* d = qobject_cast<ParameterListDialog*>(w);
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_EQ(d->windowTitle(), "Parameter List");
    EXPECT_EQ(d->list()->count(), 5);
    EXPECT_EQ(d->list()->item(1)->text().toStdString(), ws.params.param_list.head()->next->text);
    EXPECT_EQ(d->chosen(), (std::vector<int>{2, 4}));
    d->list()->clearSelection();
    // a click, then a control-click: extended selection
    QListWidget* list = d->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(4)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    button(d, "OK")->click();
  });
  mark_command(ws, dialogs);
  ASSERT_TRUE(seen);
  EXPECT_EQ(marked_params(ws), (std::vector<int>{1, 5}));
  EXPECT_EQ(ws.params.param_list.head()->mark, 1);  // list order, not click order
}

TEST_F(ParamDialogsTest, ParameterListCancelAndEscapeChangeNothing) {
  ASSERT_TRUE(mark_selection(ws, {3}).ok());
  when_modal([](QWidget* w) {
    // Selecting all five rows makes a leak visible: if Cancel or Escape stored the selection, the
    // marks would be 1 to 5 instead of the single 3.
    static_cast<ParameterListDialog*>(w)->list()->selectAll();
    button(w, "Cancel")->click();
  });
  mark_command(ws, dialogs);
  when_modal([](QWidget* w) {
    static_cast<ParameterListDialog*>(w)->list()->selectAll();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  mark_command(ws, dialogs);
  EXPECT_EQ(marked_params(ws), std::vector<int>{3});
}

TEST_F(ParamDialogsTest, DeleteRemovesTheLinesChosenInTheList) {
  when_modal([](QWidget* w) {
    auto* d = static_cast<ParameterListDialog*>(w);
    // Rows 1 and 3 are b and d, which leaves a1, c and e in their old order.
    d->list()->item(1)->setSelected(true);
    d->list()->item(3)->setSelected(true);
    QTest::keyClick(d->list(), Qt::Key_Return);  // Enter is OK
  });
  delete_command(ws, dialogs);
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//c", "//e"}));
}

TEST_F(ParamDialogsTest, CloneAsksTheMultiplierOverItsRange) {
  when_modal([](QWidget* w) {
    static_cast<ParameterListDialog*>(w)->list()->item(0)->setSelected(true);
    when_modal([](QWidget* m) {
      auto* d = qobject_cast<CloneMultiplierDialog*>(m);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Enter Clone Muliplier");
      EXPECT_EQ(d->number()->minimum(), 1);
      EXPECT_EQ(d->number()->maximum(), 95);
      EXPECT_EQ(d->number()->value(), 1);
      d->number()->setValue(3);
      button(d, "OK")->click();
    });
    button(w, "OK")->click();
  });
  clone_command(ws, dialogs);
  EXPECT_EQ(labels_of(ws), (Strings{"//a1", "//b", "//c", "//d", "//e", "//a2", "//a3", "//a4"}));
  EXPECT_EQ(ws.params.marks.marked_count, 0);
}

TEST_F(ParamDialogsTest, AddParameterOffersItsDefaultsAndInsertsWhatWasTyped) {
  when_modal([](QWidget* w) {
    auto* d = qobject_cast<AddParameterDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Add Parameter");
    EXPECT_EQ(d->position()->minimum(), 1);
    // With five parameters the positions run from 1 to 6; the default 6 appends after the last
    // one.
    EXPECT_EQ(d->position()->maximum(), 6);
    EXPECT_EQ(d->position()->value(), 6);
    EXPECT_EQ(d->value()->text(), "1");
    EXPECT_EQ(d->increment()->text(), "0.333333");
    EXPECT_EQ(d->lower()->text(), "-1e+307");
    EXPECT_EQ(d->upper()->text(), "1e+307");
    EXPECT_EQ(d->label()->text(), " ");
    // Position 1 inserts ahead of a1, which moves to index 2. The label is typed without slashes
    // and stored as "//peak".
    d->position()->setValue(1);
    d->label()->setText("peak");
    d->value()->setText("2.5");
    button(d, "Ok")->click();
  });
  add_command(ws, dialogs);
  EXPECT_EQ(ws.params.nparams, 6);
  EXPECT_EQ(*ws.params.label[1], "//peak");
  EXPECT_EQ(ws.params.value[1], 2.5);
  EXPECT_EQ(*ws.params.label[2], "//a1");

  // The count stays at the 6 reached by the insertion above.
  when_modal([](QWidget* w) { button(w, "Cancel")->click(); });
  add_command(ws, dialogs);
  EXPECT_EQ(ws.params.nparams, 6);
}

}  // namespace
}  // namespace qvex
