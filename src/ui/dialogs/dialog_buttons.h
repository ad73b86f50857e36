// The button row of the window's dialogs: OK and Cancel wired to accept and reject.
#pragma once

#include <QDialogButtonBox>

class QDialog;

namespace qvex::ui {

// The texts of the OK and Cancel buttons; null keeps the platform's own text.
struct ButtonTexts {
  const char* ok = "OK";
  const char* cancel = "Cancel";
};

// A button box of `dialog` with `buttons` (Ok, Cancel or both): Ok accepts the
// dialog, Cancel (and Escape) rejects it.
QDialogButtonBox* dialog_buttons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons,
                                 ButtonTexts texts = {});

// The usual pair.
inline QDialogButtonBox* ok_cancel_buttons(QDialog* dialog, ButtonTexts texts = {}) {
  return dialog_buttons(dialog, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, texts);
}

// Both buttons with the platform's texts.
inline constexpr ButtonTexts kPlatformButtonTexts{nullptr, nullptr};

}  // namespace qvex::ui
