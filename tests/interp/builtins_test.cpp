// The built-in library run from programs: results, output lines and every error it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/builtin_args.h"
#include "run_harness.h"

namespace qvex::interp {
namespace {

using testing::Program;
using testing::RunOutcome;

// One program with all that its run must produce. The output lines are checked for failing
// programs too, so anything printed before the error has to be listed.
struct Case {
  const char* name;
  const char* source;
  std::vector<std::string> output;
  const char* error;  // "" when the run ends normally
};

// Runs each case in a Program of its own, so no global or heap buffer carries over from one case
// to the next. The error text is compared exactly, with its closing full stop and space.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p(c.source);
    const RunOutcome o = p.run();
    // Both checks are non-fatal, so a wrong error still shows the output beside it, and the
    // remaining cases still run.
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.output, c.output);
  }
}

// Expected numbers have six significant digits, as in 1.41421 for the root of 2. The smallest int
// is written as -2147483647 - 1 because 2147483648 does not fit an int; its abs has no positive
// int either and stays -2147483648. atoi skips leading blanks, stops at the first letter and holds
// 99999999999 at 2147483647.
TEST(Builtins, Mathematics) {
  run_cases({
      {"sqrt", "main() { print(sqrt(16.0), sqrt(0.0), sqrt(2)); }", {"4 , 0 , 1.41421"}, ""},
      {"trig",
       "main() { print(sin(0), cos(0), tan(0.0), atan(1.0) * 4); }",
       {"0 , 1 , 0 , 3.14159"},
       ""},
      {"inverse trig",
       "main() { print(acos(1.0), asin(1.0) * 2, atan2(1.0, -1.0)); }",
       {"0 , 3.14159 , 2.35619"},
       ""},
      {"exp log", "main() { print(exp(0), log(exp(2.0)), log10(1000.0)); }", {"1 , 2 , 3"}, ""},
      {"rounding",
       "main() { print(ceil(1.2), floor(-1.2), fabs(-2.5), fmod(7.5, 2.0)); }",
       {"2 , -2 , 2.5 , 1.5"},
       ""},
      {"pow", "main() { print(pow(2.0, 10.0), pow(9, 0.5)); }", {"1024 , 3"}, ""},
      {"abs",
       "main() { print(abs(-7), abs(7), abs(-2147483647 - 1)); }",
       {"7 , 7 , -2147483648"},
       ""},
      {"log of zero has no check of its own", "main() { print(log(0.0)); }", {"-inf"}, ""},
      {"atoi atof",
       "main() { print(atoi(\"  42abc\"), atof(\"2.5e1\"), atoi(\"99999999999\")); }",
       {"42 , 25 , 2147483647"},
       ""},
  });
}

// The messages differ by where the argument list goes wrong. pow(2.0) closes where a second
// argument is due and gives a parameter error, while sqrt(1.0, 2.0) has a comma where the closing
// parenthesis is due. abs takes ints alone, so even a char is a type mismatch.
TEST(Builtins, MathematicsErrors) {
  run_cases({
      {"sqrt of a negative", "main() { sqrt(-1.0); }", {}, "value out of range. "},
      {"acos above one", "main() { acos(1.0000001); }", {}, "value out of range. "},
      {"asin below minus one", "main() { asin(-1.5); }", {}, "value out of range. "},
      {"abs of a double", "main() { abs(2.5); }", {}, "type mismatch. "},
      {"abs of a char", "main() { abs('a'); }", {}, "type mismatch. "},
      {"sin of a pointer", "double *p; main() { sin(p); }", {}, "illegal type cast. "},
      // Without "(" the name is no call at all.
      {"missing parenthesis",
       "main() { double d; d = sqrt 2.0; }",
       {},
       "not a variable or function. "},
      {"missing close", "main() { sqrt(2.0; }", {}, "parentheses expected. "},
      {"missing comma", "main() { pow(2.0 3.0); }", {}, "parameter error. "},
      {"too many arguments", "main() { sqrt(1.0, 2.0); }", {}, "parentheses expected. "},
      {"too few arguments", "main() { pow(2.0); }", {}, "parameter error. "},
  });
}

