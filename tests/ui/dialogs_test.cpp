// The plain windows: Message, Confirmation, Information and Edit Function.
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "../session/session_fixture.h"
#include "ui/dialogs/confirm_box.h"
#include "ui/dialogs/edit_function_window.h"
#include "ui/dialogs/information_window.h"
#include "ui/dialogs/message_box.h"

namespace qvex::ui {
namespace {

// The text is cut after each full stop, and the blank that follows the stop stays at the head of
// the next line. So the second line is " Two." with its space, not "Two.".
TEST(MessageBoxTest, ShowsTheThreeLinesAndConfirmCloses) {
  MessageBox box("One. Two. Three. Four.");
  EXPECT_EQ(box.windowTitle(), "Message");
  EXPECT_EQ(box.line(0), "One.");
  EXPECT_EQ(box.line(1), " Two.");
  EXPECT_EQ(box.line(2), " Three.");
  // The lookup is by type alone and takes the first button found, so adding another button to the
  // window can change which one is clicked here.
  auto* confirm = box.findChild<QPushButton*>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->text(), "Confirm");
  box.show();
  QTest::mouseClick(confirm, Qt::LeftButton);
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_FALSE(box.isVisible());
}

TEST(ConfirmBoxTest, YAndNInEitherCaseAnswer) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int result;
  } cases[] = {
      {Qt::Key_Y, Qt::NoModifier, QDialog::Accepted},
      {Qt::Key_Y, Qt::ShiftModifier, QDialog::Accepted},
      {Qt::Key_N, Qt::NoModifier, QDialog::Rejected},
      {Qt::Key_N, Qt::ShiftModifier, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ConfirmBox box("File already exists continue?");
    EXPECT_EQ(box.windowTitle(), "Confirmation");
    // A new dialog's result is already 0, which is also QDialog::Rejected. Starting from -1 makes
    // the N cases pass only if the key really sets the result.
    box.setResult(-1);
    box.show();
    QTest::keyClick(&box, c.key, c.mods);
    EXPECT_EQ(box.result(), c.result);
    EXPECT_FALSE(box.isVisible());
  }
  ConfirmBox box("?");
  // The buttons are found by object name, so "yes" and "no" must stay as they are even if the
  // visible texts change.
  EXPECT_EQ(box.findChild<QPushButton*>("yes")->text(), "&Yes");
  EXPECT_EQ(box.findChild<QPushButton*>("no")->text(), "&No");
}

TEST(InformationWindowTest, ReadOnlyWrappedWithBothScrollBars) {
  TextList lines;
  lines.append("gaussian5: five peaks");
  lines.append("P1 background");
  InformationWindow w(lines);
  QPlainTextEdit* f = w.field();
  EXPECT_TRUE(f->isReadOnly());
  EXPECT_EQ(f->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(f->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Every list item gets a newline, the last one included, so two items give two newlines.
  EXPECT_EQ(f->toPlainText(), "gaussian5: five peaks\nP1 background\n");
}

TEST(EditFunctionWindowTest, OkBuildsTheNewListCancelKeepsNone) {
  testing::ScriptedFrontend fe;
  TextList lines;
  lines.append(" ");
  lines.append("main()");
  lines.append(" ");
  {
    EditFunctionWindow w(lines, fe);
    EXPECT_FALSE(w.field()->isReadOnly());
    // The blank-only first and last items stay visible as lines of their own in the field.
    EXPECT_EQ(w.field()->toPlainText(), " \nmain()\n \n");
    EXPECT_EQ(w.field()->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The 300 character line is longer than the window hands back: it returns cut to 255
    // characters, while its neighbours are untouched.
    w.field()->setPlainText(" \n" + QString(300, 'z') + "\nfitfunc()\n \n");
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    std::optional<TextList> out = w.take_result();
    ASSERT_TRUE(out);
    std::vector<std::string> got;
    for (const ListItem* l = out->head(); l; l = l->next) got.push_back(l->text);
    // The text ends in a newline, yet four items come back and not an empty fifth one.
    EXPECT_EQ(got, (std::vector<std::string>{" ", std::string(255, 'z'), "fitfunc()", " "}));
  }
  {
    EditFunctionWindow w(lines, fe);
    w.reject();
    EXPECT_FALSE(w.take_result());
  }
  // Neither the cut line nor the cancelled edit produces a message to the user.
  EXPECT_TRUE(fe.said().empty());
}

TEST(EditFunctionWindowTest, BytesThatAreNotUtf8ComeBackUnchanged) {
  testing::ScriptedFrontend fe;
  TextList lines;
  // In UTF-8, 0xb5 cannot start a character and 0xe9 must be followed by two continuation bytes,
  // not by "t". Decoding the line as UTF-8 would replace these bytes and lose them, so an accept
  // without edits must give back the same bytes.
  lines.append("/* \xb5s and \xe9t\xe9 */");
  EditFunctionWindow w(lines, fe);
  w.accept();
  std::optional<TextList> out = w.take_result();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->head()->text, "/* \xb5s and \xe9t\xe9 */");
}

}  // namespace
}  // namespace qvex::ui
