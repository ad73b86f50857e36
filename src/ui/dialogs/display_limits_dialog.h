// "Enter Display Limits" dialog: four fields for the view's xmin, xmax, ymin and ymax.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;

namespace qvex {

class DisplayLimitsDialog : public QDialog {
  Q_OBJECT

 public:
  // `fields` fill xmin, xmax, ymin, ymax; each field takes at most 20 characters.
  explicit DisplayLimitsDialog(const std::array<std::string, 4>& fields, QWidget* parent = nullptr);
  // The texts as the user left them.
  std::array<std::string, 4> fields() const;
  QLineEdit* field(int i) const { return edits_[static_cast<size_t>(i)]; }

 private:
  std::array<QLineEdit*, 4> edits_{};
};

}  // namespace qvex
