/*
 * Puts a text list on screen as one read-only block. The list is joined into a single string, and
 * a UTF-8 test on it decides how it is converted for the widget. The text is never turned back
 * into a list, so the outcome of the test is not kept.
 */
#include "ui/dialogs/information_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/text_blocks.h"
#include "ui/dialogs/dialog_buttons.h"
#include "ui/text_codec.h"

namespace qvex::ui {

InformationWindow::InformationWindow(const TextList& lines, QWidget* parent)
    : QDialog(parent), field_(new QPlainTextEdit(this)) {
  setWindowTitle("Information");
  setModal(true);
  resize(560, 380);
  field_->setReadOnly(true);
  field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const std::string text = list_text(lines);
  field_->setPlainText(to_widget_text(text, is_utf8(text)));
  auto* buttons = dialog_buttons(this, QDialogButtonBox::Ok, kPlatformButtonTexts);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(field_);
  layout->addWidget(buttons);
}

}  // namespace qvex::ui
