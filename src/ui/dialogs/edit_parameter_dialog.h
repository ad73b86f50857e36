// Edit Parameter: the modeless window that changes one parameter at a time and shows the result.
#pragma once

#include <QDialog>

#include "session/session.h"
#include "ui/gui_queue.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qvex {

// Update (or Enter) stores the four fields and evaluates on the window's own
// worker, so a slow or looping fit function never freezes the window ("Abort
// Fit" stops it); Accept does the same and closes; Cancel (or Escape) brings back
// the values from before the window opened. While an evaluation runs the label
// box and the buttons wait for it.
class EditParameterDialog : public QDialog {
  Q_OBJECT
 public:
  // Uses the session's evaluator and Edit Parameter state; tells the session
  // while it is open.
  EditParameterDialog(Session& session, QWidget* parent);
  ~EditParameterDialog() override;

  // Opens (or raises) the window at its stored place on the current parameters.
  // Refused while an evaluation from an earlier opening still runs.
  bool open_editor();
  // Whether an evaluation is queued or running (the window's rules treat it as a fit).
  bool evaluating() const { return evaluator_.busy(); }

  QComboBox* labels() const { return labels_; }
  QLineEdit* value() const { return value_; }
  QLineEdit* increment() const { return increment_; }
  QLineEdit* lower() const { return lower_; }
  QLineEdit* upper() const { return upper_; }
  QPushButton* update_button() const { return update_; }
  QPushButton* accept_button() const { return accept_; }
  QPushButton* cancel_button() const { return cancel_; }

 signals:
  // An evaluation has ended (the menus may change).
  void evaluation_finished();
  // The window was closed by Accept or Cancel.
  void editor_closed();

 public slots:
  void update_parameter();
  void accept_parameter();
  void cancel_edit();
  void reject() override { cancel_edit(); }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private slots:
  void label_chosen(int index);
  void evaluation_done();

 private:
  int screen_height() const;
  void fill_fields();
  EditFields fields() const;
  void set_waiting(bool waiting);
  void close_editor();

  Session& session_;
  Workspace& ws_;
  EditParamState& state_;
  EditEvaluator& evaluator_;
  QComboBox* labels_;
  QLineEdit* value_;
  QLineEdit* increment_;
  QLineEdit* lower_;
  QLineEdit* upper_;
  QPushButton* update_;
  QPushButton* accept_;
  QPushButton* cancel_;
  ui::GuiQueue gui_;  // how the worker's "evaluation done" reaches this window
};

}  // namespace qvex
