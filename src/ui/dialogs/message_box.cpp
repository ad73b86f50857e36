/*
 * Shows a message as three labels above one button that accepts the dialog. The beep hangs on the
 * show event, so building the box is silent and showing it sounds.
 */
#include "ui/dialogs/message_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/message_lines.h"

namespace qvex::ui {

MessageBox::MessageBox(const std::string& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Message");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  const std::array<std::string, 3> parts = split_message_lines(text);
  for (int i = 0; i < 3; ++i) {
    lines_[i] = new QLabel(QString::fromStdString(parts[i]), this);
    // By default QLabel guesses whether a text is rich text; a message that looks like markup
    // would then be rendered instead of shown as written.
    lines_[i]->setTextFormat(Qt::PlainText);
    layout->addWidget(lines_[i]);
  }
  auto* confirm = new QPushButton("Confirm", this);
  confirm->setDefault(true);
  confirm->setAutoDefault(true);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(confirm, 0, Qt::AlignHCenter);
  // wide enough for a usual message on one line and the title on the frame
  setMinimumWidth(fontMetrics().averageCharWidth() * 44);
}

// An index outside 0 to 2 gives an empty string.
QString MessageBox::line(int i) const {
  return i >= 0 && i < 3 ? lines_[i]->text() : QString();
}

void MessageBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QApplication::beep();
}

}  // namespace qvex::ui
