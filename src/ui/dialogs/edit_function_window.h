// The Edit Function window: a text list in an editable monospace field, with OK and Cancel.
#pragma once

#include <QDialog>

#include <optional>

#include "text/text_list.h"

class QPlainTextEdit;

namespace qvex {
class Frontend;
namespace ui {

class EditFunctionWindow : public QDialog {
  Q_OBJECT

 public:
  // Opens on each line of `lines` followed by a line end. `frontend` shows
  // the message of a memory failure on OK.
  EditFunctionWindow(const TextList& lines, Frontend& frontend, QWidget* parent = nullptr);
  QPlainTextEdit* field() const { return field_; }
  // After OK: the new list (one entry per line, cut to 255 characters).
  std::optional<TextList> take_result() { return std::move(result_); }

  void accept() override;

 private:
  QPlainTextEdit* field_;
  Frontend& frontend_;
  bool utf8_ = true;
  std::optional<TextList> result_;
};

}  // namespace ui
}  // namespace qvex
