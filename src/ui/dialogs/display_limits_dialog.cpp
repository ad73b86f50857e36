/*
 * Turns four strings into four editable lines and hands the edited strings back in the same order.
 * Nothing here parses or checks a number: the caller gets raw text and reads the dialog's result
 * to tell OK from Cancel.
 */
#include "ui/dialogs/display_limits_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_buttons.h"

namespace qvex {

DisplayLimitsDialog::DisplayLimitsDialog(const std::array<std::string, 4>& fields, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Enter Display Limits");
  static const char* const kLabels[4] = {"xmin", "xmax", "ymin", "ymax"};
  auto* form = new QFormLayout;
  for (size_t i = 0; i < 4; ++i) {
    edits_[i] = new QLineEdit(QString::fromStdString(fields[i]));
    // Set after the text, so a starting string longer than 20 characters is cut as well.
    edits_[i]->setMaxLength(20);
    edits_[i]->setObjectName(kLabels[i]);
    form->addRow(kLabels[i], edits_[i]);
  }
  auto* buttons = ui::ok_cancel_buttons(this, ui::kPlatformButtonTexts);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

std::array<std::string, 4> DisplayLimitsDialog::fields() const {
  std::array<std::string, 4> out;
  for (size_t i = 0; i < 4; ++i) out[i] = edits_[i]->text().toStdString();
  return out;
}

}  // namespace qvex
