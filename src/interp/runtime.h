// Run-time state of one interpreted program: symbol trees, record lists, the
// current call frame, the return slot, the last lvalue, the loop range, the
// output-list insertion point and the guards that keep a run bounded.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "interp/errors.h"
#include "interp/name_table.h"
#include "interp/storage.h"
#include "interp/token_state.h"
#include "interp/values.h"

namespace qvex {
class Workspace;
}

namespace qvex::interp {

struct Runtime;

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
  uint64_t serial = 0;  // counts the reads, so a caller can tell whether its operand read one
};

// Range of a vectorised counting loop: start, end (exclusive), step (> 0).
struct LoopRange {
  int32_t start = 0;
  int32_t end = 0;
  int32_t step = 1;
  uint32_t var_name_code = 0;
};

// A counting for loop offered to the vector fast path, right after its
// initialisation has run. The position is at the first token of the condition.
struct ForLoop {
  TokenPos cond;               // where the condition starts
  uint32_t var_name_code = 0;  // the variable named by the first token of the init, if any
  uint8_t var_kind = 0;        // its token kind (kGlobal or kLocal), 0 when there is none
  int32_t start = 0;           // value of the first init expression, as an int
};

// Runs the loop as vector operations. Returns true when the loop is done: the
// position is then after the loop's body and the loop variable holds its final
// value. Returns false when the plain loop must run: nothing the attempt did
// may remain visible, and the statement code puts the position back at
// `loop.cond` itself.
using VectorLoopHook = bool (*)(Runtime& rt, const ForLoop& loop);

// Bytes [low, high) of a thread's stack; empty when unknown.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
  bool contains(uintptr_t p) const { return low < p && p < high; }
};

struct Runtime {
  // Records that malloc and the declarations may hold at once: a program
  // that allocates in an endless loop ends in "out of memory" before the
  // host runs out.
  static constexpr size_t kMaxAllocations = 1000000;
  // Bytes that those records may hold at once (each block is also limited,
  // to Block::kMaxBytes): a program that leaks large blocks in a loop ends in
  // "out of memory" too, however few they are.
  static constexpr size_t kMaxAllocatedBytes = size_t{1} << 30;

  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Position and current token of the token reader; set by the driver.
  TokenState* tokens = nullptr;
  // Serial of the token list now in use; bumped by the driver whenever it
  // rebuilds the token list, so stale function heads are never followed.
  uint64_t token_list_serial = 1;

  // The code of every name of the program (the encoder interns them).
  NameTable names;
  GlobalTree global_tree;
  FunctionTree function_tree;
  // Parameters and locals of all active calls, newest last; indexed by name.
  RecordList local_list{RecordList::Index::kByName};
  RecordList alloc_list;   // declaration arrays, pointer chains, malloc storage
  RecordList temp_list;    // temporaries of the statement being evaluated
  RecordList string_list;  // char records of string literals
  int string_counter = 1;  // numbering of anonymous string-literal globals

  Frame frame;                      // current_function and its boundary
  FunctionRecord prescan_function;  // the prescan's frame: a function of its own
  ReturnSlot return_slot;
  LastLvalue last_lvalue;
  LoopRange loop_range;

  // Error-list insertion point (print_error) and the workspace that `verify`
  // binds the program to (none: no data loaded); both set by the driver.
  MessageList* errors = nullptr;
  Workspace* workspace = nullptr;

  // Insertion point of the output list, for the printing built-ins.
  MessageList output;
  // The vector fast path for counting for loops (none: always the plain loop).
  VectorLoopHook vector_loop = nullptr;
  // Working storage of the fast path (its chunk buffers), kept from one run
  // to the next so that an evaluation allocates nothing once warmed up.
  std::shared_ptr<void> vector_scratch;

  // Guards. A run never overflows the host stack: nested calls are counted
  // against `max_call_depth`, and every recursive step of the evaluator checks
  // how much stack it has used since `stack_base` against `stack_limit`: the
  // smaller of `stack_budget` and what the running thread's stack still
  // holds below the base, less a reserve (take_stack_base).
  int call_depth = 0;
  int max_call_depth = 10000;
  // Records in `local_list` before a declaration or an argument raises "too
  // many local variables" (a declaration inside a loop adds one per pass).
  size_t max_locals = 1000000;
  uintptr_t stack_base = 0;  // 0: taken at the first guarded step
  size_t stack_budget = size_t{2} << 20;
  size_t stack_limit = 0;  // set with stack_base
  // The bounds of the stacks the last runs came on, so that a run looks them
  // up only on a stack it has not met (for the main thread that costs a walk
  // over the process's mappings, for another one a system call): the main
  // thread's, and the last other thread's with its id.
  StackBounds main_stack;
  StackBounds thread_stack;
  pthread_t thread_stack_owner{};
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

  // Empties `local_list` and pushes the sentinel node (start of a run of main
  // or fitfunc); the step count starts again.
  void reset_locals();
  // Empties `local_list`, `alloc_list` and `temp_list` (start of a whole-program run).
  void reset_run_lists();
  // Releases globals, functions, string literals and the program's names
  // (program marked for reset).
  void reset_program();
};

// Counts one statement, loop iteration or call: ends the run with an error
// when the abort flag is set or the step budget (when on) is used up.
void count_step(Runtime& rt);
// Takes `here` (the frame of the first guarded step of a run) as the stack
// base and sets the stack limit from the running thread's stack.
void take_stack_base(Runtime& rt, uintptr_t here);
// Ends the run with "stack over flow" when the evaluator has used more host
// stack than `stack_limit` since `stack_base`.
void check_stack(Runtime& rt);

// Which table a variable token names.
enum class Scope { kLocal, kGlobal };

// Whether a variable of that name is visible.
bool symbol_defined(const Runtime& rt, Scope scope, uint32_t name_code);
// The record of a variable; "not a variable or function" when there is none.
RecordRef find_variable(const Runtime& rt, Scope scope, uint32_t name_code);
// Stores `cell` into the variable: with `index` >= 0 into element `index` of
// the record it refers to; otherwise, after following `levels` references.
void assign_variable(Runtime& rt, Scope scope, uint32_t name_code, const ValueCell& cell,
                     TypeCode cell_type, int levels, int64_t index);

}  // namespace qvex::interp
