// The File menu's list of recent state files.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QAction;
class QMenu;

namespace qvex {
class RecentFiles;
namespace ui {

// A submenu "Recent State Files" inserted into `file_menu` right after
// `after` (the "~Restore Saved State..." item). It lists `recent` each time it
// opens, newest first with the mnemonics 1..8; choosing an entry hands its
// path to `open`. The submenu is disabled when the list is empty or while
// `enabled` says no (a fit runs, as for Restore Saved State).
class RecentFilesMenu : public QObject {
  Q_OBJECT

 public:
  RecentFilesMenu(QMenu* file_menu, QAction* after, RecentFiles& recent,
                  std::function<void(const std::string&)> open, std::function<bool()> enabled);

  QMenu* menu() const { return menu_; }
  // Rebuilds the entries from the list (also done when the File menu opens).
  void refresh();

 private:
  QMenu* menu_ = nullptr;
  RecentFiles& recent_;
  std::function<void(const std::string&)> open_;
  std::function<bool()> enabled_;
};

}  // namespace ui
}  // namespace qvex