// A char prints as its number, so 'a' gives 97. Storing 200 in a char wraps to 200 - 256 = -56. A
// print without arguments still adds one empty line.
TEST(Builtins, Print) {
  run_cases({
      {"values by type", "main() { print(1, 2.5, 'a'); }", {"1 , 2.5 , 97"}, ""},
      {"float and char variables",
       "float f; char c; main() { f = 0.5; c = 200; print(f, c); }",
       {"0.5 , -56"},
       ""},
      {"one line per call", "main() { print(1); print(2); }", {"1", "2"}, ""},
      {"empty list", "main() { print(); }", {""}, ""},
      {"missing close", "main() { print(1, 2; }", {}, "parentheses expected. "},
  });
  // A string prints the identity of its record, not its text.
  Program p("main() { print(\"text\"); }");
  const RunOutcome o = p.run();
  // This has to be fatal, since the next checks read the first output line.
  ASSERT_EQ(o.output.size(), 1u);
  EXPECT_NE(o.output[0], "text");
  // The identity differs between runs, so only its form can be tested: nothing but lower-case
  // hexadecimal digits.
  EXPECT_EQ(o.output[0].find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The number of percent signs decides how many arguments are read, so "%%" takes two and a lone
// trailing "%" takes one. Arguments are converted to what the conversion needs: 3.9 under %d gives
// 3. A pointer moved by 2 into "ab%d" leaves "%d" as the format, and one moved outside its text
// reads as empty text.
TEST(Builtins, PrintfAndPuts) {
  run_cases({
      {"one int", "main() { printf(\"%d\", 42); }", {"42"}, ""},
      {"no conversion", "main() { printf(\"plain text\"); }", {"plain text"}, ""},
      {"mixed",
       "main() { printf(\"x=%5.2f n=%d c=%c s=%s\", 3.14159, 7, 65, \"ok\"); }",
       {"x= 3.14 n=7 c=A s=ok"},
       ""},
      {"ints as doubles and back", "main() { printf(\"%g %d\", 3, 3.9); }", {"3 3"}, ""},
      {"trailing percent takes an argument", "main() { printf(\"100%\", 1); }", {"100%"}, ""},
      {"doubled percent is two conversions", "main() { printf(\"%%\", 1, 2); }", {"%%"}, ""},
      {"format in a variable", "char *f = \"<%d>\"; main() { printf(f, 5); }", {"<5>"}, ""},
      {"puts", "main() { puts(\"hello\"); }", {"hello"}, ""},
      {"format moved into its text", "main() { printf(\"ab%d\" + 2, 5); }", {"5"}, ""},
      {"format moved before its storage", "main() { printf(\"f %d\" - 1); }", {""}, ""},
      {"%s of a text moved past its end", "main() { printf(\"[%s]\", \"ab\" + 7); }", {"[]"}, ""},
      {"puts of a buffer", "char b[8]; main() { strcpy(b, \"abc\"); puts(b); }", {"abc"}, ""},
  });
}

// Once the conversions have their arguments, the closing parenthesis must follow. "%d %d" with one
// value therefore fails as a parameter error, while "%d" with two values fails on the parenthesis.
// A number and a double array are refused with different texts: the first is no pointer, the
// second is a pointer to something that is not characters.
TEST(Builtins, PrintfErrors) {
  run_cases({
      {"too few arguments", "main() { printf(\"%d %d\", 1); }", {}, "parameter error. "},
      {"too many arguments", "main() { printf(\"%d\", 1, 2); }", {}, "parentheses expected. "},
      {"arguments without a conversion",
       "main() { printf(\"x\", 1); }",
       {},
       "parentheses expected. "},
      {"missing arguments", "main() { printf(\"%d\"); }", {}, "parameter error. "},
      {"format not a pointer", "main() { printf(5); }", {}, "pointer expected. "},
      {"%n is refused", "int n; main() { printf(\"%n\", n); }", {}, "parameter error. "},
      {"star width is refused", "main() { printf(\"%*d\", 5); }", {}, "parameter error. "},
      {"%s of a number", "main() { printf(\"%s\", 5); }", {}, "not a string. "},
      {"%s of a null pointer",
       "char *p; main() { p = 0; printf(\"%s\", p); }",
       {},
       "null pointer. "},
      {"puts of a number", "main() { puts(5); }", {}, "pointer expected. "},
      {"puts of a double array", "double d[2]; main() { puts(d); }", {}, "not a string. "},
  });
}

TEST(Builtins, OutputLimits) {
  // One formatted segment holds at most 79 characters, one call 255.
  Program wide("main() { printf(\"%100d|\", 1); }");
  // Width 100 puts 99 blanks before the 1, so the cut at 79 leaves blanks alone and loses both the
  // digit and the bar.
  RunOutcome o = wide.run();
  ASSERT_EQ(o.output.size(), 1u);
  EXPECT_EQ(o.output[0], std::string(79, ' '));
  // Each segment of 70 stays under the segment limit, so only the limit per call can act: 4 * 70 =
  // 280 characters are cut to 255.
  Program longer("main() { printf(\"%70d%70d%70d%70d\", 1, 2, 3, 4); }");
  o = longer.run();
  ASSERT_EQ(o.output.size(), 1u);
  EXPECT_EQ(o.output[0].size(), 255u);
}

// Calls the output routine directly on a list and counter of its own, without a program.
TEST(Builtins, OutputLinesGoAfterTheCursorAndAreCounted) {
  TextList lines;
  lines.append("");
  lines.append("");
  // The counter is also the insertion point: at 1 the next line goes in after the first item. Two
  // lines later it is 3, and the closing empty item is still last.
  int32_t count = 1;
  Runtime rt;
  rt.output.attach(lines, &count);
  emit_output_line(rt, "first");
  emit_output_line(rt, "second");
  std::vector<std::string> texts;
  for (ListItem* it = lines.head(); it; it = it->next) texts.push_back(it->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "first", "second", ""}));
  // Lines added by the run carry the origin mark 'A'.
  EXPECT_EQ(lines.head()->next->origin, 'A');
  EXPECT_EQ(lines.head()->next->next->origin, 'A');
  EXPECT_EQ(count, 3);
}

