// Parameter List: chooses the parameters to mark, delete or clone.
#pragma once

#include <QDialog>
#include <vector>

#include "workspace/workspace.h"

class QListWidget;

namespace qvex {

// Lists every parameter line with the marked ones selected (multiple, extended
// selection). On OK, chosen() gives the selected parameters in list order.
class ParameterListDialog : public QDialog {
  Q_OBJECT
 public:
  ParameterListDialog(const Workspace& ws, QWidget* parent);
  // 1-based parameter numbers of the selected lines, in list order.
  std::vector<int> chosen() const;
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_;
};

}  // namespace qvex
