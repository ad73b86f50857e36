// Statements and calls: branches, loops, switch, break and continue,
// recursion, parameters, and the guards that keep every run bounded.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>

#include "run_harness.h"

namespace qvex::interp::testing {
namespace {

TEST(Statements, Branches) {
  // Two results need care. A condition of 0.5 counts as false, unlike in C. After the closing
  // parenthesis of a condition a new statement starts, so "if (x) -r;" must not be read as x minus
  // r, nor "if (1) *p = 4;" as a product.
  const ValueCase cases[] = {
      {"if true", "int r; main() { if (1) r = 1; else r = 2; }", 1},
      {"if false runs else", "int r; main() { if (0) r = 1; else r = 2; }", 2},
      {"if (0.5) runs the else part", "int r; main() { if (0.5) r = 1; else r = 2; }", 2},
      {"if without else", "int r; main() { r = 3; if (0) r = 1; r = r + 1; }", 4},
      {"dangling else binds to the inner if",
       "int r; main() { if (1) if (0) r = 1; else r = 2; else r = 3; }", 2},
      {"outer else after an inner true branch",
       "int r; main() { if (0) if (1) r = 1; else r = 2; else r = 3; }", 3},
      {"blocks", "int r; main() { if (1) { r = 1; r = r + 1; } else { r = 5; } }", 2},
      {"a condition followed by a unary minus statement",
       "int r; main() { int x; x = 1; r = 5; if (x) -r; r = r + 1; }", 6},
      {"a condition followed by an indirection statement",
       "int r; main() { int x; int *p; p = &x; if (1) *p = 4; r = x; }", 4},
  };
  // A program that ends in an error stops the helper, so the cases after it are not run; a wrong
  // value is reported and the next case still runs.
  run_value_cases(std::begin(cases), std::end(cases));
}

TEST(Statements, Loops) {
  // Several programs rely on globals and locals starting at 0. The comma-list loop passes with i,
  // j from 0, 10 to 4, 6 and stops at 5, 5, so r is 5. With continue in a for, the step still runs
  // and the even values add up to 0 + 2 + 4 + 6 + 8 = 20. With continue in a do, i = 1 and 2 are
  // skipped and 3, 4 and 5 are counted. A local lives until its function ends, not its block, so k
  // can be read after the braces.
  const ValueCase cases[] = {
      {"while with break leaves i at 1",
       "int r; main() { int i; i = 0; while (i < 3) { if (i == 1) { break; } i++; } r = i; }", 1},
      {"while counts", "int r; main() { while (r < 10) r = r + 3; }", 12},
      {"do runs the body five times",
       "int r; main() { int i; i = 0; do { i++; r = r + 1; } while (i < 5); }", 5},
      {"do runs once when the condition is false", "int r; main() { do r++; while (0); }", 1},
      {"for sums", "int r; main() { int i; for (i = 1; i <= 10; i++) r = r + i; }", 55},
      {"for with empty parts", "int r; main() { for (;;) { r++; if (r == 4) break; } }", 4},
      {"for with comma lists",
       "int r; main() { int i; int j; for (i = 0, j = 10; i < j; i++, j--) r++; }", 5},
      {"for leaves the variable at the first failing value",
       "int r; main() { for (r = 0; r < 7; r += 2) ; }", 8},
      {"continue in for runs the step",
       "int r; main() { int i; for (i = 0; i < 10; i++) { if (i % 2) continue; r = r + i; } }", 20},
      {"continue in while",
       "int r; main() { int i; while (i < 5) { i++; if (i == 3) continue; r = r + i; } }", 12},
      {"continue in do evaluates the condition",
       "int r; main() { int i; do { i++; if (i < 3) continue; r = r + 1; } while (i < 5); }", 3},
      {"break in do", "int r; main() { do { r++; if (r == 2) break; } while (1); }", 2},
      {"nested loops break the inner one",
       "int r; main() { int i; int j; for (i = 0; i < 3; i++) for (j = 0; j < 10; j++) { if (j "
       "== 2) break; r++; } }",
       6},
      {"a return inside a for inside a while ends the function",
       "int r; int f() { int i; while (1) { for (i = 0; i < 10; i++) { if (i == 4) return i * "
       "10; } } return 1; } main() { r = f(); }",
       40},
      {"a block local stays visible after its block",
       "int r; main() { if (1) { int k; k = 7; } r = k; }", 7},
      {"a declaration in a loop makes a new variable each time",
       "int r; main() { int i; for (i = 0; i < 3; i++) { int t = i * 2; r = r + t; } }", 6},
  };
  run_value_cases(std::begin(cases), std::end(cases));
}

TEST(Statements, Switch) {
  // Labels are expressions evaluated while the program runs, and n counts those evaluations: a
  // match on f(1) leaves f(2) uncalled, giving 1, but falling through the second label calls it,
  // giving 2. In the nested-block case the jump lands behind r = 1, and the inner brace does not
  // end the switch, so r is 0 + 20 + 300 = 320. While looking for its own label, a switch must
  // pass over those of a switch nested inside it.
  const ValueCase cases[] = {
      {"the matching case runs up to break",
       "int r; main() { switch (2) { case 1: r = 1; break; case 2: r = 2; break; case 3: r = 3; "
       "} }",
       2},
      {"fall-through runs to the closing brace",
       "int r; main() { switch (1) { case 1: r = r + 1; case 2: r = r + 10; } r = r + 100; }", 111},
      {"default when nothing matches",
       "int r; main() { switch (9) { case 1: r = 1; break; default: r = 5; } }", 5},
      {"no match and no default does nothing",
       "int r; main() { r = 4; switch (9) { case 1: r = "
       "1; } }",
       4},
      {"default before the cases is taken only when nothing matches",
       "int r; main() { switch (2) { default: r = 9; break; case 2: r = 2; } }", 2},
      {"case expressions run in order until one matches",
       "int r; int n; int f(int v) { n = n + 1; return v; } main() { switch (1) { case f(1): r "
       "= 1; break; case f(2): r = 2; } r = n; }",
       1},
      {"a label with a side effect runs when execution falls through it",
       "int r; int n; int f(int v) { n = n + 1; return v; } main() { switch (1) { case f(1): r "
       "= 1; case f(2): r = 2; } r = n; }",
       2},
      {"break in a switch inside a loop ends only the switch",
       "int r; main() { int i; for (i = 0; i < 3; i++) { switch (i) { case 1: break; default: r "
       "= r + 1; } } }",
       2},
      {"labels of a nested switch are passed over",
       "int r; main() { switch (2) { case 1: switch (5) { case 2: r = 99; } break; case 2: r = "
       "2; } }",
       2},
      {"a label inside a nested block",
       "int r; main() { switch (2) { case 1: { r = 1; case 2: r = r + 20; } r = r + 300; } }", 320},
      {"return from a switch",
       "int r; int f() { switch (1) { case 1: return 7; } return 0; } "
       "main() { r = f(); }",
       7},
  };
  run_value_cases(std::begin(cases), std::end(cases));
}

TEST(Statements, Calls) {
  // Conversions decide several results. In f(7, 2.9) the old-style declarations make a the double
  // 7 and b the int 2, giving 3.5. The untyped x stays an int, so 3 / 2 gives 1, where a double
  // parameter gives 1.5. In f() + r the left operand runs first: f sets r to 3 and returns 0, so
  // the sum is 3. The callee reading k finds the global, still 0, and not the caller's 5.
  const ValueCase cases[] = {
      {"recursive factorial",
       "int r; int fact(int n) { if (n <= 1) return 1; return n * fact(n - "
       "1); } main() { r = fact(10); }",
       3628800},
      {"recursion keeps the caller's parameters",
       "int r; int f(int n) { int k; k = n; if (n > 0) f(n - 1); return k; } main() { r = f(5); "
       "}",
       5},
      {"mutual recursion",
       "int r; int odd(int n); int even(int n) { if (n == 0) return 1; "
       "return odd(n - 1); } int odd(int n) { if (n == 0) return 0; return even(n - 1); } main() "
       "{ r = even(10) * 10 + odd(7); }",
       11},
      {"no return gives int 0", "int r; int f() { r = 3; } main() { r = f() + r; }", 3},
      {"an int returned from a double function is converted",
       "double r; double half() { return 1; } main() { r = half() / 2; }", 0.5},
      {"return value converted to an int function's type",
       "int r; int f() { return 2.9; } main() { r = f(); }", 2},
      {"old-style parameter declaration",
       "double r; double f(x) double x; { return x * 2; } main() { r = f(1.25); }", 2.5},
      {"old-style declarations of two parameters",
       "double r; double f(a, b) double a; int b; { return a / b; } main() { r = f(7, 2.9); }",
       3.5},
      {"typed parameters convert their arguments",
       "double r; double f(double x) { return x / 2; } main() { r = f(3); }", 1.5},
      {"an untyped parameter keeps the argument's type",
       "double r; double f(x) { return x / 2; } main() { r = f(3); }", 1},
      {"extra arguments are ignored", "int r; int f(int a) { return a; } main() { r = f(1, 2); }",
       1},
      {"array parameters share the caller's array",
       "double a[3]; double r; fill(double v[], int n) { int i; for (i = 0; i < n; i++) v[i] = "
       "i; } main() { fill(a, 3); r = a[2]; }",
       2},
      {"a callee cannot see its caller's locals",
       "int r; int k; int f() { return k; } main() { int k; k = 5; r = f(); }", 0},
      {"a head and body on one line", "int r; int f() { return 4; } main() { r = f(); }", 4},
      {"a call in a condition",
       "int r; int f(int v) { return v; } main() { if (f(0)) r = 1; "
       "else r = 2; }",
       2},
  };
  run_value_cases(std::begin(cases), std::end(cases));
}

TEST(StatementErrors, Messages) {
  // The texts are compared exactly, including the trailing space. Note that continue inside a
  // switch is refused even when a loop surrounds it, unlike in C. Faults in a parameter list are
  // provoked by calling f from main. The sources that break off early check that the end of the
  // token list is noticed in the middle of a construct.
  const ErrorCase cases[] = {
      {"missing semicolon", "main() { int r; r = 1 }", "semicolon expected. "},
      {"continue in a switch inside a loop",
       "main() { int i; for (i = 0; i < 2; i++) { switch (i) { case 0: continue; } } }",
       "only allowed in loops. "},
      {"break in an if at function level", "main() { if (1) { break; } }",
       "only allowed in loops. "},
      {"continue at function level", "main() { continue; }", "only allowed in loops. "},
      {"do without while", "main() { int i; do { i++; } i = 2; }", "while expected. "},
      {"switch without brace", "main() { switch (1) case 1: ; }", "brace expected. "},
      {"case without colon", "main() { switch (1) { case 1 ; } }", "colon expected. "},
      {"an unclosed switch", "main() { switch (3) { case 1: ;", "unexpected end of source. "},
      {"an unclosed for", "main() { int i; for (i = 0; i < 3; i++ ", "unexpected end of source. "},
      {"for without its second semicolon", "main() { int i; for (i = 0; i < 3 ) ; }",
       "semicolon expected. "},
      {"if without parentheses", "main() { int x; if x > 0 x = 1; }", "parentheses expected. "},
      {"call without an argument", "int f(int a) { return a; } main() { f(); }",
       "parameter error. "},
      {"a pointer parameter given a number", "int f(int *a) { return 1; } main() { f(3); }",
       "type mismatch. "},
      {"an old-style declaration of no parameter", "int f(a) int b; { return a; } main() { f(1); }",
       "parameter error. "},
      {"an old-style declarator without , or ;", "int f(a) int a { return a; } main() { f(1); }",
       "parameter error. "},
      {"something else than a declaration before the body",
       "int f(a) a = 1; { return a; } main() { f(1); }", "type specifier expected. "},
      {"main with a parameter", "main(int n) { }", "syntax error. "},
      {"an undefined function", "main() { g(); }", "function undefined. "},
      {"a stray closing brace in a branch", "main() { if (1) } ", "syntax error. "},
      {"return at the end of the source", "main() { return", "no expression present. "},
      {"a condition at the end of the source", "main() { if (", "no expression present. "},
  };
  run_error_cases(std::begin(cases), std::end(cases));
}

TEST(StatementErrors, MainNotFound) {
  Program p("int f() { return 1; }");
  const RunOutcome o = p.run();
  EXPECT_EQ(o.error, "function main not found. ");
}

// The recursion has no end, and the harness leaves the limits at their defaults. The exact text
// matters: on the ordinary stack of the test the call count must be reached before the stack
// guard.
TEST(Guards, AMillionNestedCallsEndInTheirError) {
  Program p("int f(int n) { return f(n + 1); } main() { f(0); }");
  const RunOutcome o = p.run();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "too many nested function calls. ");
}

TEST(Guards, CallDepthLimit) {
  Program p(
      "int r; int f(int n) { if (n == 0) return 0; return 1 + f(n - 1); } main() { r = "
      "f(50); }");
  // f(50) nests 51 calls of f, for n from 50 down to 0, which is too many for 20 and fits in 100.
  // The second run uses the same Program, so it also shows that a run ended by an error does not
  // spoil the next one.
  p.runtime().max_call_depth = 20;
  EXPECT_EQ(p.run().error, "too many nested function calls. ");
  p.runtime().max_call_depth = 100;
  EXPECT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 50);
}

