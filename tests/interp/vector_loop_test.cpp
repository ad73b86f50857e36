// The vector fast path against the plain loop: every element, the loop variable and the errors.
#include "interp/vector_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "run_harness.h"

namespace qvex::interp {
namespace {

using testing::Program;
using testing::RunOutcome;

// How many loops the fast path took and gave up, for the loop under test.
struct HookCounts {
  // Goes up by one for each loop statement the fast path completes, not for each trip through the
  // loop.
  int done = 0;
  int given_up = 0;
};
HookCounts g_counts;  // test-only bookkeeping of the hook below

// The hook is a plain function with no object to keep state in, hence the global counters. Its
// result is passed on unchanged, because false tells the interpreter to run the loop itself. A
// call that ends in an error leaves both counters as they were.
bool counting_hook(Runtime& rt, const ForLoop& loop) {
  const bool done = vector_loop(rt, loop);
  ++(done ? g_counts.done : g_counts.given_up);
  return done;
}

// Globals every case may use. The set-up fills them with while loops, so only
// the loop under test reaches the hook.
constexpr const char* kPrelude = R"(
double x[20], y[20], z[20], w[20], m[4][5];
int a[20], b[20], d[20], i, j, n, k;
char c[20];
float f[20];
double s, p1v, p2v;
double *P1, *P2, *q;
int *ip;
setup()
{
  k = 0;
  while (k < 20) {
    x[k] = (k - 7) * 0.37;
    y[k] = k * 1.5 + 0.25;
    z[k] = 100 - k;
    w[k] = -k * 0.5;
    a[k] = k * 3 - 11;
    b[k] = (k * 37) % 11 - 5;
    d[k] = k + 1;
    c[k] = k * 13;
    f[k] = k * 0.1;
    k++;
  }
  k = 0;
  while (k < 20) { m[k / 5][k % 5] = k * 0.5; k++; }
  n = 12; s = 2.5; p1v = 1.75; p2v = 0.3;
  P1 = &p1v; P2 = &p2v;
}
)";

// What a run leaves behind for comparison. Both runs fill values in the same order, so an index
// means the same element in each.
struct Snapshot {
  std::vector<double> values;
  std::vector<std::string> output;
  std::string error;
};

// `functions` are more functions of the program, after the prelude's.
Snapshot run_once(const std::string& body, bool fast, HookCounts& counts,
                  const std::string& functions = "") {
  // The helper functions stand between the prelude and main, and the loop runs after setup(), so
  // each case starts from the same data whatever the earlier cases did.
  Program p(std::string(kPrelude) + functions + "main() { setup(); " + body + " }");
  // With a null hook the interpreter has no fast path to try and runs every loop plainly.
  p.runtime().vector_loop = fast ? counting_hook : nullptr;
  // Cleared before the run and copied out right after it, as the next run starts from zero again.
  g_counts = {};
  const RunOutcome o = p.run();
  counts = g_counts;
  Snapshot s{{}, o.output, o.error};
  for (const char* name : {"x", "y", "z", "w", "a", "b", "d", "c", "f"}) {
    // Nine arrays of 20 elements fill positions 0 to 179, so a failure reported at value 25 means
    // y[5].
    for (int e = 0; e < 20; ++e) s.values.push_back(p.global_number(name, e));
  }
  // The 4 by 5 matrix is read as 20 consecutive elements at positions 180 to 199: m[2][3] is
  // element 13.
  for (int e = 0; e < 20; ++e) s.values.push_back(p.global_number("m", e));
  // Scalars take positions 200 to 204. With i among them, the value of the loop variable after the
  // loop is compared as well.
  for (const char* name : {"i", "j", "n", "k", "s"}) s.values.push_back(p.global_number(name));
  return s;
}

// One loop with its expected outcome. When an error text is given, the comparison ends after the
// errors and the output, and the fast flag is not looked at.
struct LoopCase {
  const char* name;
  const char* loop;
  bool fast;          // the fast path takes it
  const char* error;  // "" when the run ends normally
};

// Bit-for-bit equality, NaN included.
bool same(double a, double b) {
  // Comparing the bytes lets a NaN match an identical NaN, which == would refuse, and tells 0.0
  // from -0.0, which == would treat as equal.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs the loop in two fresh programs, one with the fast path and one without, and requires the
// same error, output and values. It also requires that the fast path took the loop, or left it, as
// the case says, so that a case cannot pass merely because both runs went the plain way.
void check(const LoopCase& c, const std::string& functions = "") {
  SCOPED_TRACE(std::string(c.name) + ": " + c.loop);
  HookCounts fast_counts, plain_counts;
  const Snapshot fast = run_once(c.loop, true, fast_counts, functions);
  const Snapshot plain = run_once(c.loop, false, plain_counts, functions);
  EXPECT_EQ(fast.error, c.error);
  EXPECT_EQ(plain.error, c.error);
  EXPECT_EQ(fast.output, plain.output);
  // An error ends the run where it is met: the plain loop may have stored
  // elements before it, the fast path stores nothing of the failing statement.
  if (c.error[0] != '\0') return;
  ASSERT_EQ(fast.values.size(), plain.values.size());
  // Each value is checked without stopping at the first difference, so the failing positions show
  // which part of an array went wrong.
  for (size_t v = 0; v < fast.values.size(); ++v) {
    EXPECT_TRUE(same(fast.values[v], plain.values[v]))
        << "value " << v << ": fast " << fast.values[v] << ", plain " << plain.values[v];
  }
  if (c.error[0] == '\0') {
    EXPECT_EQ(fast_counts.done, c.fast ? 1 : 0) << "fast path taken";
  }
}

TEST(VectorLoop, TemplateShapedModels) {
  // With n = 12 the first model writes y[0] to y[11], and the other eight elements must keep their
  // set-up values. The expression i / 2 stays an integer division, giving 1 for i = 3, although
  // its result goes into a double array. The local loop variable is not a global, so it is copied
  // to j to make its final value visible.
  const LoopCase cases[] = {
      {"exponential model", "for (i = 0; i < n; i++) y[i] = *P1 * exp(-*P2 * x[i]);", true, ""},
      {"one minus", "for (i = 0; i < 20; i++) y[i] = 1 - x[i];", true, ""},
      {"twice", "for (i = 0; i < 20; i++) y[i] = 2 * x[i];", true, ""},
      {"negation", "for (i = 0; i < 20; i++) y[i] = -x[i];", true, ""},
      {"zero", "for (i = 0; i < 20; i++) y[i] = 0;", true, ""},
      {"gaussian",
       "for (i = 0; i < 20; i++) y[i] = *P1 + 3 * exp(-(x[i] - *P2) * (x[i] - *P2) / 1.5 / 1.5);",
       true, ""},
      {"block of statements", "for (i = 0; i < 20; i++) { y[i] = x[i] * s; z[i] = y[i] + 1; }",
       true, ""},
      {"scalar variable", "for (i = 0; i < 20; i++) y[i] = s * x[i] + n;", true, ""},
      {"loop variable as values", "for (i = 0; i < 20; i++) { a[i] = i * i; y[i] = i / 2; }", true,
       ""},
      {"empty statement body", "for (i = 0; i < 20; i++) ;", true, ""},
      {"local loop variable and scalars",
       "int t; double u; u = 0.5; for (t = 0; t < 20; t++) y[t] = x[t] * t + u; j = t;", true, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(VectorLoop, RangesAndSteps) {
  // The final loop variable matters as much as the elements: stepping by 3 from 0 visits 0 to 18
  // and leaves 21. The bound 2.5 gives three trips, for 0, 1 and 2. Stepping down from 5 with the
  // condition i < 10 keeps the condition true until the index reaches -1, which is where the error
  // comes from. Loops without a trip are left to the plain path.
  const LoopCase cases[] = {
      {"less or equal", "for (i = 0; i <= 19; i++) y[i] = x[i] + 1;", true, ""},
      {"downward", "for (i = 10; i > 0; i--) a[i] = i;", true, ""},
      {"downward by two", "for (i = 10; i >= 0; i -= 2) a[i] = i * 3;", true, ""},
      {"upward by two", "for (i = 1; i < 19; i += 2) y[i] = x[i - 1];", true, ""},
      {"step by assignment", "for (i = 0; i < 20; i = i + 3) y[i] = 7;", true, ""},
      {"prefix step", "for (i = 0; i < 20; ++i) y[i] = 7;", true, ""},
      {"bound expression", "for (i = 2; i < n - 1; i++) y[i] = x[i];", true, ""},
      {"offset by a variable", "for (i = 0; i < 5; i++) y[i] = x[i + n];", true, ""},
      {"zero trips", "for (i = 5; i < 5; i++) y[i] = 1;", false, ""},
      {"start past the bound", "for (i = 9; i < 5; i++) y[i] = 1;", false, ""},
      {"step away from the bound", "for (i = 5; i < 10; i--) y[i] = 1;", false,
       "index out of range. "},
      {"compound condition", "for (i = 0; i < 20 && n; i++) y[i] = 1;", false, ""},
      {"two step expressions", "for (i = 0, j = 0; i < 20; i++, j++) y[i] = 1;", false, ""},
      {"bound read from an array", "for (i = 0; i < d[4]; i++) d[i] = 0;", false, ""},
      {"loop variable not an int", "for (s = 0; s < 3; s++) y[1] = s;", false, ""},
      {"double loop variable with a fraction", "for (s = 0.5; s < 3; s++) y[1] = s;", false, ""},
      {"variable set twice by the initialisation", "for (i = 0, i = 5; i < 10; i++) y[i] = 1;",
       false, ""},
      {"float bound", "for (i = 0; i < 2.5; i++) y[i] = 1;", false, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(VectorLoop, ArithmeticByElementType) {
  // Values are chosen so that conversions show. For i = 4, d[i] / 3 + a[i] % 4 is 5 / 3 + 1 % 4 =
  // 2 in integers. For i = 0, x[i] * 10 is about -25.9 and is stored as -25. For i = 1, c[i] * 7 +
  // 100 is 191, more than a signed 8-bit char can hold. The scalar part 7 / 2 + 1.0 / 4 must come
  // to 3.25, since its first division is an integer one.
  const LoopCase cases[] = {
      {"int division and remainder", "for (i = 0; i < 20; i++) a[i] = d[i] / 3 + a[i] % 4;", true,
       ""},
      {"char wrap-around", "for (i = 0; i < 20; i++) c[i] = c[i] * 7 + 100;", true, ""},
      {"float single precision", "for (i = 0; i < 20; i++) f[i] = f[i] / 3 + x[i];", true, ""},
      {"double to int truncates", "for (i = 0; i < 20; i++) a[i] = x[i] * 10;", true, ""},
      {"double to char", "for (i = 0; i < 20; i++) c[i] = x[i] * 50;", true, ""},
      {"casts", "for (i = 0; i < 20; i++) { a[i] = (int) x[i]; y[i] = (double) b[i] / 7; }", true,
       ""},
      {"char cast", "for (i = 0; i < 20; i++) c[i] = (char) (a[i] * 40);", true, ""},
      {"compound operators",
       "for (i = 0; i < 20; i++) { y[i] += x[i]; a[i] -= 3; z[i] *= 2; w[i] /= d[i]; b[i] %= 3; }",
       true, ""},
      {"char compound operators",
       "for (i = 0; i < 20; i++) { c[i] += 100; c[i] -= x[i] * 9; c[i] *= 3; c[i] /= 2; }", true,
       ""},
      {"float compound operators", "for (i = 0; i < 20; i++) { f[i] += x[i]; f[i] *= 1.1; }", true,
       ""},
      {"int from char and float", "for (i = 0; i < 20; i++) a[i] = c[i] + f[i] * 3;", true, ""},
      {"scalar folding", "for (i = 0; i < 20; i++) y[i] = 7 / 2 + 1.0 / 4 + x[i];", true, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(VectorLoop, Errors) {
  // The set-up data provoke the faults: b[4] and b[15] are 0, and x[0] to x[6] are negative, with
  // x[0] about -2.59, outside the domains of sqrt and acos. The range of two billion must fail on
  // its index like the plain loop, which stops at y[20]. A statement whose value goes nowhere is
  // still evaluated, so its zero divisor counts too.
  const LoopCase cases[] = {
      {"first index below zero", "for (i = 0; i < 20; i++) y[i] = y[i - 1] + 1;", false,
       "index out of range. "},
      {"last index past the end", "for (i = 0; i < 20; i++) y[i] = x[i + 1];", false,
       "index out of range. "},
      {"zero divisor element", "for (i = 0; i < 20; i++) a[i] = 100 / b[i];", false,
       "zero data value. "},
      {"zero scalar divisor", "for (i = 0; i < 20; i++) a[i] = b[i] % 0;", false,
       "zero data value. "},
      {"remainder of doubles", "for (i = 0; i < 20; i++) y[i] = x[i] % 2;", false,
       "illegal operator for float. "},
      {"subscript of a scalar", "for (i = 0; i < 20; i++) y[i] = s[i];", false,
       "pointer expected. "},
      {"sqrt of a negative element", "for (i = 0; i < 20; i++) y[i] = sqrt(x[i]);", false,
       "value out of range. "},
      {"acos outside one", "for (i = 0; i < 20; i++) y[i] = acos(x[i]);", false,
       "value out of range. "},
      {"abs of doubles", "for (i = 0; i < 20; i++) y[i] = abs(x[i]);", false, "type mismatch. "},
      {"a range far past the array", "for (i = 0; i < 2000000000; i++) y[i] = 1;", false,
       "index out of range. "},
      {"a dropped value still checks", "for (i = 0; i < 20; i++) 1 / b[i];", false,
       "zero data value. "},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(VectorLoop, BuiltinArrayForms) {
  // The source array z is part of the comparison, so a function applied in place on its argument
  // would be noticed. In the long sum the arguments are kept in their domains: x lies between
  // about -2.59 and 4.44, a tenth of it suits acos and asin, and fabs(x) + 1 keeps both logarithms
  // at 1 or above. The printf case also needs its three outputs in loop order.
  const LoopCase cases[] = {
      {"sqrt leaves its argument", "for (i = 0; i < 20; i++) y[i] = sqrt(z[i]);", true, ""},
      {"atan2 with a scalar first", "for (i = 0; i < 20; i++) y[i] = atan2(1.0, x[i]);", true, ""},
      {"atan2 of two vectors", "for (i = 0; i < 20; i++) y[i] = atan2(x[i], w[i]);", true, ""},
      {"pow and fmod", "for (i = 0; i < 20; i++) y[i] = pow(x[i], 2) + fmod(y[i], 0.7);", true, ""},
      {"abs of ints", "for (i = 0; i < 20; i++) a[i] = abs(b[i]);", true, ""},
      {"every one-argument form",
       "for (i = 0; i < 20; i++) y[i] = cos(x[i]) + sin(x[i]) * tan(x[i] * 0.1) + "
       "log(fabs(x[i]) + 1) + log10(fabs(x[i]) + 1) + ceil(x[i]) + floor(x[i]) + atan(x[i]) + "
       "exp(x[i] * 0.1) + acos(x[i] * 0.1) + asin(x[i] * 0.1) + sqrt(fabs(x[i]));",
       true, ""},
      {"scalar arguments only", "for (i = 0; i < 20; i++) y[i] = sqrt(16.0) + x[i];", true, ""},
      {"a built-in without an array form",
       "for (i = 0; i < 3; i++) { y[i] = 1; printf(\"%d\", i); }", false, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(VectorLoop, TwoDimensionalArrays) {
  // With the first subscript fixed, a row is a run of neighbouring elements: m[2][i] covers
  // elements 10 to 14. With the loop variable in the first subscript, the elements lie five apart,
  // and the loop is left to the plain path.
  const LoopCase cases[] = {
      {"row view written", "for (i = 0; i < 5; i++) m[2][i] = i;", true, ""},
      {"row view read", "for (i = 0; i < 5; i++) y[i] = m[1][i] * 2;", true, ""},
      {"scalar element", "for (i = 0; i < 20; i++) y[i] = m[3][4] + x[i];", true, ""},
      {"loop variable in the first subscript", "for (i = 0; i < 4; i++) m[i][1] = 0;", false, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

// Where one statement over the whole range before the next would differ from
// the loop, the fast path runs the loop's order or gives up.
TEST(VectorLoop, DependencesKeepTheLoopsResult) {
  // For y[i] = y[i - 1] + 1 the loop builds on values it has just stored: y[0] = 0.25 leads to
  // 1.25 and then 2.25, whereas working from the old values would give 2.75 for y[2]. The bare
  // copy y[i] = y[i - 1] spreads 0.25 over the whole array and is taken all the same. With two
  // writes, the loop leaves 1 in y[0] to y[18] and 2 in y[19]; one statement after the other would
  // leave 2 from y[1] on. Cases with q or ip reach the same storage under another name, so
  // comparing names is not enough.
  const LoopCase cases[] = {
      {"reads ahead of its own write", "for (i = 0; i < 19; i++) y[i] = y[i + 1] * 2;", true, ""},
      {"reads behind its own write", "for (i = 1; i < 20; i++) y[i] = y[i - 1] + 1;", false, ""},
      {"downward reads behind", "for (i = 18; i >= 0; i--) y[i] = y[i + 1] * 2;", false, ""},
      {"plain copy upward carries", "for (i = 1; i < 20; i++) y[i] = y[i - 1];", true, ""},
      {"plain copy downward carries", "for (i = 18; i >= 0; i--) y[i] = y[i + 1];", true, ""},
      {"plain copy with conversion", "for (i = 1; i < 20; i++) a[i] = x[i - 1];", true, ""},
      {"compound reads behind", "for (i = 1; i < 20; i++) y[i] += y[i - 1];", false, ""},
      {"later statement reads ahead of an earlier write",
       "for (i = 0; i < 19; i++) { y[i] = x[i] * 2; z[i] = y[i + 1]; }", false, ""},
      {"later statement reads behind an earlier write",
       "for (i = 1; i < 20; i++) { y[i] = x[i] * 2; z[i] = y[i - 1]; }", true, ""},
      {"earlier statement reads behind a later write",
       "for (i = 1; i < 20; i++) { z[i] = y[i - 1]; y[i] = x[i]; }", false, ""},
      {"earlier statement reads ahead of a later write",
       "for (i = 0; i < 19; i++) { z[i] = y[i + 1]; y[i] = x[i]; }", true, ""},
      {"reads a fixed element it writes", "for (i = 0; i < 20; i++) y[i] = y[3] + x[i];", false,
       ""},
      {"two writes to one array", "for (i = 0; i < 19; i++) { y[i] = 1; y[i + 1] = 2; }", false,
       ""},
      {"write through another name", "q = y; for (i = 0; i < 19; i++) q[i + 1] = y[i] + 1;", false,
       ""},
      {"plain copy through another name", "q = y; for (i = 0; i < 19; i++) q[i + 1] = y[i];", true,
       ""},
      {"write to a scalar read by the body",
       "ip = &n; for (i = 0; i < 1; i++) { a[i] = n; ip[i] = 5; }", false, ""},
      {"write to the loop variable", "ip = &i; for (i = 0; i < 1; i++) ip[i] = 5;", false, ""},
      {"statement before an if", "for (i = 0; i < 20; i++) { y[i] = 1; if (i) a[i] = 2; }", false,
       ""},
      {"user function call", "for (i = 0; i < 20; i++) y[i] = setup();", false, ""},
      {"increment in the body", "for (i = 0; i < 20; i++) y[i] = k++;", false, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

// A call of a user function whose body is local declarations and one return
// is planned inline; every other call keeps the loop plain. Either way the
// elements are those of the plain loop, bit for bit.
TEST(VectorLoop, UserFunctionsInlined) {
  // Pairs a loop with the functions it calls; their text is placed before main.
  struct HelperCase {
    const char* functions;
    LoopCase loop;
  };
  // Inlining has to keep the conversions of a real call. half(int m) receives x[0] * 3, about
  // -7.77, as -7 and returns -3.5. A function without a declared type returns an int, so h(x[0],
  // 0.5), about -7.27, puts -7 into y[0]. Names follow the function's own scope: the parameter i
  // of g hides the global i, while gi() reads the global i even when the caller loops over a local
  // i, and that case stays plain.
  const HelperCase cases[] = {
      {"double gauss(double x, double c, double w) { double d = (x - c) / w; return exp(-d * d); }",
       {"a helper as in the help", "for (i = 0; i < 20; i++) y[i] = *P1 * gauss(x[i], *P2, s);",
        true, ""}},
      {"h(u, v) { return u * 3 + v; }",
       {"untyped parameters keep their types, the result is an int",
        "for (i = 0; i < 20; i++) { a[i] = h(b[i], d[i]); y[i] = h(x[i], 0.5); }", true, ""}},
      {"char to_char(double v) { return v * 40; } float half(int m) { float h = m / 2.0; return h; "
       "}",
       {"arguments, locals and results converted",
        "for (i = 0; i < 20; i++) { c[i] = to_char(x[i]); f[i] = half(x[i] * 3); }", true, ""}},
      {"double sq(double v) { return v * v; }"
       "double model(double t) { double u = sq(t - *P2), v = u * s; return *P1 * exp(-v) + n; }",
       {"helpers calling helpers, reading globals",
        "for (i = 0; i < 20; i++) y[i] = model(x[i]) + sq(w[i]);", true, ""}},
      {"double at(int k) { return k * 0.5 + i; }",
       {"the loop variable as an argument and, a global, read inside",
        "for (i = 0; i < 20; i++) y[i] = at(i) + at(3);", true, ""}},
      {"double g(int i) { return i * 2; } double three() { return 3; }",
       {"a parameter named as a global, no parameters",
        "int t; for (t = 0; t < 20; t++) { y[t] = g(t); z[t] += three() * x[t]; }", true, ""}},
      {"double local_too(double v) { double v = v * 2; return v; }",
       {"a local read in its own initialiser", "for (i = 0; i < 20; i++) y[i] = local_too(x[i]);",
        false, ""}},
      {"double gi() { return i; }",
       {"a global of the local loop variable's name",
        "int i; for (i = 0; i < 20; i++) y[i] = gi();", false, ""}},
      {"double st(double v) { k = 3; return v; }",
       {"a statement before the return", "for (i = 0; i < 20; i++) y[i] = st(x[i]);", false, ""}},
      {"double inc(double v) { return v + k++; }",
       {"a side effect in the return", "for (i = 0; i < 20; i++) y[i] = inc(x[i]);", false, ""}},
      {"double pr(double v) { printf(\"%g\", v); return v; }",
       {"output in the body", "for (i = 0; i < 3; i++) y[i] = pr(x[i]);", false, ""}},
      {"double first(double *p) { return p[0]; }",
       {"a pointer argument", "for (i = 0; i < 20; i++) y[i] = first(x) + x[i];", false, ""}},
      {"double two(double u, double v) { return u + v; }",
       {"an argument missing", "for (i = 0; i < 20; i++) y[i] = two(x[i]);", false,
        "parameter error. "}},
      {"inv(int v) { return 100 / v; }",
       {"an error inside the helper", "for (i = 0; i < 20; i++) a[i] = inv(b[i]);", false,
        "zero data value. "}},
  };
  // Passes the functions to both runs, so the plain loop makes real calls to the same text.
  for (const HelperCase& c : cases) check(c.loop, c.functions);
}

// A fault inside an inlined function body is reported on the function's
// line, as the plain call reports it there, not on the loop's statement.
TEST(VectorLoop, AFaultInAnInlinedFunctionIsLocatedInIt) {
  // The body is spread over several lines so that the line of its return differs from the line of
  // the loop. For z the argument of sqrt is at least 80; for x it starts at about -3.59 and fails
  // on the first element.
  const std::string functions = "double root(double v)\n{\n  return 2 * sqrt(v - 1);\n}\n";
  const std::string source = std::string(kPrelude) + functions +
                             "main() { setup();\n"
                             "  for (i = 0; i < 20; i++) y[i] = root(z[i]);\n"
                             "  for (i = 0; i < 20; i++) y[i] = root(x[i]);\n}\n";
  // The text before the return statement determines its line: the number of line breaks in it plus
  // one, counting from 1. Changes to the prelude therefore need no correction here. The searched
  // text must occur once in the source.
  const std::string before_root = source.substr(0, source.find("return 2 * sqrt"));
  const auto root_line =
      static_cast<uint32_t>(std::count(before_root.begin(), before_root.end(), '\n') + 1);
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast path" : "plain loop");
    Program p(source);
    p.runtime().vector_loop = fast ? counting_hook : nullptr;
    g_counts = {};
    const RunOutcome o = p.run();
    EXPECT_EQ(o.error, "value out of range. ");
    // The first loop, whose arguments are in range, took the fast path.
    EXPECT_EQ(g_counts.done, fast ? 1 : 0);
    // The reading position stays where the error was raised, and its item carries the source line
    // number. It has to be looked at before the program runs again.
    const ListItem* at = p.runtime().tokens->pos.item;
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->number, root_line);
  }
}

TEST(VectorLoop, SubscriptShapes) {
  // The form taken is the loop variable first, followed by added or subtracted terms. In i - 2 + 1
  // the terms group from the left and give i - 1, so the loop starts with x[4]; reading it as i -
  // 3 would start with x[2]. The other shapes go to the plain loop, even where the elements would
  // be the same, as with (i).
  const LoopCase cases[] = {
      {"twice the loop variable", "for (i = 0; i < 10; i++) y[i] = x[2 * i];", false, ""},
      {"loop variable times two", "for (i = 0; i < 10; i++) y[i] = x[i * 2];", false, ""},
      {"parenthesised loop variable", "for (i = 0; i < 10; i++) y[i] = x[(i)];", false, ""},
      {"bound minus the loop variable", "for (i = 0; i < 10; i++) y[i] = x[n - i];", false, ""},
      {"loop variable minus a sum", "for (i = 5; i < 10; i++) y[i] = x[i - 2 + 1];", true, ""},
      {"subscript with a call", "for (i = 0; i < 10; i++) y[i] = x[abs(3)];", false, ""},
  };
  for (const LoopCase& c : cases) check(c);
}

// Ranges beyond the 16-bit counts of the original vectors take the fast path too.
TEST(VectorLoop, LargeRanges) {
  // 70000 exceeds 65535, the largest unsigned 16-bit number. The last element is copied to t
  // inside the program, so it is read once by the interpreter and not just by the test.
  const char* source = R"(
double big[70000]; int i; double t;
main() { for (i = 0; i < 70000; i++) big[i] = i * 0.5 + 1; t = big[69999]; }
)";
  Program p(source);
  p.runtime().vector_loop = counting_hook;
  g_counts = {};
  const RunOutcome o = p.run();
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(g_counts.done, 1);
  // The loop variable must end on the first value that fails the condition, not on the last index
  // used.
  EXPECT_EQ(p.global_number("i"), 70000);
  EXPECT_EQ(p.global_number("t"), 69999 * 0.5 + 1);
  EXPECT_EQ(p.global_number("big", 12345), 12345 * 0.5 + 1);
}

// Running fitfunc again (as every evaluation of a fit does) reuses nothing stale.
TEST(VectorLoop, RepeatedEvaluations) {
  // main prepares x and points P1 at p; fitfunc is then called alone and relies on those globals
  // being kept.
  const char* source = R"(
double x[8], y[8]; double *P1; double p; int i;
main() { for (i = 0; i < 8; i++) x[i] = i; P1 = &p; p = 1; }
fitfunc() { for (i = 0; i < 8; i++) y[i] = *P1 * x[i]; }
)";
  Program p(source);
  p.runtime().vector_loop = counting_hook;
  ASSERT_EQ(p.run().error, "");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    // Looked up and written from outside the program, so the new parameter reaches fitfunc through
    // the pointer P1 without any statement of the program assigning it.
    VarRecord* pv = p.runtime().global_tree.find(name_code("p"));
    ASSERT_NE(pv, nullptr);
    write_element(pv, 0, ValueCell::of_double(round * 0.5), T_DOUBLE);
    g_counts = {};
    ASSERT_EQ(p.call_again("fitfunc").error, "");
    EXPECT_EQ(g_counts.done, 1);
    // The last element follows the current parameter: 3.5, 7 and 10.5 in the three rounds. A value
    // kept from the round before would show up here. These products are exact in binary, so plain
    // equality is sufficient.
    EXPECT_EQ(p.global_number("y", 7), 7 * round * 0.5);
    EXPECT_EQ(p.global_number("i"), 8);
  }
}

}  // namespace
}  // namespace qvex::interp

namespace qvex::interp {
namespace {

// Random loops from a small grammar: the fast path and the plain loop must
// both end normally with the same values, or both end in an error.
class LoopGenerator {
 public:
  // The seed is the whole state of the generator, so the same build draws the same loops on every
  // run.
  explicit LoopGenerator(uint32_t seed) : state_(seed) {}

  std::string loop() {
    std::string head;
    if (pick(2) == 0) {
      // Starts lie in 0 to 5 and bounds at most 15 above them. A bound equal to the start with "<"
      // gives a loop without a trip, and the bound 20 with "<=" runs past the arrays, so empty
      // ranges and index errors occur along with normal loops.
      const int start = pick(6);
      const int bound = start + pick(16);
      const int step = 1 + pick(3);
      head = "for (i = " + num(start) + "; i " + (pick(2) ? "<" : "<=") + " " + num(bound) + "; " +
             (step == 1 ? "i++" : "i += " + num(step)) + ")";
    } else {
      // Counts down from 8 to 20 towards a bound between 0 and the start. Index 20 is already
      // outside the arrays, so some of these loops fail on their first trip.
      const int start = 8 + pick(13);
      const int bound = pick(start + 1);
      const int step = 1 + pick(2);
      head = "for (i = " + num(start) + "; i " + (pick(2) ? ">" : ">=") + " " + num(bound) + "; " +
             (step == 1 ? "i--" : "i -= " + num(step)) + ")";
    }
    std::string body;
    const int n = 1 + pick(3);
    for (int k = 0; k < n; ++k) body += statement();
    return head + " { " + body + "}";
  }

 private:
  // A linear congruential step on 32 bits that wraps on overflow, giving a number from 0 to n - 1
  // for a positive n. The low eight bits are dropped because with a power-of-two modulus they
  // repeat after short periods.
  int pick(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(n));
  }
  static std::string num(int v) { return std::to_string(v); }

  // Writes an element such as "x[i - 2]" with an offset from -3 to 3. The nearby offsets make
  // statements overlap, so reads ahead of and behind a write both come up. Despite the parameter's
  // name, the second group holds the float array f besides the int and char arrays.
  std::string element(bool ints) {
    static const char* doubles[] = {"x", "y", "z"};
    static const char* others[] = {"a", "b", "c", "f"};
    const char* name = ints ? others[pick(4)] : doubles[pick(3)];
    const int off = pick(7) - 3;
    return std::string(name) + "[i" +
           (off == 0 ? "" : (off > 0 ? " + " : " - ") + num(std::abs(off))) + "]";
  }

  // Two of the seven draws reach the default and give an array element. Whole-number constants
  // start at 1 and the others end in .25, so no constant by itself is a zero divisor; zeros come
  // from array elements, from i and from computed values.
  std::string leaf() {
    switch (pick(7)) {
      case 0:
        return num(pick(9) + 1);
      case 1:
        return num(pick(90)) + ".25";
      case 2:
        return "s";
      case 3:
        return "i";
      case 4:
        return "*P1";
      default:
        return element(pick(3) == 0);
    }
  }

  // Each nested call has a smaller depth and depth 0 gives a leaf, so the text is finite. Draws 5
  // to 8 fall to the default, making a binary operation the likeliest form.
  std::string expr(int depth) {
    if (depth == 0) return leaf();
    switch (pick(12)) {
      case 9:
        return "pow(" + expr(depth - 1) + ", 2)";
      case 10:
        return "atan2(" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
      case 11:
        // abs raises a type mismatch for doubles, so the array letter is replaced by that of the
        // int array b: "f[i + 2]" turns into "b[i + 2]". This relies on array names being one
        // letter long.
        return "abs(" + element(true).replace(0, 1, "b") + ")";
      case 0:
        return "-(" + expr(depth - 1) + ")";
      case 1:
        // fabs keeps the argument of sqrt from being negative, so this form does not end the run
        // by its own domain.
        return "sqrt(fabs(" + expr(depth - 1) + "))";
      case 2:
        return "exp(" + expr(depth - 1) + " * 0.01)";
      case 3:
        return "(int) " + expr(depth - 1);
      case 4:
        return "(" + expr(depth - 1) + ")";
      default: {
        static const char ops[] = {'+', '-', '*', '/'};
        // The operands are joined without parentheses, so the interpreter's precedence decides the
        // grouping: "x[i] - s" followed by "* i" multiplies s by i first. Both paths must group in
        // the same way.
        return expr(depth - 1) + " " + ops[pick(4)] + " " + expr(depth - 1);
      }
    }
  }

  std::string statement() {
    // The plain assignment is listed three times to be drawn in three of seven cases, as bare
    // copies and simple stores arise from it.
    static const char* ops[] = {"=", "=", "=", "+=", "-=", "*=", "/="};
    return element(pick(3) == 0) + " " + ops[pick(7)] + " " + expr(pick(4)) + "; ";
  }

  uint32_t state_;
};

TEST(VectorLoop, RandomLoopsMatchThePlainLoop) {
  // A fixed seed lets a failure be repeated, and the trace below prints the loop itself, which can
  // then be added as a case of its own.
  LoopGenerator gen(12345);
  int fast_runs = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::string loop = gen.loop();
    SCOPED_TRACE(loop);
    HookCounts fast_counts, plain_counts;
    const Snapshot fast = run_once(loop, true, fast_counts);
    const Snapshot plain = run_once(loop, false, plain_counts);
    // Both runs must fail or both must succeed; the texts may differ and are shown just for
    // information. After an error the arrays are not compared, and the loop does not count among
    // the fast runs.
    ASSERT_EQ(fast.error.empty(), plain.error.empty()) << fast.error << " / " << plain.error;
    if (!fast.error.empty()) continue;
    fast_runs += fast_counts.done;
    ASSERT_EQ(fast.values.size(), plain.values.size());
    for (size_t v = 0; v < fast.values.size(); ++v) {
      // Stops the whole test at the first difference, since one failing loop is enough to look
      // into.
      ASSERT_TRUE(same(fast.values[v], plain.values[v]))
          << "value " << v << ": fast " << fast.values[v] << ", plain " << plain.values[v];
    }
  }
  // The table must exercise the fast path, not only its give-ups.
  EXPECT_GT(fast_runs, 300);
}

}  // namespace
}  // namespace qvex::interp