// Writes stop at the size of the destination and keep room for the terminator: char b[4] takes
// "abc", b[6] holding "abc" takes two more characters, and sprintf into b[5] keeps "1234". A
// buffer filled to its last byte has no terminator, so strlen stops at its size, 4, and strcat
// finds no room and leaves it alone.
TEST(Builtins, Strings) {
  run_cases({
      {"strcpy strcat strlen",
       "char b[16]; main() { strcpy(b, \"abc\"); strcat(b, \"de\"); print(strlen(b)); puts(b); }",
       {"5", "abcde"},
       ""},
      {"strcpy is cut at the destination",
       "char b[4]; main() { strcpy(b, \"abcdefgh\"); puts(b); print(strlen(b)); }",
       {"abc", "3"},
       ""},
      {"strcat is cut at the destination",
       "char b[6]; main() { strcpy(b, \"abc\"); strcat(b, \"defgh\"); puts(b); }",
       {"abcde"},
       ""},
      {"strcat onto a full buffer",
       "char b[4]; main() { b[0] = 'a'; b[1] = 'b'; b[2] = 'c'; b[3] = 'd'; strcat(b, \"x\"); "
       "print(strlen(b)); }",
       {"4"},
       ""},
      {"sprintf", "char b[32]; main() { sprintf(b, \"%d-%g\", 7, 0.5); puts(b); }", {"7-0.5"}, ""},
      {"sprintf without arguments",
       "char b[32]; main() { sprintf(b, \"plain\"); puts(b); }",
       {"plain"},
       ""},
      {"sprintf is cut at the destination",
       "char b[5]; main() { sprintf(b, \"%d\", 123456789); puts(b); }",
       {"1234"},
       ""},
      {"sprintf format from a variable",
       "char b[16]; char *f = \"[%d]\"; main() { sprintf(b, f, 3); puts(b); }",
       {"[3]"},
       ""},
  });
}

