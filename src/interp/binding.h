// Binding an interpreted fit function to the workspace: the data columns, the
// parameters and the point count as the program's globals, and `verify`.
#pragma once

#include <cstdint>

#include "interp/runtime.h"
#include "text/status.h"
#include "workspace/workspace.h"

namespace qvex::interp {

// Binds datx, daty, datt, dat2 .. dat(C-4), P1 .. Pn and Ndat, in that order,
// and stops at the first failure with its message ("datx not a variable",
// "P3 not a pointer", "dat2 not a double", "Ndat not an integer", ...); the
// names bound before it stay bound. A column variable's referred record gets
// the column's N points (counts are 32-bit, so any data set binds fully); a
// parameter's referred record gets the parameter's live value (value_ref).
Status bind_workspace(Runtime& rt, DataSet& data, ParamTable& params);

// The two halves of the built-in `verify`, around reading its three integer
// arguments (they are read after the binding, so Ndat already holds N):
// verify_bind prints "no data loaded" or the binding's message to the error
// list and returns whether the program is bound; verify_compare prints two
// lines for each count that differs (only when bound) and returns 1 when all
// three match, else 0.
bool verify_bind(Runtime& rt);
int32_t verify_compare(Runtime& rt, bool bound, int32_t ndat, int32_t nparam, int32_t nadd);

}  // namespace qvex::interp
