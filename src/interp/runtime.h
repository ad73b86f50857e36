// Run-time state of one interpreted program: symbol trees, record lists, the
// current call frame, the return slot, the last lvalue, the loop range, the
// output-list insertion point and the guards that keep a run bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "interp/storage.h"
#include "interp/values.h"
#include "text/ring.h"
#include "text/text_list.h"

namespace qvex {
class Workspace;
}

namespace qvex::interp {

struct TokenState;
struct MessageList;

// The innermost active call: its function and the `local_list` size at the
// moment its invocation began (the boundary of its locals).
struct Frame {
  const FunctionRecord* function = nullptr;  // none: no lookup of locals
  size_t start = 0;
};

// Filled by a return statement; read (and converted) by the caller.
struct ReturnSlot {
  bool set = false;
  TypeCode type = T_INT;
  ValueCell value;
  void clear() { *this = ReturnSlot{}; }
};

// The variable element read most recently: what assignment, ++, -- and & act on.
struct LastLvalue {
  RecordRef record;  // none before any read
  int64_t index = 0;
};

// Range of a vectorised counting loop: start, end (exclusive), step (> 0).
struct LoopRange {
  int32_t start = 0;
  int32_t end = 0;
  int32_t step = 1;
  uint32_t var_name_code = 0;
};

struct Runtime {
  Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Position and current token of the token reader; set by the driver.
  TokenState* tokens = nullptr;
  // Serial of the token list now in use; bumped by the driver whenever it
  // rebuilds the token list, so stale function heads are never followed.
  uint64_t token_list_serial = 1;

  GlobalTree global_tree;
  FunctionTree function_tree;
  RecordList local_list;   // parameters and locals of all active calls, newest last
  RecordList alloc_list;   // declaration arrays, pointer chains, malloc storage
  RecordList temp_list;    // temporaries of the statement being evaluated
  RecordList string_list;  // char records of string literals
  int string_counter = 1;  // numbering of anonymous string-literal globals

  Frame frame;  // current_function and its boundary
  ReturnSlot return_slot;
  LastLvalue last_lvalue;
  LoopRange loop_range;

  // Error-list insertion point (print_error) and the workspace that `verify`
  // binds the program to (none: no data loaded); both set by the driver.
  MessageList* errors = nullptr;
  Workspace* workspace = nullptr;

  // Output list ("output list" named list) and the line written last.
  RingItem* output_list = nullptr;
  ListItem* output_cursor = nullptr;

  // Guards. A run never overflows the host stack: nested calls are counted
  // against `max_call_depth`, and every recursive step of the evaluator checks
  // how much stack it has used since `stack_base` against `stack_budget`.
  int call_depth = 0;
  int max_call_depth = 10000;
  uintptr_t stack_base = 0;  // 0: taken at the first guarded step
  size_t stack_budget = size_t{2} << 20;
  // Optional step budget (0 = off): statements and loop iterations executed
  // in one run; exceeding it ends the run with an error. For fuzzing.
  uint64_t step_budget = 0;
  uint64_t steps = 0;
  // Abort flag of the fit (may be null); polled at every loop iteration and call.
  const std::atomic<bool>* abort_flag = nullptr;

  // Variables visible from the current frame.
  VarRecord* find_local(uint32_t name_code) const;
  RecordRef find_local_ref(uint32_t name_code) const;
  VarRecord* find_global(uint32_t name_code) const { return global_tree.find(name_code); }

  // Empties `local_list` and pushes the sentinel node (start of a run).
  void reset_locals();
  // Empties `local_list`, `alloc_list` and `temp_list` (start of a whole-program run).
  void reset_run_lists();
  // Releases globals, functions and string literals (program marked for reset).
  void reset_program();
};

// Counts one statement, loop iteration or call: ends the run with an error
// when the abort flag is set or the step budget (when on) is used up.
void count_step(Runtime& rt);
// Ends the run with "stack over flow" when the evaluator has used more host
// stack than `stack_budget` since `stack_base`.
void check_stack(Runtime& rt);

}  // namespace qvex::interp