// A destination must be a pointer, must point at characters and must have storage, and each
// condition has its own message. A pointer that was never assigned fails like one set to 0.
// sprintf takes its format as a literal or a plain variable: f + 0 is refused, although printf
// accepts such an expression.
TEST(Builtins, StringErrors) {
  run_cases({
      {"strcpy into a number", "int n; main() { strcpy(n, \"x\"); }", {}, "pointer expected. "},
      {"strcpy into doubles", "double d[4]; main() { strcpy(d, \"x\"); }", {}, "not a string. "},
      {"strcpy into a null pointer",
       "char *p; main() { p = 0; strcpy(p, \"x\"); }",
       {},
       "null pointer. "},
      {"strcpy into a pointer without storage",
       "char *p; main() { strcpy(p, \"x\"); }",
       {},
       "null pointer. "},
      {"strlen of a number", "main() { strlen(3); }", {}, "pointer expected. "},
      {"sprintf format is an expression",
       "char b[8]; char *f = \"x\"; main() { sprintf(b, f + 0); }",
       {},
       "pointer expected. "},
      {"sprintf format is not text",
       "char b[8]; double d[2]; main() { sprintf(b, d); }",
       {},
       "not a string. "},
  });
}

// free accepts only a buffer that malloc returned and that is still held, so a declared array, a
// null pointer and a second free give the same parameter error. A freed buffer can still be read
// through the old pointer and yields 0. A negative size and a size too large to provide are told
// apart by their messages.
TEST(Builtins, MallocAndFree) {
  run_cases({
      {"buffer starts zeroed and holds text",
       "char *p; main() { p = malloc(8); print(strlen(p)); strcpy(p, \"hey\"); puts(p); }",
       {"0", "hey"},
       ""},
      {"after free the buffer reads 0",
       "char *p; main() { p = malloc(4); p[0] = 'x'; free(p); print(p[0]); }",
       {"0"},
       ""},
      {"free of a declared array", "char b[4]; main() { free(b); }", {}, "parameter error. "},
      {"free twice",
       "char *p; main() { p = malloc(4); free(p); free(p); }",
       {},
       "parameter error. "},
      {"free of a null pointer", "char *p; main() { p = 0; free(p); }", {}, "parameter error. "},
      {"free of a number", "main() { free(3); }", {}, "pointer expected. "},
      {"malloc of a negative size", "main() { malloc(-1); }", {}, "value out of range. "},
      {"malloc of two gigabytes", "main() { malloc(2000000000); }", {}, "out of memory. "},
  });
}

// exit(0) leaves the loop and main at once, so 2, 3 and 4 are not printed, and the run counts as a
// success; any other tested code is an error. The argument has to be an int, so 0.0 is refused
// even though its value is zero. sizeof takes a type keyword and not the name of a variable.
TEST(Builtins, SizeofAndExit) {
  run_cases({
      {"sizeof",
       "main() { print(sizeof(char), sizeof(int), sizeof(float), sizeof(double)); }",
       {"1 , 4 , 4 , 8"},
       ""},
      {"sizeof of a name", "int x; main() { sizeof(x); }", {}, "type specifier expected. "},
      {"sizeof without a type", "main() { sizeof(); }", {}, "type specifier expected. "},
      {"sizeof without its close", "main() { sizeof(int; }", {}, "parentheses expected. "},
      {"exit(0) ends the run normally",
       "main() { int i; for (i = 0; i < 5; i++) { print(i); if (i == 1) exit(0); } }",
       {"0", "1"},
       ""},
      {"exit with a code", "main() { exit(2); }", {}, "exit with error code set. "},
      {"exit needs a semicolon", "main() { exit(0) + 1; }", {}, "semicolon expected. "},
      {"exit of a double", "main() { exit(0.0); }", {}, "type mismatch. "},
  });
}

// The definition itself makes the run fail, so main does not get to call either function.
TEST(Builtins, UserFunctionCannotShadowABuiltin) {
  Program p("double sqrt(double x) { return x; }\nmain() { print(sqrt(4.0)); }");
  EXPECT_EQ(p.run().error, "semicolon expected. ");
}

}  // namespace
}  // namespace qvex::interp
