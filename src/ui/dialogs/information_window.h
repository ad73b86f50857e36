// The Information window: a text list shown read-only, with word wrap, both scroll bars and OK.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace qvex {
class TextList;
namespace ui {

class InformationWindow : public QDialog {
  Q_OBJECT

 public:
  // Each line of `lines` followed by a line end.
  explicit InformationWindow(const TextList& lines, QWidget* parent = nullptr);
  QPlainTextEdit* field() const { return field_; }

 private:
  QPlainTextEdit* field_;
};

}  // namespace ui
}  // namespace qvex
