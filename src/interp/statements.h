// Statements and user function calls, executed directly from the encoded
// token stream: loops rewind to saved token positions, branches not taken are
// skipped by scanning their tokens.
#pragma once

#include <cstdint>

#include "interp/runtime.h"

namespace qvex::interp {

// How a statement or statement list ended.
enum class Completion { kNormal, kBreak, kContinue, kReturn };

// What break and continue may do in a statement list: break is allowed in a
// loop or switch body, continue only when the innermost of them is a loop.
// Branches of an if keep the context they are in.
enum class StatementContext { kFunctionBody, kLoopBody, kSwitchBody };

// Executes one statement, or the whole block when the next token is "{".
Completion run_statements(Runtime& rt, StatementContext context);

// Moves the position past one complete statement without executing it.
void skip_statement(Runtime& rt);

// Calls the user function `name_code`. The position is just after the
// function's token, at the "(" of its argument list; on return it is after
// the closing ")". The result is left in rt.return_slot.
void call_function(Runtime& rt, uint32_t name_code);

// The driver's entry: runs `name_code` (main or fitfunc) with the position at
// the "(" of its own head, whose parameter list is read as the argument list.
// "function main not found" when there is no such function. The run's stack
// guard is measured from here.
void run_function(Runtime& rt, uint32_t name_code);

}  // namespace qvex::interp
