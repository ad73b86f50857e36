// The Param menu's dialogs shown modally over the main window, for the session's commands.
#pragma once

#include "params/param_commands.h"

class QWidget;

namespace qvex {

class QtParamDialogs : public ParamDialogs {
 public:
  explicit QtParamDialogs(QWidget* parent) : parent_(parent) {}
  std::optional<std::vector<int>> choose_params(const Workspace& ws) override;
  std::optional<int> clone_multiplier(int max) override;
  std::optional<AddParamForm> add_param(const AddParamForm& form) override;

 private:
  QWidget* parent_;
};

// Configuration notebook: stores the fields on OK; true when OK closed it. The
// caller auto-scales, resets the zoom history and redraws whichever button was used.
// `notes`, `method`: the window's additions (ConfigurationDialog).
bool run_configuration(QWidget* parent, Workspace& ws, bool notes = false, bool method = true);
// Chi Square Options: stores the choice on OK; true when OK closed it.
// `classic`: the spin starts at 1 whatever the current column (see chi_square_form).
bool run_chi_square_options(QWidget* parent, Workspace& ws, bool classic = false);

}  // namespace qvex