TEST(Guards, DeeplyNestedBlocksAreStopped) {
  // Blocks are not calls, so the call limit cannot stop this program; the stack guard has to.
  std::string src = "main() ";
  for (int i = 0; i < 100000; ++i) src += "{";
  for (int i = 0; i < 100000; ++i) src += "}";
  Program p(src);
  EXPECT_EQ(p.run().error, "stack over flow. ");
}

// Deep programs on a thread whose stack is far smaller than the budget: the
// guards measure the stack the thread has, so each run ends in its error.
TEST(Guards, ASmallThreadStackEndsInAnErrorNotACrash) {
  // Passed to the thread by pointer: source goes in, and error comes back.
  struct Job {
    std::string source;
    std::string error;
  };
  const std::string parens(50000, '(');
  const std::string closing(50000, ')');
  Job jobs[] = {
      {"int f(int n) { return f(n + 1); } main() { f(0); }", ""},
      {"int r; main() { r = " + parens + "1" + closing + "; }", ""},
      {"main() { " + std::string(50000, '{') + std::string(50000, '}') + " }", ""},
  };
  for (Job& job : jobs) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 256 << 10 is 262144 bytes, or 256 KB.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t{256} << 10), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the job has to travel through arg. The Program is built and run inside the thread, which
    // puts the whole interpretation on the small stack.
    auto body = [](void* arg) -> void* {
      Job& j = *static_cast<Job*>(arg);
      Program p(j.source);
      j.error = p.run().error;
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    // The join has to come before job.error is read: it ends the thread's writes to job and makes
    // them visible here.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Just the start of the source goes into the trace, as some sources are over 100000 characters
    // long.
    SCOPED_TRACE(job.source.substr(0, 40));
    EXPECT_TRUE(job.error == "stack over flow. " || job.error == "too many nested function calls. ")
        << job.error;
  }
}

