/*
 * Puts a question in a modal dialog and turns a button or a key into its result. The text goes
 * through confirm_text() before it is shown; both the buttons and keyPressEvent() end in accept()
 * or reject().
 */
#include "ui/dialogs/confirm_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/message_lines.h"

namespace qvex::ui {

ConfirmBox::ConfirmBox(const std::string& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Confirmation");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromStdString(confirm_text(text)), this);
  // Plain text keeps characters such as < in the question from being read as markup.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* buttons = new QHBoxLayout;
  auto* yes = new QPushButton("&Yes", this);
  auto* no = new QPushButton("&No", this);
  yes->setObjectName("yes");
  no->setObjectName("no");
  // Enter answers Yes unless the focus is on No.
  yes->setDefault(true);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  layout->addLayout(buttons);
}

// Y and N in either case act as the buttons, without Alt.
void ConfirmBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Y:
      accept();
      return;
    case Qt::Key_N:
      reject();
      return;
    default:
      // The other keys keep their QDialog meaning, Escape for reject among them.
      QDialog::keyPressEvent(event);
  }
}

}  // namespace qvex::ui
