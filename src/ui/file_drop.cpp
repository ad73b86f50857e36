/*
 * Filters a widget's events and turns a file drop into a call of the open callback. Enter and move
 * events only settle whether the drag is accepted; the drop looks the path up again and passes it
 * on.
 */
#include "ui/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace qvex::ui {
namespace {

// The path of the first local file of a drag, or "" when it holds none.
std::string first_local_file(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  // Other URLs are skipped: a web link followed by the local file /tmp/a.dat gives /tmp/a.dat.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  return {};
}

}  // namespace

FileDropHandler::FileDropHandler(QWidget* target, std::function<void(const std::string&)> open)
    : QObject(target), open_(std::move(open)) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool FileDropHandler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (first_local_file(drag->mimeData()).empty()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string path = first_local_file(drop->mimeData());
    if (path.empty()) return false;
    drop->acceptProposedAction();
    open_(path);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qvex::ui
