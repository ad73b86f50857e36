// Add Parameter: position, label and numbers of a new parameter.
#pragma once

#include <QDialog>

#include "params/dialog_rules.h"

class QLineEdit;
class QSpinBox;

namespace qvex {

class AddParameterDialog : public QDialog {
  Q_OBJECT
 public:
  AddParameterDialog(const AddParamForm& form, QWidget* parent);
  // The fields as they stand (the form to store on Ok).
  AddParamForm form() const;

  QSpinBox* position() const { return position_; }
  QLineEdit* label() const { return label_; }
  QLineEdit* value() const { return value_; }
  QLineEdit* increment() const { return increment_; }
  QLineEdit* lower() const { return lower_; }
  QLineEdit* upper() const { return upper_; }

 private:
  AddParamForm form_;
  QSpinBox* position_;
  QLineEdit* label_;
  QLineEdit* value_;
  QLineEdit* increment_;
  QLineEdit* lower_;
  QLineEdit* upper_;
};

}  // namespace qvex
