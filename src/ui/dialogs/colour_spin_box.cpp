/*
 * Maps between colour indices and names so that a spin box can show and take names. Typed text
 * passes through validate() and valueFromText(), which share one trimmed, case-insensitive lookup.
 */
#include "ui/dialogs/colour_spin_box.h"

#include "workspace/workspace.h"

namespace qvex {
namespace {

int colour_index(const QString& text) {
  for (size_t i = 0; i < kColourNames.size(); ++i)
    if (text.compare(QLatin1String(kColourNames[i]), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

}  // namespace

ColourSpinBox::ColourSpinBox(QWidget* parent) : QSpinBox(parent) {
  setRange(0, static_cast<int>(kColourNames.size()) - 1);
  setWrapping(true);
}

QString ColourSpinBox::textFromValue(int value) const {
  if (value < 0 || value >= static_cast<int>(kColourNames.size())) return QString();
  return QLatin1String(kColourNames[static_cast<size_t>(value)]);
}

// An unknown name keeps the current value.
int ColourSpinBox::valueFromText(const QString& text) const {
  const int i = colour_index(text.trimmed());
  return i < 0 ? value() : i;
}

// A full name is Acceptable and the start of one Intermediate, so typing can go on; empty text
// counts as a start too.
QValidator::State ColourSpinBox::validate(QString& text, int&) const {
  const QString t = text.trimmed();
  if (colour_index(t) >= 0) return QValidator::Acceptable;
  for (const char* name : kColourNames)
    if (QLatin1String(name).startsWith(t, Qt::CaseInsensitive)) return QValidator::Intermediate;
  return QValidator::Invalid;
}

}  // namespace qvex
