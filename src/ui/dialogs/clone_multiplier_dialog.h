// Enter Clone Muliplier: how many copies Clone makes of every marked parameter.
#pragma once

#include <QDialog>

class QSpinBox;

namespace qvex {

class CloneMultiplierDialog : public QDialog {
  Q_OBJECT
 public:
  // The spin "Number" ranges over 1..max (at least 1) and starts at 1.
  CloneMultiplierDialog(int max, QWidget* parent);
  int multiplier() const;
  QSpinBox* number() const { return number_; }

 private:
  QSpinBox* number_;
};

}  // namespace qvex
