/*
 * Runs a modeless editor over the session's parameters while a worker does the evaluating.
 * open_editor() starts an edit and fills the fields; Update, Accept and Cancel each put a request
 * to the evaluator and go on only if it is taken. The worker's completion comes back through gui_
 * to evaluation_done() on the GUI thread, which enables the controls again. Closing hides the
 * window and keeps the object, so an evaluation begun by Accept can end after the window has left
 * the screen.
 */
#include "ui/dialogs/edit_parameter_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "params/dialog_rules.h"

namespace qvex {
namespace {

QLineEdit* number_field(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(static_cast<int>(kNumberFieldChars));
  return edit;
}

}  // namespace

EditParameterDialog::EditParameterDialog(Session& session, QWidget* parent)
    : QDialog(parent),
      session_(session),
      ws_(session.workspace()),
      state_(session.edit_state()),
      evaluator_(session.edit_evaluator()),
      labels_(new QComboBox(this)),
      value_(number_field(this)),
      increment_(number_field(this)),
      lower_(number_field(this)),
      upper_(number_field(this)),
      update_(new QPushButton("Update", this)),
      accept_(new QPushButton("Accept", this)),
      cancel_(new QPushButton("Cancel", this)) {
  setWindowTitle("Edit Parameter");
  setModal(false);
  labels_->setMinimumContentsLength(24);
  // Enter anywhere in the window is Update
  update_->setDefault(true);
  // Buttons in a QDialog are auto-default, and one with the focus would take Enter for itself;
  // switching that off keeps Enter on Update.
  accept_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* fields = new QFormLayout;
  fields->addRow("Value", value_);
  fields->addRow("Increment", increment_);
  fields->addRow("Lower Limit", lower_);
  fields->addRow("Upper Limit", upper_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(update_);
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labels_);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  // activated comes only from a user's choice, so the setCurrentIndex() in open_editor() does not
  // run label_chosen().
  connect(labels_, &QComboBox::activated, this, &EditParameterDialog::label_chosen);
  connect(update_, &QPushButton::clicked, this, &EditParameterDialog::update_parameter);
  connect(accept_, &QPushButton::clicked, this, &EditParameterDialog::accept_parameter);
  connect(cancel_, &QPushButton::clicked, this, &EditParameterDialog::cancel_edit);
  // The worker only posts the call: the evaluation's results are handed over
  // under the evaluator's own lock, never through the posted call.
  evaluator_.set_done([this] { gui_.post([this] { evaluation_done(); }); });
}

// Once set_done has returned the worker posts nothing more to this window; what
// it posted before goes with the window.
EditParameterDialog::~EditParameterDialog() {
  evaluator_.set_done(nullptr);
  // A window destroyed while open does not pass through close_editor(), so the session is told
  // here.
  if (isVisible()) session_.set_edit_window_open(false);
}

// A window already open is only raised and keeps the text typed so far; the fields are filled
// again only on a real opening.
bool EditParameterDialog::open_editor() {
  if (isVisible()) {
    raise();
    activateWindow();
    return true;
  }
  if (evaluator_.busy()) return false;
  begin_edit(ws_, state_);
  labels_->clear();
  // The count is clamped, so the loop reads no label beyond label[MAX_PARAMS].
  const int n = std::clamp(ws_.params.nparams, 0, MAX_PARAMS);
  for (int i = 1; i <= n; ++i) {
    // A parameter without a label still gets an empty row, which keeps row i - 1 standing for
    // parameter i.
    const std::optional<std::string>& label = ws_.params.label[i];
    labels_->addItem(QString::fromStdString(label ? *label : std::string()));
  }
  // Parameters count from 1 and rows from 0: edit_index 3 selects row 2.
  labels_->setCurrentIndex(state_.edit_index - 1);
  fill_fields();
  set_waiting(false);
  // The size has to be settled first, because the placement below is worked out from height().
  adjustSize();
  setGeometry(
      QRect(QPoint(ws_.settings.placement.param_win_x,
                   edit_window_top(ws_.settings.placement.param_win_y, height(), screen_height())),
            size()));
  session_.set_edit_window_open(true);
  show();
  raise();
  activateWindow();
  return true;
}

int EditParameterDialog::screen_height() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

void EditParameterDialog::fill_fields() {
  const EditFields f = edit_fields(ws_, state_.edit_index);
  value_->setText(QString::fromStdString(f.value));
  increment_->setText(QString::fromStdString(f.increment));
  lower_->setText(QString::fromStdString(f.lower));
  upper_->setText(QString::fromStdString(f.upper));
}

EditFields EditParameterDialog::fields() const {
  return {value_->text().toStdString(), increment_->text().toStdString(),
          lower_->text().toStdString(), upper_->text().toStdString()};
}

// Text typed for the previous parameter but not sent with Update is replaced by the new
// parameter's values.
void EditParameterDialog::label_chosen(int index) {
  if (index < 0 || evaluator_.busy()) return;
  state_.edit_index = index + 1;
  fill_fields();
  value_->setFocus();
}

// The number fields stay editable while waiting; only the controls that choose a parameter or make
// a request are disabled.
void EditParameterDialog::set_waiting(bool waiting) {
  for (QWidget* w : std::initializer_list<QWidget*>{labels_, update_, accept_, cancel_})
    w->setEnabled(!waiting);
}

void EditParameterDialog::update_parameter() {
  if (!evaluator_.request_update(state_.edit_index, fields())) return;
  set_waiting(true);
}

// Closes without waiting for the evaluation it asked for; evaluation_finished still follows from
// the hidden window.
void EditParameterDialog::accept_parameter() {
  if (!evaluator_.request_update(state_.edit_index, fields())) return;
  close_editor();
}

// The Cancel button, reject() and closeEvent() all end here. A refused request leaves the window
// open.
void EditParameterDialog::cancel_edit() {
  if (!evaluator_.request_cancel()) return;
  close_editor();
}

void EditParameterDialog::close_editor() {
  state_.ignore_next_move = true;
  hide();
  // The session is updated before the signal, so a slot on editor_closed finds the window already
  // reported as closed.
  session_.set_edit_window_open(false);
  emit editor_closed();
}

void EditParameterDialog::evaluation_done() {
  // If another evaluation is queued or running by the time the posted call arrives, the controls
  // stay disabled until that one reports.
  if (evaluator_.busy()) return;
  set_waiting(false);
  if (isVisible()) value_->setFocus();
  emit evaluation_finished();
}

void EditParameterDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves delivered while the window is hidden must not overwrite the stored place.
  if (!isVisible()) return;
  const QRect g = geometry();
  edit_window_moved(state_, ws_.settings.placement, g.x(),
                    edit_window_settings_y(g.y(), g.height(), screen_height()));
}

// The title bar's close is Cancel; while an evaluation runs it waits like the buttons.
void EditParameterDialog::closeEvent(QCloseEvent* event) {
  // Qt hides a window whose close event is accepted. Ignoring it leaves the hiding to
  // close_editor(), which runs only when the cancel request is taken.
  event->ignore();
  cancel_edit();
}

void EditParameterDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  value_->setFocus();
}

}  // namespace qvex
