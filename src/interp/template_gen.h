// The fit-function template: a skeleton source that matches the workspace.
#pragma once

#include "text/status.h"
#include "text/text_list.h"
#include "workspace/workspace.h"

namespace qvex::interp {

// Replaces `lines` with the template for the loaded data set and the parameter
// table: the two counts as macros, the variables the binding expects (data
// columns, one pointer per parameter with its label, Ndat), a main that calls
// verify and a fitfunc with a loop over the points. The first and the last
// line are empty sentinels; line numbers run from 0. Without a loaded data set
// the status is "no data loaded" and `lines` is unchanged. When a line cannot
// be added the status is "out of dynamic memory" and the lines added so far stay.
// The caller clears the exec list's run_state, marks it changed and selects
// FITFN_INTERPRETED.
Status generate_template(TextList& lines, const DataSet* data, const ParamTable& params);

}  // namespace qvex::interp
