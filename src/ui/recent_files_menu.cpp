/*
 * Keeps a submenu of the File menu in step with the recent-files list. The constructor inserts it
 * once, and each opening of the File menu rebuilds its entries from the list, which is held by
 * reference and so must outlive this object.
 */
#include "ui/recent_files_menu.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include "session/recent_files.h"

namespace qvex::ui {

RecentFilesMenu::RecentFilesMenu(QMenu* file_menu, QAction* after, RecentFiles& recent,
                                 std::function<void(const std::string&)> open,
                                 std::function<bool()> enabled)
    : QObject(file_menu), recent_(recent), open_(std::move(open)), enabled_(std::move(enabled)) {
  menu_ = new QMenu(QStringLiteral("Rece&nt State Files"), file_menu);
  menu_->setObjectName(QStringLiteral("recentStateFiles"));
  // after "~Restore Saved State...": before the item that follows it
  const QList<QAction*> items = file_menu->actions();
  const qsizetype at = items.indexOf(after);
  // An action that is not in the menu (index -1) or is its last item gives null here, and
  // insertMenu then appends at the end.
  QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
  file_menu->insertMenu(before, menu_);
  connect(file_menu, &QMenu::aboutToShow, this, &RecentFilesMenu::refresh);
  refresh();
}

void RecentFilesMenu::refresh() {
  menu_->clear();
  int n = 0;
  for (const std::string& path : recent_.files()) {
    QString name = QFile::decodeName(path.c_str());
    name.replace('&', QStringLiteral("&&"));  // an "&" of the name is no mnemonic
    QAction* item = menu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(name));
    // The path is captured by copy because the click comes long after the loop's reference is
    // gone.
    connect(item, &QAction::triggered, this, [this, path] { open_(path); });
  }
  // An empty `enabled` function counts as yes.
  menu_->menuAction()->setEnabled(n > 0 && (!enabled_ || enabled_()));
}

}  // namespace qvex::ui
