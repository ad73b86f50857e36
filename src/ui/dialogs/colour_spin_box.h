// A spin button over the eight colour names.
#pragma once

#include <QSpinBox>

namespace qvex {

// Its value is the colour index 0..7; it shows and accepts the colour's name.
class ColourSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit ColourSpinBox(QWidget* parent);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};

}  // namespace qvex
