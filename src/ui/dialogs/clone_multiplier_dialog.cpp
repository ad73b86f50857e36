/*
 * Asks for one whole number, starting at 1, and returns what the spin box holds.
 */
#include "ui/dialogs/clone_multiplier_dialog.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/dialog_buttons.h"

namespace qvex {

CloneMultiplierDialog::CloneMultiplierDialog(int max, QWidget* parent)
    : QDialog(parent), number_(new QSpinBox(this)) {
  setWindowTitle("Enter Clone Muliplier");
  // A max of 0 or less still gives the range 1 to 1.
  number_->setRange(1, std::max(1, max));
  number_->setValue(1);

  auto* fields = new QFormLayout;
  fields->addRow("Number", number_);
  auto* buttons = ui::ok_cancel_buttons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  number_->setFocus();
  // wide enough for the whole title
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 140);
}

// The spin box enforces its range even for typed input, so the result is at least 1.
int CloneMultiplierDialog::multiplier() const {
  return number_->value();
}

}  // namespace qvex