TEST(Guards, ADeclarationRunInAnEndlessLoopEndsInTooManyLocals) {
  Program p("main() { for (;;) { double t[4]; } }");
  // Each pass of the loop adds another local, and none is released before main returns. The
  // lowered limit gets the test there sooner.
  p.runtime().max_locals = 10000;
  EXPECT_EQ(p.run().error, "too many local variables. ");
}

TEST(Guards, LocalsOfReturnedCallsDoNotCount) {
  Program p(
      "int r; f() { double t; t = 1; r = r + t; } main() { int i; for (i = 0; i < 5000; "
      "i++) f(); }");
  // 5000 calls with one local each stay under a limit of 100 only if every return gives its locals
  // back.
  p.runtime().max_locals = 100;
  EXPECT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 5000);
}

TEST(Guards, TheStackGuardIsMeasuredFromEachRun) {
  // A guard base left from a run on another thread must not fail this one.
  Program p("double y = sqrt(4.0); int r; main() { r = y; }");
  // This value lies far from the address of any real stack, so a depth measured from it would be
  // useless. The initialiser of y needs a call before the body of main starts, so the base has to
  // be renewed by then, not just on entry to main.
  p.runtime().stack_base = UINTPTR_MAX - 1;
  EXPECT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 2);
}

TEST(Guards, AllocatingInAnEndlessLoopEndsInOutOfMemory) {
  Program p("main() { char *p; for (;;) { p = malloc(8); } }");
  // The default is checked first, then lowered, so the test need not make the full number of
  // allocations. Each pass overwrites p without freeing its block.
  EXPECT_EQ(p.runtime().alloc_list.limit(), Runtime::kMaxAllocations);
  p.runtime().alloc_list.set_limit(1000);
  EXPECT_EQ(p.run().error, "out of memory. ");
}

