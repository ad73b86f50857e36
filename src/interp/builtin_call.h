// Calls of built-ins from the expression evaluator: the argument list read
// and evaluated by the row's form, each argument checked by its class, then
// the handler called with the values.
#pragma once

#include "interp/builtins.h"
#include "interp/runtime.h"
#include "interp/values.h"

namespace qvex::interp {

// Calls the scalar built-in `row`; the current token is its name. Reads the
// argument list (the token after its ")" is not read yet), calls the handler
// and returns the type it gave, the value in `result`.
TypeCode call_builtin(Runtime& rt, const Builtin& row, ValueCell& result);

}  // namespace qvex::interp
