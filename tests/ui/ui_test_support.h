// Driving modal dialogs from a test: act on the next modal window once it is shown.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qvex::testing_support {

// Calls `act` with the modal dialog as soon as the event loop of its exec() runs.
inline void when_modal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

// The push button of `dialog` with the given text.
inline QPushButton* button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace qvex::testing_support
