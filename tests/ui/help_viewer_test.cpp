// The "Select Help Item" chooser: its lists, the refill on a topic choice, and how it closes.
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <string>

#include "help/help.h"
#include "text/text_list.h"
#include "ui/help_viewer.h"

namespace {

QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

void click_line(QListWidget* list, int row) {
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list widget around it.
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

class HelpViewerTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init() before and cleanup() after each test function, so each starts with a
  // freshly read session. In the help text "nowhere" is listed under B but has no section of its
  // own, which makes it the line that names no item.
  void init() {
    QVERIFY(dir_.isValid());
    const std::string path = dir_.filePath("qvexhelp.hlp").toStdString();
    FILE* f = std::fopen(path.c_str(), "w");
    QVERIFY(f != nullptr);
    std::fputs(
        "<index>\nA\nB\n<A>\nA one\nA two\n<B>\nB one\nnowhere\n"
        "<A one>\ntext of A one\n<A two>\ntext of A two\n<B one>\ntext of B one\n",
        f);
    std::fclose(f);
    QVERIFY(session_.start({dir_.path().toStdString()}).ok());
  }
  void cleanup() { session_.finish(); }

  // Nothing is clicked here: the chooser fills the second list from the first topic by itself.
  void listsTopicsAndTheFirstTopicsSubTopics() {
    qvex::HelpChooser chooser(session_);
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Select Help Item"));
    QCOMPARE(texts(chooser.topic_list()), (QStringList{"A", "B"}));
    QCOMPARE(texts(chooser.sub_topic_list()), (QStringList{"A one", "A two"}));
  }

  void selectingATopicRefillsTheSubTopicsAndALineOpensIt() {
    qvex::HelpChooser chooser(session_);
    chooser.show();
    // The clicks need a window that is on screen and laid out, or the item rectangles may not be
    // valid yet.
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    click_line(chooser.topic_list(), 1);
    QCOMPARE(texts(chooser.sub_topic_list()), (QStringList{"B one", "nowhere"}));
    // Going back to A shows that a refill replaces the old lines instead of adding to them.
    click_line(chooser.topic_list(), 0);
    QCOMPARE(texts(chooser.sub_topic_list()), (QStringList{"A one", "A two"}));
    click_line(chooser.sub_topic_list(), 1);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QVERIFY(!chooser.isVisible());
    auto text = session_.take_chosen();
    QVERIFY(text.has_value());
    // The head of the list is skipped; the first line of the text is the item after it.
    QCOMPARE(QString::fromStdString(text->head()->next->text), QStringLiteral("text of A two"));
  }

  void aLineNamingNoItemClosesWithoutChoosing() {
    qvex::HelpChooser chooser(session_);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // Topic B must be chosen first, as "nowhere" is the second line of its list only.
    click_line(chooser.topic_list(), 1);
    click_line(chooser.sub_topic_list(), 1);
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QVERIFY(!chooser.isVisible());
    // A rejected chooser must leave nothing in the session for a caller to take.
    QVERIFY(!session_.take_chosen().has_value());
  }

  void cancelClosesWithoutChoosing() {
    qvex::HelpChooser chooser(session_);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QTest::mouseClick(chooser.cancel_button(), Qt::LeftButton);
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QVERIFY(!chooser.isVisible());
  }

  void helpCommandShowsTheChosenTextOrTheMessage() {
    QStringList shown, messages;
    auto show_text = [&](const qvex::TextList& t) {
      shown << QString::fromStdString(t.head()->next->text);
    };
    auto show_message = [&](const std::string& m) { messages << QString::fromStdString(m); };
    // The chooser runs modally: choose "B one" once it is up.
    QTimer::singleShot(0, [] {
      auto* chooser = qobject_cast<qvex::HelpChooser*>(QApplication::activeModalWidget());
      QVERIFY(chooser != nullptr);
      // Changing the current row refills the sub-topics just as a click does, so item 0 below is
      // "B one".
      chooser->topic_list()->setCurrentRow(1);
      auto* list = chooser->sub_topic_list();
      emit list->itemActivated(list->item(0));
    });
    qvex::run_help_viewer(nullptr, {dir_.path().toStdString()}, show_message, show_text);
    QCOMPARE(shown, QStringList{"text of B one"});
    QVERIFY(messages.isEmpty());
    // A folder without the help file leads to the message alone. No timer is set for this call, so
    // a chooser opening here would wait for ever.
    QTemporaryDir empty;
    qvex::run_help_viewer(nullptr, {empty.path().toStdString()}, show_message, show_text);
    QCOMPARE(messages, QStringList{"cannot open helpfile qvexhelp.hlp"});
    // Still the one text from the first call: the failed one showed none.
    QCOMPARE(shown.size(), 1);
  }

 private:
  QTemporaryDir dir_;
  qvex::HelpSession session_;
};

QTEST_MAIN(HelpViewerTest)
#include "help_viewer_test.moc"
