// The window's file integration: the recent state files submenu and dropped files.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtTest>
#include <string>
#include <vector>

#include "session/recent_files.h"
#include "ui/file_drop.h"
#include "ui/recent_files_menu.h"

class FileIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  // The submenu must sit right after the given Restore action, ahead of Save, although Save was in
  // the menu before it.
  void recentFilesFollowRestoreAndOpenTheChosenFile() {
    QMenu file;
    QAction* restore = file.addAction("&Restore Saved State...");
    QAction* save = file.addAction("&Save State as...");
    qvex::RecentFiles recent("");
    recent.add("/w/a.qvex");
    // The path added last is listed first. Its ampersand is doubled in the entry text, since a
    // single one would mark a shortcut letter as the one before the number does.
    recent.add("/w/b & c.ini");
    std::vector<std::string> opened;
    qvex::ui::RecentFilesMenu menu(&file, restore, recent,
                                   [&](const std::string& p) { opened.push_back(p); }, {});
    const QList<QAction*> items = file.actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0], restore);
    QCOMPARE(items[1], menu.menu()->menuAction());
    QCOMPARE(items[2], save);
    QVERIFY(menu.menu()->menuAction()->isEnabled());
    const QList<QAction*> entries = menu.menu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->text(), QStringLiteral("&1 /w/b && c.ini"));
    QCOMPARE(entries[1]->text(), QStringLiteral("&2 /w/a.qvex"));
    // The callback gets the plain path, not the entry's text with its number.
    entries[1]->trigger();
    QCOMPARE(opened, std::vector<std::string>{"/w/a.qvex"});
  }

  void recentFilesAreDisabledWhenEmptyOrRefused() {
    QMenu file;
    QAction* restore = file.addAction("&Restore Saved State...");
    qvex::RecentFiles recent("");
    // The lambda holds this by reference, so changing it changes the answer, but the menu takes
    // that up only on refresh(). An empty list disables the menu even while opening is allowed.
    bool allowed = true;
    qvex::ui::RecentFilesMenu menu(
        &file, restore, recent, [](const std::string&) {}, [&] { return allowed; });
    QVERIFY(!menu.menu()->menuAction()->isEnabled());
    QCOMPARE(file.actions().last(), menu.menu()->menuAction());  // restore was the last item
    recent.add("/w/a.qvex");
    menu.refresh();
    QVERIFY(menu.menu()->menuAction()->isEnabled());
    allowed = false;  // a fit runs
    menu.refresh();
    QVERIFY(!menu.menu()->menuAction()->isEnabled());
  }

  void aDroppedFileIsOpenedOtherDragsAreNot() {
    QWidget window;
    std::vector<std::string> opened;
    new qvex::ui::FileDropHandler(&window, [&](const std::string& p) { opened.push_back(p); });
    QVERIFY(window.acceptDrops());

    QMimeData text;
    text.setText("not a file");
    // The event keeps only a pointer to the mime data, which must outlive it. sendEvent delivers
    // directly, so the outcome can be read on the next line.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    // One local file among the URLs is enough for the drag to be accepted. The web address is
    // passed over, so the callback runs once, with the local path.
    files.setUrls({QUrl("https://example.org/x.dat"), QUrl::fromLocalFile("/w/peaks.dat")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(opened, std::vector<std::string>{"/w/peaks.dat"});
  }
};

// Supplies main() and runs the private slots as tests. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(FileIntegrationTest)
#include "file_integration_test.moc"
