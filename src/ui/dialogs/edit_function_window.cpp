/*
 * Shows a text list as one editable block and turns it back into a list on OK. The constructor
 * records in utf8_ how the text was decoded, and accept() encodes with the same flag, so both
 * directions agree. The new list waits in result_ until take_result() moves it out; after Cancel
 * there is none.
 */
#include "ui/dialogs/edit_function_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "session/text_blocks.h"
#include "ui/dialogs/dialog_buttons.h"
#include "ui/text_codec.h"
#include "workspace/frontend.h"

namespace qvex::ui {

EditFunctionWindow::EditFunctionWindow(const TextList& lines, Frontend& frontend, QWidget* parent)
    : QDialog(parent), field_(new QPlainTextEdit(this)), frontend_(frontend) {
  setWindowTitle("Edit Function");
  setModal(true);
  resize(640, 480);
  field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  field_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const std::string text = list_text(lines);
  utf8_ = is_utf8(text);
  field_->setPlainText(to_widget_text(text, utf8_));
  auto* buttons = ok_cancel_buttons(this, kPlatformButtonTexts);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(field_);
  layout->addWidget(buttons);
}

// A memory failure shows its message and closes as Cancel.
void EditFunctionWindow::accept() {
  Status status;
  const QString text = field_->toPlainText();  // a text without a line end gets no extra line
  result_ = lines_from_text(from_widget_text(text, utf8_), status);
  if (!result_) {
    frontend_.show_message(status.message);
    reject();
    return;
  }
  // Reached only with a list in result_, so an accepted dialog has one to take.
  QDialog::accept();
}

}  // namespace qvex::ui
