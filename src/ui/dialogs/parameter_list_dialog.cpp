/*
 * Mirrors the workspace's parameter list in a list widget and reports the selected rows as
 * parameter numbers. The rows are built once, in list order, and chosen() relies on that order.
 * The workspace is only read, during construction.
 */
#include "ui/dialogs/parameter_list_dialog.h"

#include <QFont>
#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_buttons.h"

namespace qvex {

ParameterListDialog::ParameterListDialog(const Workspace& ws, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setWindowTitle("Parameter List");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (const ListItem* line = ws.params.param_list.head(); line != nullptr; line = line->next) {
    // Passing list_ puts the item in the widget at once; an item outside a list cannot be
    // selected.
    auto* item = new QListWidgetItem(QString::fromStdString(line->text), list_);
    item->setSelected(line->mark != 0);
  }
  list_->setMinimumWidth(420);

  auto* buttons = ui::ok_cancel_buttons(this);
  // a double click on a line confirms the selection, as in other lists
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

std::vector<int> ParameterListDialog::chosen() const {
  std::vector<int> out;
  // Rows count from 0 and parameters from 1: selected rows 0 and 2 give 1 and 3.
  for (int k = 0; k < list_->count(); ++k)
    if (list_->item(k)->isSelected()) out.push_back(k + 1);
  return out;
}

}  // namespace qvex
