// Vector evaluation of counting for loops: the fast path that the for statement offers its loop to.
#pragma once

#include "interp/runtime.h"

namespace qvex::interp {

// Offers a for loop to the fast path (a VectorLoopHook: the driver puts it in
// Runtime::vector_loop; tests and benchmarks leave the hook empty to run every
// loop as a plain loop). Called by the for statement after its initialisation,
// with the token position at the condition; `loop.var_name_code` names the
// variable named first in the initialisation and `loop.start` is the value of
// the first initialisation expression as an int.
//
// Returns true when the loop is done: every statement of the body took effect
// for the whole range exactly as the plain loop would have left it, the loop
// variable holds the first value that fails the condition, and the position
// is after the body. Returns false when the loop must run as a plain loop:
// then the loop variable holds `start` and nothing of the attempt is visible
// (the for statement puts the position back at the condition).
//
// The fast path gives up on anything outside its grammar, on loops whose
// shape it cannot prove (compound conditions, bounds or steps with side
// effects, non-int loop variables) and on bodies where evaluating one
// statement for the whole range before the next would give another result
// than the loop as written (a statement reading what an earlier or later one
// writes at another index, or what it writes itself at an index the loop has
// already passed).
bool vector_loop(Runtime& rt, const ForLoop& loop);

}  // namespace qvex::interp
