// The Param menu's Mark, Delete, Clone and Add commands, over the dialogs that they open.
#pragma once

#include <optional>
#include <vector>

#include "params/dialog_rules.h"
#include "workspace/workspace.h"

namespace qvex {

// The dialogs the commands open; the window shows them modally, tests script them.
class ParamDialogs {
 public:
  virtual ~ParamDialogs() = default;
  // Parameter List: the parameters chosen (1-based, in list order), none on Cancel.
  virtual std::optional<std::vector<int>> choose_params(const Workspace& ws) = 0;
  // Enter Clone Muliplier over 1..max: the number, none on Cancel.
  virtual std::optional<int> clone_multiplier(int max) = 0;
  // Add Parameter: the fields as confirmed, none on Cancel.
  virtual std::optional<AddParamForm> add_param(const AddParamForm& form) = 0;
};

// Mark: the chosen parameters become the marked ones (Cancel changes nothing).
void mark_command(Workspace& ws, ParamDialogs& dialogs);
// Delete: unmark, choose, delete the chosen ones; nothing stays marked.
void delete_command(Workspace& ws, ParamDialogs& dialogs);
// Clone: unmark, choose, ask the multiplier, append the copies; nothing stays
// marked. With nothing chosen no multiplier is asked; without room for one copy
// kMsgNoRoomToClone is shown.
void clone_command(Workspace& ws, ParamDialogs& dialogs);
// Add: the Add Parameter dialog, then the insertion (no evaluation, no redraw).
void add_command(Workspace& ws, ParamDialogs& dialogs);

}  // namespace qvex
