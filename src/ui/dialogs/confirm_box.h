// The "Confirmation" box: a question with "Yes" and "No"; the keys Y and N answer it.
#pragma once

#include <QDialog>

#include <string>

namespace qvex::ui {

// exec() returns Accepted for Yes, Rejected for No (and for Escape).
class ConfirmBox : public QDialog {
  Q_OBJECT

 public:
  explicit ConfirmBox(const std::string& text, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qvex::ui