TEST(Guards, LeakingLargeBlocksEndsInOutOfMemory) {
  // 200 MB a pass: the fifth pass would pass the limit of all allocations
  Program p("int n; main() { char *p; for (;;) { p = malloc(200000000); p[7] = 1; n++; } }");
  EXPECT_EQ(p.runtime().alloc_list.byte_limit(), Runtime::kMaxAllocatedBytes);
  EXPECT_EQ(p.run().error, "out of memory. ");
  // n++ is the last statement of a pass, so 5 means that five passes were completed and the next
  // one failed.
  EXPECT_EQ(p.global_number("n"), 5);
}

TEST(Guards, FreedBlocksAndEndedRunsGiveTheirBytesBack) {
  Program p(
      "int n; double a[1000]; main() { char *p; int i; for (i = 0; i < 50; i++) { p = "
      "malloc(200000000); free(p); n++; } }");
  // The 50 blocks add up to 10 GB, far over what may be held at once, so the run succeeds only if
  // free takes the bytes off the total.
  EXPECT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("n"), 50);
  // 1000 doubles of 8 bytes. The storage of global arrays is counted in the same list as malloc
  // blocks and stays after the run, so the globals can still be read; resetting the run lists
  // releases it.
  EXPECT_EQ(p.runtime().alloc_list.bytes(), 8000u);  // the array alone
  p.runtime().reset_run_lists();
  EXPECT_EQ(p.runtime().alloc_list.bytes(), 0u);
}

