// Fitting Status: the iteration count, the best and worst errors and the parameters of a running
// fit.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace qvex {

// Filled by the fit every param_update iterations while it is open (show_status
// is called on the window thread). Cancel only closes it; the fit goes on.
class FittingStatusDialog : public QDialog {
  Q_OBJECT
 public:
  // The iterations field starts with `first_text` (the last message shown).
  // A non-empty `objective` (the window's additions) is shown on a line of
  // its own above the iterations, naming what the errors measure.
  FittingStatusDialog(const QString& first_text, QWidget* parent, const QString& objective = {});

  void show_status(int iterations, double best, double worst, const QString& param_lines);

  QLabel* iterations() const { return iterations_; }
  QLabel* best() const { return best_; }
  QLabel* worst() const { return worst_; }
  QPlainTextEdit* params() const { return params_; }
  QLabel* objective() const { return objective_; }  // null without one

 private:
  QLabel* iterations_;
  QLabel* best_;
  QLabel* worst_;
  QPlainTextEdit* params_;
  QLabel* objective_ = nullptr;
};

}  // namespace qvex
