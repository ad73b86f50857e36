/*
 * Runs each parameter dialog modally and turns its outcome into a value or a refusal. The
 * QtParamDialogs methods return what the dialog reports, or nullopt unless it was accepted. The
 * two free functions also do the storing: they build a form from the workspace, let the dialog
 * edit it and write it back only on OK, so Cancel leaves the options as they were.
 */
#include "ui/dialogs/qt_param_dialogs.h"

#include "ui/dialogs/add_parameter_dialog.h"
#include "ui/dialogs/chi_square_dialog.h"
#include "ui/dialogs/clone_multiplier_dialog.h"
#include "ui/dialogs/configuration_dialog.h"
#include "ui/dialogs/parameter_list_dialog.h"

namespace qvex {

std::optional<std::vector<int>> QtParamDialogs::choose_params(const Workspace& ws) {
  ParameterListDialog dialog(ws, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // OK with no line selected gives an empty vector, which callers can tell from the nullopt of
  // Cancel.
  return dialog.chosen();
}

std::optional<int> QtParamDialogs::clone_multiplier(int max) {
  CloneMultiplierDialog dialog(max, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.multiplier();
}

std::optional<AddParamForm> QtParamDialogs::add_param(const AddParamForm& form) {
  AddParameterDialog dialog(form, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.form();
}

bool run_configuration(QWidget* parent, Workspace& ws, bool notes, bool method) {
  ConfigurationDialog dialog(config_form(ws.settings.options), parent, notes, method);
  if (dialog.exec() != QDialog::Accepted) return false;
  store_config(dialog.form(), ws.settings.options, ws.data.get());
  return true;
}

bool run_chi_square_options(QWidget* parent, Workspace& ws, bool classic) {
  ChiSquareDialog dialog(chi_square_form(ws.settings.options, ws.data.get(), classic), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  store_chi_square(dialog.form(), ws.settings.options);
  return true;
}

}  // namespace qvex
