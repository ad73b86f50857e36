// Chi Square Options: which standard deviation the chi-square objective uses.
#pragma once

#include <QDialog>

#include "params/dialog_rules.h"

class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace qvex {

// The caller runs the dialog, then fetches the result with form(); the form passed in is copied
// and stays unchanged.
class ChiSquareDialog : public QDialog {
  Q_OBJECT
 public:
  ChiSquareDialog(const ChiSquareForm& form, QWidget* parent);
  ChiSquareForm form() const;

  QRadioButton* sqrt_y() const { return sqrt_y_; }
  QRadioButton* fixed_sd() const { return fixed_sd_; }
  QRadioButton* sd_column() const { return sd_column_; }
  QLineEdit* standard_deviation() const { return standard_deviation_; }
  QSpinBox* column() const { return column_; }

 private:
  // Copy of the initial form, the base that form() fills in.
  ChiSquareForm form_;
  // The widgets are children of the dialog, which deletes them.
  QRadioButton* sqrt_y_;
  QRadioButton* fixed_sd_;
  QRadioButton* sd_column_;
  QLineEdit* standard_deviation_;
  QSpinBox* column_;
};

}  // namespace qvex
