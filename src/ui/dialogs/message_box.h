// The "Message" box: a message in three lines and a "Confirm" button.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace qvex::ui {

// Shows split_message_lines of the text; beeps when it opens.
class MessageBox : public QDialog {
  Q_OBJECT

 public:
  explicit MessageBox(const std::string& text, QWidget* parent = nullptr);
  // The three lines as shown.
  QString line(int i) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* lines_[3] = {};
};

}  // namespace qvex::ui
