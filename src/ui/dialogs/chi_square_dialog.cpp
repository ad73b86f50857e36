/*
 * Offers three exclusive sources for the standard deviation, with a field for a fixed value and a
 * spin box for a column. The constructor fills the widgets from a form, and form() reads them back
 * into a copy.
 */
#include "ui/dialogs/chi_square_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_buttons.h"

namespace qvex {

ChiSquareDialog::ChiSquareDialog(const ChiSquareForm& form, QWidget* parent)
    : QDialog(parent),
      form_(form),
      sqrt_y_(new QRadioButton("Std. Dev. = Sqrt(daty)", this)),
      fixed_sd_(new QRadioButton("Std. Deviation = ", this)),
      sd_column_(new QRadioButton("Std. Dev. column =", this)),
      standard_deviation_(new QLineEdit(QString::fromStdString(form.standard_deviation), this)),
      column_(new QSpinBox(this)) {
  setWindowTitle("Chi Square Options");
  auto* group = new QButtonGroup(this);
  // The button ids are the choice constants, so the form's choice finds its button directly.
  group->addButton(sqrt_y_, kChiSqrtY);
  group->addButton(fixed_sd_, kChiFixedSd);
  group->addButton(sd_column_, kChiSdColumn);
  // An unknown choice finds no button and checks none; form() then reports kChiSqrtY.
  if (QAbstractButton* b = group->button(form.choice)) b->setChecked(true);
  standard_deviation_->setMaxLength(static_cast<int>(kNumberFieldChars));
  // With column_max 0 the range is 1 to 1, and a stored column of 3 is clamped to 1.
  column_->setRange(1, std::max(1, form.column_max));
  column_->setValue(form.column);

  auto* grid = new QGridLayout;
  grid->addWidget(sqrt_y_, 0, 0, 1, 2);
  grid->addWidget(fixed_sd_, 1, 0);
  grid->addWidget(standard_deviation_, 1, 1);
  grid->addWidget(sd_column_, 2, 0);
  grid->addWidget(column_, 2, 1);

  auto* buttons = ui::ok_cancel_buttons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

ChiSquareForm ChiSquareDialog::form() const {
  ChiSquareForm f = form_;
  f.choice = fixed_sd_->isChecked()    ? kChiFixedSd
             : sd_column_->isChecked() ? kChiSdColumn
                                       : kChiSqrtY;
  // Value and column are read back whichever choice is active.
  f.standard_deviation = standard_deviation_->text().toStdString();
  f.column = column_->value();
  return f;
}

}  // namespace qvex
