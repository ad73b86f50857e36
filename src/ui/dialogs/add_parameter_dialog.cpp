/*
 * Builds the entry form for a new parameter from a given AddParamForm and hands back an edited
 * copy on request. Numbers stay text here: nothing is parsed or checked, and the caller's form
 * isn't written to.
 */
#include "ui/dialogs/add_parameter_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_buttons.h"

namespace qvex {
namespace {

QLineEdit* field(const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  // QLineEdit also cuts text it already holds to this length, so a longer initial value is shown
  // shortened.
  edit->setMaxLength(static_cast<int>(kNumberFieldChars));
  return edit;
}

}  // namespace

AddParameterDialog::AddParameterDialog(const AddParamForm& form, QWidget* parent)
    : QDialog(parent),
      form_(form),
      position_(new QSpinBox(this)),
      label_(field(form.label, this)),
      value_(field(form.value, this)),
      increment_(field(form.increment, this)),
      lower_(field(form.lower, this)),
      upper_(field(form.upper, this)) {
  setWindowTitle("Add Parameter");
  // The range must come first: a spin box clamps to its current range, by default 0 to 99, so
  // position 120 would become 99.
  position_->setRange(1, form.position_max);
  position_->setValue(form.position);

  auto* fields = new QFormLayout;
  fields->addRow("Parameter no", position_);
  fields->addRow("Label", label_);
  fields->addRow("Value", value_);
  fields->addRow("Increment", increment_);
  fields->addRow("Lower Limit", lower_);
  fields->addRow("Upper Limit", upper_);

  auto* buttons = ui::ok_cancel_buttons(this, {"Ok", "Cancel"});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  label_->setFocus();
}

AddParamForm AddParameterDialog::form() const {
  // Starting from the stored form preserves members without a widget, such as position_max.
  AddParamForm f = form_;
  f.position = position_->value();
  f.label = label_->text().toStdString();
  f.value = value_->text().toStdString();
  f.increment = increment_->text().toStdString();
  f.lower = lower_->text().toStdString();
  f.upper = upper_->text().toStdString();
  return f;
}

}  // namespace qvex