TEST(Guards, MallocAndFreeInALoopDoNotPileUp) {
  Program p(
      "int r; main() { char *p; int i; for (i = 0; i < 5000; i++) { p = malloc(8); p[1] = "
      "2; r = r + p[1]; free(p); } }");
  // 5000 blocks pass through a list limited to 1000 entries, so free must give back the entry as
  // well as the bytes. Each pass adds 2 to r, giving 10000.
  p.runtime().alloc_list.set_limit(1000);
  EXPECT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 10000);
}

TEST(Guards, StepBudgetEndsAnEndlessLoop) {
  Program p("main() { while (1) ; }");
  p.runtime().step_budget = 10000;
  // The harness takes ErrorCode::kExit for a normal end, so the budget has to throw with another
  // code for this text to arrive here.
  EXPECT_EQ(p.run().error, "exit with error code set. ");
}

TEST(Guards, StepBudgetIsOffByDefaultAndCountsEachRun) {
  Program p("int r; main() { int i; for (i = 0; i < 1000; i++) r++; }");
  // Zero means that no budget applies. The value set below must be enough for both runs of the
  // same Program.
  EXPECT_EQ(p.runtime().step_budget, 0u);
  p.runtime().step_budget = 100000;
  EXPECT_TRUE(p.run().ok);
  EXPECT_TRUE(p.run().ok);
}

TEST(Guards, AbortFlagEndsAnEndlessLoop) {
  std::atomic<bool> abort{true};
  Program p("main() { for (;;) ; }");
  // The flag is set before the run, so no second thread is needed: the first check ends the
  // program. abort is declared before p and so outlives the pointer kept in its runtime.
  p.runtime().abort_flag = &abort;
  EXPECT_EQ(p.run().error, "exit with error code set. ");
}

TEST(Guards, AbortFlagEndsEndlessRecursionWithoutLoops) {
  std::atomic<bool> abort{true};
  // The program has no loop and makes a single call, so the flag must also be looked at outside
  // loops.
  Program p("int f() { return 1; } main() { f(); }");
  p.runtime().abort_flag = &abort;
  EXPECT_EQ(p.run().error, "exit with error code set. ");
}

TEST(Runs, GlobalsKeepTheirValuesBetweenCallsOfFitfunc) {
  Program p("int n; main() { n = 10; } fitfunc() { n = n + 1; }");
  ASSERT_TRUE(p.run().ok);
  // call_again keeps the token list and the globals and clears just the locals, so the value set
  // by main is carried on: 10 + 1 + 1 = 12.
  ASSERT_TRUE(p.call_again("fitfunc").ok);
  ASSERT_TRUE(p.call_again("fitfunc").ok);
  EXPECT_EQ(p.global_number("n"), 12);
}

TEST(Runs, ARerunWithoutResetReinitialisesGlobals) {
  Program p("int n; double a[3]; main() { n = n + 1; a[1] = a[1] + 1; }");
  ASSERT_TRUE(p.run().ok);
  // run() encodes the source anew and declares the globals again, so n and a[1] start from 0 a
  // second time. Values kept from the first run would give 2.
  ASSERT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("n"), 1);
  EXPECT_EQ(p.global_number("a", 1), 1);
}

TEST(Runs, FitfuncNotFound) {
  Program p("main() { }");
  ASSERT_TRUE(p.run().ok);
  // The message names main whatever entry was asked for; here the function not found is fitfunc.
  EXPECT_EQ(p.call_again("fitfunc").error, "function main not found. ");
}

}  // namespace
}  // namespace qvex::interp::testing
