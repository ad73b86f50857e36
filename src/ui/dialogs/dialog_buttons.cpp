/*
 * Creates a dialog's button box, optionally relabels OK and Cancel, and wires it to close the
 * dialog.
 */
#include "ui/dialogs/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>

namespace qvex::ui {

QDialogButtonBox* dialog_buttons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons,
                                 ButtonTexts texts) {
  auto* box = new QDialogButtonBox(buttons, dialog);
  // button() gives null for a button that wasn't requested; a null text keeps Qt's standard label.
  if (QPushButton* ok = box->button(QDialogButtonBox::Ok); ok && texts.ok) ok->setText(texts.ok);
  if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel); cancel && texts.cancel)
    cancel->setText(texts.cancel);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

}  // namespace qvex::ui
