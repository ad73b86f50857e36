/*
 * Runs each Param menu command as a dialog followed by an operation on the workspace. Mark, Delete
 * and Clone share one path: the chosen numbers become marks on the parameters, and the operation
 * then reads those marks instead of the list of numbers. A cancelled dialog ends the command
 * before a parameter is added or removed.
 */
#include "params/param_commands.h"

#include <algorithm>

#include "params/param_ops.h"

namespace qvex {
namespace {

// The Parameter List dialog and its OK; false on Cancel. A refusal (more marks
// than the simplex holds) is shown, the marks made before it stay.
bool choose_and_mark(Workspace& ws, ParamDialogs& dialogs) {
  const std::optional<std::vector<int>> chosen = dialogs.choose_params(ws);
  if (!chosen) return false;
  const Status s = mark_selection(ws, *chosen);
  if (!s.ok()) ws.frontend().show_message(s.message);
  return true;
}

}  // namespace

void mark_command(Workspace& ws, ParamDialogs& dialogs) {
  choose_and_mark(ws, dialogs);
}

void delete_command(Workspace& ws, ParamDialogs& dialogs) {
  // Cancel returns before mark_selection can unmark, so old marks are cleared here and the dialog
  // opens without them.
  ws.params.marks.unmark_all();
  if (choose_and_mark(ws, dialogs)) delete_marked(ws);
  ws.params.marks.unmark_all();
}

void clone_command(Workspace& ws, ParamDialogs& dialogs) {
  ws.params.marks.unmark_all();
  if (choose_and_mark(ws, dialogs)) {
    switch (clone_step(ws)) {
      case CloneStep::kNothingMarked:
        break;
      case CloneStep::kNoRoom:
        ws.frontend().show_message(kMsgNoRoomToClone);
        break;
      case CloneStep::kAskMultiplier:
        const int max = clone_multiplier_max(ws);
        if (const std::optional<int> m = dialogs.clone_multiplier(max))
          clone_marked(ws, std::clamp(*m, 1, max));
        break;
    }
  }
  ws.params.marks.unmark_all();
}

void add_command(Workspace& ws, ParamDialogs& dialogs) {
  const std::optional<AddParamForm> form = dialogs.add_param(add_param_form(ws));
  if (!form) return;
  Status s;
  // A false return with an ok status ends the command without a message.
  if (!store_add_param(ws, *form, &s) && !s.ok()) ws.frontend().show_message(s.message);
}

}  // namespace qvex
