/*
 * Shows the progress of a running fit in fields that can be read and copied but not edited. Until
 * the first show_status() call the two errors read "unknown", as do the iterations when no
 * starting text is given. Each call replaces the iterations, both errors and the parameter text,
 * while the objective keeps the text it was built with. The dialog holds no link to the fit.
 */
#include "ui/dialogs/fitting_status_dialog.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fit/fit_run.h"
#include "ui/dialogs/dialog_buttons.h"

namespace qvex {
namespace {

QLabel* value_field(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameShape(QFrame::StyledPanel);
  label->setMinimumWidth(160);
  // A QLabel's text cannot be selected by default; this lets the user copy a value.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

FittingStatusDialog::FittingStatusDialog(const QString& first_text, QWidget* parent,
                                         const QString& objective)
    : QDialog(parent),
      iterations_(value_field(first_text.isEmpty() ? "unknown" : first_text, this)),
      best_(value_field("unknown", this)),
      worst_(value_field("unknown", this)),
      params_(new QPlainTextEdit(this)) {
  setWindowTitle("Fitting Status");
  params_->setReadOnly(true);
  params_->setLineWrapMode(QPlainTextEdit::NoWrap);
  params_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  params_->setMinimumSize(420, 160);

  auto* fields = new QFormLayout;
  // Added before the other rows so that it stands on top; without a text there is neither a label
  // nor an empty row.
  if (!objective.isEmpty()) {
    objective_ = value_field(objective, this);
    fields->addRow("Objective", objective_);
  }
  fields->addRow("Number of Iterations", iterations_);
  fields->addRow("Best Summed Error", best_);
  fields->addRow("Worst Summed Error", worst_);

  auto* buttons = ui::dialog_buttons(this, QDialogButtonBox::Cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(params_);
  layout->addWidget(buttons);
}

void FittingStatusDialog::show_status(int iterations, double best, double worst,
                                      const QString& param_lines) {
  iterations_->setText(QString::fromStdString(format_status_iterations(iterations)));
  best_->setText(QString::fromStdString(format_status_error(best)));
  worst_->setText(QString::fromStdString(format_status_error(worst)));
  params_->setPlainText(param_lines);
}

}  // namespace qvex
