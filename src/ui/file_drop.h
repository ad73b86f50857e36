// Files dropped on the window: each dropped local file is handed to a callback.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QWidget;

namespace qvex::ui {

// Watches a widget (the main window) for drags of local files: such a drag is
// accepted, and a drop hands the first file's path to `open` (the window then
// restores a state file or loads a data file, open_file of the session).
// Drags of anything else are left alone. The handler is a child of the widget.
class FileDropHandler : public QObject {
  Q_OBJECT

 public:
  FileDropHandler(QWidget* target, std::function<void(const std::string&)> open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const std::string&)> open_;
};

}  // namespace qvex::ui
