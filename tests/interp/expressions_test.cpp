// Expression evaluator: every level, the balancing and arith rules, casts,
// pointer rules and the quirks of the language, observed through globals.
#include <gtest/gtest.h>

#include "run_harness.h"

namespace qvex::interp::testing {
namespace {

// Each case is a small program in the interpreted language, run from its own source text, and is
// judged by the number it leaves in a global or by the error text it stops with. The tables hand
// rows of description, source and expected outcome to the shared harness, while the hand-written
// tests build a Program, run it and read the RunOutcome before any global. Sources are
// self-contained: a row declares every variable it needs, and most value rows store their answer
// in r. Accepted programs and rejected ones are kept in separate tests, so a language rule often
// has a row in both.
TEST(Expressions, ArithmeticAndBalancing) {
  // Several rows fold more than one answer into r. The NaN row overflows z to infinity, subtracts
  // it from itself, and weights the four comparisons 1, 2, 4 and 8, so 3 means that exactly < and
  // == were true. In the mixed row 1 + 2 * 3 is 7, shifted left gives 14, 14 > 10 is 1, and
  // combining that with 4 | 1 by && leaves 1. Float times 3.0 is expected in double because the
  // literal is a double, whereas float divided by float must be rounded to single precision.
  // (double *) 5 + 1 gives 6, so the step is not scaled by the size of a double.
  const ValueCase cases[] = {
      {"integer division truncates", "int r; main() { r = 7 / 2; }", 3},
      {"negative division truncates toward zero", "int r; main() { r = -7 / 2; }", -3},
      {"remainder", "int r; main() { r = -7 % 3; }", -1},
      {"precedence of * over +", "int r; main() { r = 1 + 2 * 3; }", 7},
      {"left associative -", "int r; main() { r = 10 - 3 - 2; }", 5},
      {"int widened to double", "double r; main() { r = 7 / 2.0; }", 3.5},
      {"char widened to int", "int r; main() { r = 'A' + 1; }", 66},
      {"int wraps around", "int r; main() { r = 2147483647 + 1; }", -2147483648.0},
      {"char arithmetic wraps at 8 bits", "char r; main() { char c; c = 127; r = c + (char) 1; }",
       -128},
      {"float arithmetic in single precision",
       "double r; main() { float f; f = 0.1; r = f * 3.0; }", static_cast<double>(0.1f) * 3.0},
      {"float with float stays float",
       "double r; main() { float a; float b; a = 1.0; b = 3.0; r = a / b; }",
       static_cast<double>(1.0f / 3.0f)},
      {"INT_MIN / -1 wraps", "int r; main() { int m; m = -2147483647 - 1; r = m / -1; }",
       -2147483648.0},
      {"unary minus, not and complement", "int r; main() { r = -(3) + !0 + !5 + ~0; }", -3},
      {"unary on double", "double r; main() { r = -2.5; }", -2.5},
      {"bitwise operators share one level, left to right", "int r; main() { r = 6 & 3 | 8; }", 10},
      {"a & b == c is a & (b == c)", "int r; main() { r = 3 & 2 == 2; }", 1},
      {"xor", "int r; main() { r = 5 ^ 1; }", 4},
      {"shifts", "int r; main() { r = (1 << 4) + (-8 >> 1); }", 12},
      {"char shift acts on 8 bits", "int r; main() { char c; c = 64; c = c << 1; r = c; }", -128},
      {"logical operators give 0 or 1", "int r; main() { r = (2 && 3) + (0 || 7) * 10; }", 11},
      {"comparison gives int", "int r; main() { r = (1 < 2) + (2 <= 2) * 2 + (3 != 3) * 4; }", 3},
      {"comparison of doubles", "int r; main() { r = 2.5 > 2; }", 1},
      {"NaN makes < and == true and > false",
       "int r; double z; main() { z = 1e308; z = z * 10; z = z - z; r = (z < 1) + (z == 1) * 2 + "
       "(z > 1) * 4 + (z != 1) * 8; }",
       3},
      {"conditional true branch", "int r; main() { int c; c = 1; r = c ? 10 : 20; }", 10},
      {"conditional false branch", "int r; main() { int c; c = 0; r = c ? 10 : 20; }", 20},
      {"conditional truncates its condition", "int r; main() { r = 0.5 ? 10 : 20; }", 20},
      {"nested conditional in the third operand",
       "int r; main() { int c; c = 2; r = c == 1 ? 10 : c == 2 ? 20 : 30; }", 20},
      {"casts truncate", "int r; main() { r = (int) 3.9 * 10 + (int) -3.9; }", 27},
      {"a cast of an int to a pointer type gives an int", "int r; main() { r = (double *) 5 + 1; }",
       6},
      {"cast to char keeps 8 bits", "int r; main() { r = (char) 300; }", 44},
      {"parentheses", "int r; main() { r = (1 + 2) * (3 + 4); }", 21},
      {"products inside a sum", "int r; main() { r = 2 * 3 + 4 * 5; }", 26},
      {"a sum inside a shift", "int r; main() { r = 1 << 2 + 1; }", 8},
      {"comparisons inside a bitwise operator", "int r; main() { r = 1 < 2 & 3 < 4; }", 1},
      {"a comparison binds tighter than &", "int r; main() { r = 6 & 3 == 3; }", 0},
      {"or below and", "int r; main() { r = 1 || 0 && 0; }", 1},
      {"mixed levels left to right", "int r; main() { r = 1 + 2 * 3 << 1 > 10 && 4 | 1; }", 1},
  };
  // Both ends are taken from the array itself, so a new row falls inside the range without a count
  // to update.
  run_value_cases(std::begin(cases), std::end(cases));
}

// Checks both the stored value and the value an assignment yields as an expression. The stored
// result is converted to the type of the left side, so r = i = 2.7 leaves 2 in the double r,
// because it passes through the int i first.
TEST(Expressions, Assignment) {
  // The chained rows depend on every step. For the arithmetic one r goes 50, 42, 84, 21 and then
  // 21 % 8 = 5; for the bitwise one it goes 12, 8, 9 and then 9 ^ 3 = 10. The increment rows also
  // fix the order of evaluation: the left operand takes effect before the right one is read, so
  // x++ * 10 + x is 5 * 10 + 6 and ++x * 10 + x is 6 * 10 + 6. C leaves both expressions
  // undefined, so a C compiler is no reference for them.
  const ValueCase cases[] = {
      {"an int assigned 2.7 holds 2", "int r; main() { r = 2.7; }", 2},
      {"the value of an assignment has the left type", "double r; main() { int i; r = i = 2.7; }",
       2},
      {"assignment is right associative", "int r; main() { int a; int b; a = b = 4; r = a + b; }",
       8},
      {"+=", "int r; main() { r = 5; r += 2.9; }", 7},
      {"-= *= /= %=", "int r; main() { r = 50; r -= 8; r *= 2; r /= 4; r %= 8; }", 5},
      {"<<= multiplies by 4", "int r; main() { r = 3; r <<= 2; }", 12},
      {">>= on -8 gives -4", "int r; main() { r = -8; r >>= 1; }", -4},
      {"&= |= ^=", "int r; main() { r = 12; r &= 10; r |= 1; r ^= 3; }", 10},
      {"double compound", "double r; main() { r = 1.5; r *= 3; r -= 0.5; r /= 2; }", 2},
      {"post-increment yields the old value", "int r; main() { int x; x = 5; r = x++ * 10 + x; }",
       56},
      {"pre-increment yields the new value", "int r; main() { int x; x = 5; r = ++x * 10 + x; }",
       66},
      {"decrement of a double", "double r; main() { r = 1.5; r--; --r; }", -0.5},
      {"element assignment", "int a[3]; int r; main() { a[1] = 4; a[2] = a[1] * 2; r = a[2]; }", 8},
      {"two-dimensional flat index",
       "double a[2][3]; double r; main() { a[1][2] = 7; r = a[1][2]; }", 7},
      {"compound assignment into an element",
       "int a[2]; int r; main() { a[1] = 3; a[1] += 4; r = a[1]; }", 7},
  };
  run_value_cases(std::begin(cases), std::end(cases));
}

// Both operands of || and && are evaluated, unlike in C. The proof is a side effect: f counts its
// own calls, and in each expression the first operand already decides the result.
TEST(Expressions, NoShortCircuit) {
  Program p(
      "int calls; int f(int v) { calls = calls + 1; return v; }\n"
      "int r; main() { r = f(1) || f(0); r = r + (f(0) && f(1)) * 10; }");
  const RunOutcome o = p.run();
  // A failed run ends the test here, so the globals are read only after the program has completed.
  ASSERT_TRUE(o.ok) << o.error;
  // Two calls for || and two for && make 4. With the short circuit of C, f(1) and f(0) would each
  // settle their expression alone and the count would be 2.
  EXPECT_EQ(p.global_number("calls"), 4);
  // The || contributes 1 and the && contributes 0 * 10, so evaluating the extra operands must not
  // change the logical result.
  EXPECT_EQ(p.global_number("r"), 1);
}

// A pointer here behaves as a reference to a record, not as a machine address. The rows pin down
// where that shows: which operations share a record, which make a new one, and what a pointer
// reads before it is set.
TEST(Expressions, PointerRules) {
  // The row with p++ differs from C: after p = a the two share one record, so the increment moves
  // a as well, and both *p and a[0] read the 4 in element 1, giving 4 * 10 + 4 = 44. By contrast a
  // + 2 and &a[1] yield a reference that starts further on. A pointer that was only declared is
  // not null: *p reads 0 and p == 0 is false, while after p = 0 the comparison is true. Converting
  // a set reference to int gives 1, not an address.
  const ValueCase cases[] = {
      {"p = &x shares x", "int r; main() { int x; int *p; p = &x; *p = 9; r = x; }", 9},
      {"p = a and p[i]", "int a[3]; int r; main() { int *p; p = a; p[2] = 5; r = a[2]; }", 5},
      {"p + n reads further on",
       "int a[3]; int r; main() { int *p; a[2] = 7; p = a; r = *(p + 2); }", 7},
      {"&a[i] starts at element i",
       "int a[3]; int r; main() { int *p; a[2] = 6; p = &a[1]; r = p[1]; }", 6},
      {"++ on a pointer moves the record it shares with the array",
       "int a[3]; int r; main() { int *p; a[1] = 4; p = a; p++; r = *p * 10 + a[0]; }", 44},
      {"p += n", "int a[4]; int r; main() { int *p; a[3] = 2; p = a; p += 3; r = *p; }", 2},
      {"a temporary stored in a variable outlives its statement",
       "int a[3]; int r; main() { int *q; a[2] = 8; q = a + 2; r = *q; }", 8},
      {"a declared pointer reads 0", "int r; main() { double *p; r = *p + 1; }", 1},
      {"p == 0 is false for a declared pointer", "int r; main() { int *p; r = p == 0; }", 0},
      {"p == 0 after p = 0", "int r; main() { int *p; p = 0; r = (p == 0) + (p != 0) * 2; }", 1},
      {"two levels", "int r; main() { int x; int *p; int **pp; p = &x; pp = &p; **pp = 3; r = x; }",
       3},
      {"a reference converted to int tests for a record",
       "int r; int x; main() { int *p; p = &x; r = (int) p; }", 1},
      {"comparing references by identity",
       "int a[2]; int r; main() { int *p; int *q; p = a; q = a; r = p == q; }", 1},
      {"a pointer argument shares the caller's storage",
       "int r; set(int *p) { *p = 12; } main() { int x; set(&x); r = x; }", 12},
      {"return of a reference",
       "int a[2]; int r; int *first() { return a; } main() { int *p; a[0] = 5; p = first(); r = "
       "*p; }",
       5},
  };
  run_value_cases(std::begin(cases), std::end(cases));
}

// The expected texts are part of the behaviour being tested, including the space that ends each
// one. Which message appears shows which rule stopped the program, so a change in parsing order
// can break a row even though the source is still rejected.
TEST(ExpressionErrors, Messages) {
  // Syntax rows show where an expression stops. In 1 < 2 < 3 one comparison is consumed and the
  // second < is left for the statement, which wants a semicolon; each side of & may again hold one
  // comparison. Division by zero is an error for doubles too, although overflow to infinity is
  // accepted in the value table. A pointer that was never set can be read there as 0, but storing
  // through it fails as null. For pointers the other operand picks the message: p * 2 is an
  // illegal operation, p + 1.5 an illegal cast.
  const ErrorCase cases[] = {
      {"integer division by zero", "int r; main() { r = 7 / 0; }", "zero data value. "},
      {"remainder by zero", "int r; main() { r = 7 % 0; }", "zero data value. "},
      {"floating division by zero", "double r; main() { r = 1.0 / 0.0; }", "zero data value. "},
      {"% on a double", "double r; main() { r = 7.5 % 2; }", "illegal operator for float. "},
      {"bitwise on a double", "double r; main() { r = 1.5 & 1; }", "illegal operator for float. "},
      {"logical on a double", "int r; main() { r = 1.5 && 1; }", "illegal operator for float. "},
      {"complement of a double", "int r; main() { r = ~1.5; }", "illegal operator for float. "},
      {"a second comparison is not consumed", "int r; main() { r = 1 < 2 < 3; }",
       "semicolon expected. "},
      {"a comparison after a bitwise operand of comparisons",
       "int r; main() { r = 1 < 2 & 3 < 4 < 5; }", "semicolon expected. "},
      {"== then <", "int r; main() { r = 1 == 1 < 2; }", "semicolon expected. "},
      {"conditional inside parentheses", "int r; main() { int c; c = 1; r = (c ? 1 : 2) + 3; }",
       "parentheses expected. "},
      {"conditional without colon", "int r; main() { r = 0 ? 1; }", "colon expected. "},
      {"empty parentheses", "int r; main() { r = (); }", "syntax error. "},
      {"missing closing parenthesis", "int r; main() { r = (1 + 2; }", "parentheses expected. "},
      {"subscript of a scalar", "int r; main() { int x; r = x[1]; }", "pointer expected. "},
      {"subscript past the end", "int a[3]; int r; main() { r = a[3]; }", "index out of range. "},
      {"negative subscript", "int a[3]; int r; main() { r = a[-1]; }", "index out of range. "},
      {"store past the end", "int a[3]; main() { a[3] = 1; }", "index out of range. "},
      {"subscript without ]", "int a[3]; int r; main() { r = a[1; }", "syntax error. "},
      {"undefined function", "int r; main() { r = nothing(1); }", "function undefined. "},
      {"unknown variable", "main() { r = 1; }", "not a variable or function. "},
      {"pointer times int", "int a[2]; main() { int *p; p = a; p = p * 2; }",
       "illegal operation for pointer. "},
      {"int plus pointer", "int a[2]; main() { int *p; p = a; p = 1 + p; }",
       "illegal operation for pointer. "},
      {"difference of pointers", "int a[2]; int r; main() { int *p; p = a; r = p - p; }",
       "illegal operation for pointer. "},
      {"negated pointer", "int a[2]; main() { int *p; p = a; p = -p; }",
       "illegal operation for pointer. "},
      {"pointer and double", "int a[2]; int r; main() { int *p; p = a; r = p + 1.5; }",
       "illegal type cast. "},
      {"cast of a double to a pointer", "main() { int *p; p = (int *) 1.5; }",
       "illegal type cast. "},
      {"a reference stored into a double", "int a[2]; double r; main() { r = a; }",
       "illegal type cast. "},
      {"p = 5 makes no reference to arbitrary memory", "main() { int *p; p = 5; }",
       "pointer expected. "},
      {"dereferencing a non-reference", "int r; main() { int x; r = *x; }", "syntax error. "},
      {"reading through a null reference", "int r; main() { int *p; p = 0; r = *p; }",
       "null pointer. "},
      {"writing through a null reference", "main() { int *p; p = 0; *p = 1; }", "null pointer. "},
      {"subscript through a null reference", "main() { int *p; p = 0; p[0] = 1; }",
       "null pointer. "},
      {"writing through a pointer that was never set", "main() { int *p; *p = 1; }",
       "null pointer. "},
      {"pointer arithmetic past an array", "int a[3]; int r; main() { int *p; p = a + 5; r = *p; }",
       "index out of range. "},
      {"pointer arithmetic before an array",
       "int a[3]; main() { int *p; p = a; p = p - 1; *p = 2; }", "index out of range. "},
      {"walking a pointer past its array",
       "int a[2]; main() { int *p; int i; p = a; for (i = 0; i < 5; i++) { *p = 1; p++; } }",
       "index out of range. "},
      {"x[i]++ is not accepted", "int a[2]; main() { a[1]++; }", "semicolon expected. "},
      {"increment of a literal", "int r; main() { r = ++5; }",
       "this quantity cannot be incremented or decremented. "},
      {"assignment to a literal", "main() { 5 = 3; }", "syntax error. "},
      {"address of a literal", "main() { int *p; p = &5; }", "syntax error. "},
      {"an unknown token in an expression", "int r; main() { r = 1 + ; }", "syntax error. "},
      {"a compound shift of a double", "double r; main() { r = 1; r <<= 2; }",
       "illegal operator for float. "},
      {"a compound multiply of a pointer", "int a[2]; main() { int *p; p = a; p *= 2; }",
       "illegal operation for pointer. "},
      {"no expression at the end of the source", "main() { int r; r = ", "syntax error. "},
  };
  run_error_cases(std::begin(cases), std::end(cases));
}

// The source is balanced and otherwise valid, so nesting depth is the only thing that can fail.
// The limit has to trigger while the interpreter can still report it, since exhausting the host
// stack would kill the whole test process.
TEST(ExpressionErrors, DeepNestingIsStoppedBeforeTheHostStack) {
  std::string deep = "int r; main() { r = ";
  for (int i = 0; i < 200000; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 200000; ++i) deep += ")";
  deep += "; }";
  Program p(deep);
  const RunOutcome o = p.run();
  EXPECT_FALSE(o.ok);
  // The depth limit surfaces as an ordinary interpreter error in the outcome, like the messages in
  // the table above.
  EXPECT_EQ(o.error, "stack over flow. ");
}

// A prefix operator can nest without any parenthesis, so a limit applied only to parentheses would
// miss this source.
TEST(ExpressionErrors, LongUnaryChainsAreStoppedToo) {
  std::string deep = "int r; main() { r = ";
  // The space after each minus keeps two neighbours from being read as the decrement operator,
  // which would fail on a literal for a different reason.
  for (int i = 0; i < 200000; ++i) deep += "- ";
  deep += "1; }";
  Program p(deep);
  const RunOutcome o = p.run();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "stack over flow. ");
}

}  // namespace
}  // namespace qvex::interp::testing
