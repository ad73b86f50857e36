/*
 * Runs small sources through the preprocessor and compares the output lines, the stored macros and
 * the errors raised. The fixture wraps the given lines in two sentinel items, feeds them to one
 * Preprocessor and returns the texts of the output list. Macros stay in that Preprocessor from run
 * to run, so table tests whose cases reuse a name swap in a fresh one for each case. Header tests
 * first write real files to a temporary directory and point the search path at it. Failures arrive
 * as InterpError, and their message lines go into an error list that the fixture attaches
 * beforehand.
 */
#include "interp/preprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interp/errors.h"

namespace qvex::interp {
namespace {

namespace fs = std::filesystem;

// A source as the exec list holds it: the lines between two " " sentinels.
TextList source_list(const std::vector<std::string>& lines) {
  TextList list;
  ListItem* cursor = nullptr;
  list.add_item(cursor, " ", true);
  // The opening sentinel gets number 0, which leaves 1 for the first real line.
  list.head()->number = 0;
  for (const auto& l : lines) list.add_item(cursor, l, true);
  list.add_item(cursor, " ", true);
  return list;
}

std::vector<std::string> texts(const TextList& list) {
  std::vector<std::string> out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back(i->text);
  return out;
}

class PreprocessorTest : public ::testing::Test {
 protected:
  // Messages are inserted between these two empty items, so both must be there before the list is
  // attached. The counter starts at 1 and goes to 2 with the first message.
  void SetUp() override {
    ListItem* c = nullptr;
    error_lines.add_item(c, "", false);
    error_lines.add_item(c, "", false);
    errors.attach(error_lines, &message_count);
  }

  // The source is replaced on each call but the preprocessor is not, so a second run in the same
  // test sees the macros of the first.
  std::vector<std::string> run(const std::vector<std::string>& lines) {
    src = source_list(lines);
    std::string message;
    pp.preprocess(st, src.head(), out, errors, message);
    return texts(out);
  }

  // The error a source raises, or kNone.
  ErrorCode error_of(const std::vector<std::string>& lines) {
    try {
      run(lines);
    } catch (const InterpError& e) {
      return e.code;
    }
    return ErrorCode::kNone;
  }

  // The process id in the directory name keeps test programs running at the same time apart.
  // Writing a name again replaces the file. The search path is set on the current preprocessor, so
  // after a swap this must be called again before headers can be found.
  std::string temp_header(const std::string& name, const std::vector<std::string>& lines) {
    fs::path dir = fs::temp_directory_path() / ("qvex_pp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream f(dir / name);
    for (const auto& l : lines) f << l << "\n";
    pp.header_dirs = {dir.string()};
    return (dir / name).string();
  }

  Preprocessor pp;
  TokenState st;
  TextList src;
  TextList out;
  TextList error_lines;
  int32_t message_count = 1;
  MessageList errors;
};

using Lines = std::vector<std::string>;

// The sentinels are not copied to the output either, so a source of directives alone leaves
// nothing.
TEST_F(PreprocessorTest, OnlyDirectivesGiveAnEmptyList) {
  EXPECT_EQ(run({"#define A 1", "#undef A", "#ifdef B", "#endif"}), Lines{});
  EXPECT_TRUE(out.empty());
}

// Dropped lines still count: the empty line and the comment take numbers 2 and 3, so the last line
// keeps 4. Mark and origin travel with their line.
TEST_F(PreprocessorTest, LinesKeepTheirNumberMarkAndOrigin) {
  src = source_list({"int a;", "", "  // note", "a = 1;"});
  src.head()->next->mark = 3;
  src.head()->next->origin = 'Q';
  std::string message;
  pp.preprocess(st, src.head(), out, errors, message);
  ASSERT_EQ(texts(out), (Lines{"int a;", "a = 1;"}));
  EXPECT_EQ(out.head()->number, 1u);
  EXPECT_EQ(out.head()->mark, 3);
  EXPECT_EQ(out.head()->origin, 'Q');
  EXPECT_EQ(out.head()->next->number, 4u);
}

struct ConditionalCase {
  const char* name;
  Lines source;
  Lines output;
};

TEST_F(PreprocessorTest, Conditionals) {
  // Conditionals keep no nesting. A false #if skips to the first #endif it meets, even an inner
  // one, so "c" is kept and the last #endif has no effect. A skip also stops at #elif, whose
  // condition is then not looked at; after a kept region the same #elif starts a skip instead.
  const ConditionalCase cases[] = {
      {"if undefined", {"#if X", "A", "#else", "B", "#endif"}, {"B"}},
      {"if 1", {"#if 1", "A", "#else", "B", "#endif"}, {"A"}},
      {"if macro value", {"#define N 2", "#if N", "A", "#endif"}, {"A"}},
      {"if macro zero", {"#define Z 0", "#if Z", "A", "#endif", "C"}, {"C"}},
      {"if without body", {"#define F", "#if F", "A", "#endif"}, {"A"}},
      {"if tests its first token only", {"#if 0+1", "A", "#endif", "B"}, {"B"}},
      {"false if ends at an inner endif",
       {"#if 0", "a", "#if 1", "b", "#endif", "c", "#endif"},
       {"c"}},
      {"elif after false if is taken unevaluated", {"#if 0", "a", "#elif 0", "b", "#endif"}, {"b"}},
      {"elif 0 after a kept region skips", {"#if 1", "a", "#elif 0", "b", "#endif"}, {"a"}},
      {"else skips to endif only",
       {"#if 1", "a", "#else", "b", "#elif 1", "c", "#endif", "d"},
       {"a", "d"}},
      {"ifdef", {"#define D", "#ifdef D", "a", "#endif", "#ifdef E", "b", "#endif"}, {"a"}},
      {"ifndef", {"#ifndef D", "a", "#endif", "#define D", "#ifndef D", "b", "#endif"}, {"a"}},
      {"C_INTERP is predefined", {"#ifdef C_INTERP", "yes", "#endif"}, {"yes"}},
      {"single token after if 1", {"#if 1", "x", "#endif"}, {"x"}},
      {"blanks after the hash", {"#  if 0", "a", "#  endif", "b"}, {"b"}},
      {"directive cut at its comment", {"#define K 3 /* note */", "K"}, {" 3"}},
      {"unknown directive and lone endif do nothing", {"#pragma once", "#endif", "a"}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases reuse macro names, and a definition left by an earlier case would change which branch
    // is kept.
    Preprocessor fresh;
    std::swap(pp, fresh);
    EXPECT_EQ(run(c.source), c.output);
  }
}

// Only a hash in the first column makes a directive. Behind blanks the line vanishes from the
// output, yet defines nothing.
TEST_F(PreprocessorTest, IndentedDirectiveIsDroppedUndefined) {
  EXPECT_EQ(run({"  #define Q 1", "Q;", "   # note", "  #x"}), (Lines{"Q;"}));
  EXPECT_EQ(pp.find("Q"), nullptr);
}

struct DefineCase {
  const char* directive;
  const char* name;
  const char* params;
  const char* body;
};

TEST_F(PreprocessorTest, DefinitionsAreStoredExpandedAndFolded) {
  // Folding is done only where the value stays the same. "2+3*x" is left alone because the product
  // binds first, while "x+2*3" becomes "x+6". Division by zero, a sum beyond the int range and
  // floating constants stay as written. In "7%(2-2)" the inner part folds to 0 and the remainder
  // is left. A name without a body gets "1", with no leading blank.
  const DefineCase cases[] = {
      {"#define N 2*3+1", "N", "", " 7"},
      {"#define SQ(x) ((x)*(x))", "SQ", "x@", " ((x@)*(x@))"},
      {"#define F", "F", "", "1"},
      {"#define ADD(a,b) a+b", "ADD", "a@,b@", " a@+b@"},
      {"#define G12 (5+1)*2", "G12", "", " 12"},
      {"#define XM x*2", "XM", "", " x*2"},
      {"#define DZ 10/0", "DZ", "", " 10/0"},
      {"#define RZ 7%(2-2)", "RZ", "", " 7%0"},
      {"#define TR -7/2", "TR", "", " -3"},
      {"#define MIX x+2*3", "MIX", "", " x+6"},
      {"#define KEEP 2+3*x", "KEEP", "", " 2+3*x"},
      {"#define CALL f(1+2,3*4)", "CALL", "", " f(3,12)"},
      {"#define NOT !0*3", "NOT", "", " !0*3"},
      {"#define IDX a[1+1]", "IDX", "", " a[2]"},
      {"#define NEG x-(0-5)", "NEG", "", " x- -5"},
      {"#define DECL double x", "DECL", "", " double x"},
      {"#define CH 'a'+1", "CH", "", " 98"},
      {"#define HEX 0x10*2", "HEX", "", " 32"},
      {"#define BIG 2147483647+1", "BIG", "", " 2147483647+1"},
      {"#define STR \"a b\"", "STR", "", " \"a b\""},
      {"#define FL 1.5*2", "FL", "", " 1.5*2"},
      {"#define CAST (double)7/2", "CAST", "", " (double)7/2"},
      {"#define CMP a == -1", "CMP", "", " a== -1"},
      {"#define QS(x) \"x is x\"", "QS", "x@", " \"x@ is x@\""},
      {"#define US(x) my_x+x", "US", "x@", " my_x+x@"},
      {"#define E0()  42", "E0", "", " 42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directive);
    // The preprocessor is shared here, which works because the names differ and no body uses a
    // name defined earlier. The lookups after the loop need the macros to survive the later runs.
    run({c.directive});
    const Macro* m = pp.find(c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->params, c.params);
    EXPECT_EQ(m->body, c.body);
  }
  EXPECT_EQ(pp.find("SQ")->param_count, 1);
  EXPECT_EQ(pp.find("ADD")->param_count, 2);
  EXPECT_EQ(pp.find("N")->param_count, 0);
}

struct ExpandCase {
  const char* name;
  Lines source;
  Lines output;
};

TEST_F(PreprocessorTest, Expansion) {
  // A stored body begins with a blank, which goes into the line with it; this explains the double
  // blanks expected here. In "SQ(N)" the argument first becomes " 4", and the body's own blank
  // before it gives "  4* 4". B is folded to 2 while A is still 1, so redefining A as 5 changes
  // later uses of A but not B.
  const ExpandCase cases[] = {
      {"parameters", {"#define SQ(x) ((x)*(x))", "y = SQ(a+1);"}, {"y =  ((a+1)*(a+1));"}},
      {"constant", {"#define N 2*3+1", "int a[N];"}, {"int a[ 7];"}},
      {"body expanded when defined",
       {"#define A 1", "#define B A+1", "#define A 5", "x = B + A;"},
       {"x =  2 +  5;"}},
      {"call closing two lines down",
       {"#define ADD(a,b,c) a+b+c", "y = ADD(1,", "    2,", "    3); z;", "w;"},
       {"y =  1+ 2+ 3; z;", "w;"}},
      {"arguments split outside quotes and parentheses",
       {"#define P(a,b) a|b", "z = P(\"x,y\", f(1,2));"},
       {"z =  \"x,y\"| f(1,2);"}},
      {"missing arguments are empty, extra ones ignored",
       {"#define P(a,b) [a|b]", "P(1); P(1,2,3);"},
       {" [1|];  [1|2];"}},
      {"arguments are expanded first", {"#define N 4", "#define SQ(x) x*x", "SQ(N)"}, {"  4* 4"}},
      {"parameter hides a macro of its name",
       {"#define x 5", "#define SQ(x) x*x", "SQ(2)"},
       {" 2*2"}},
      {"also inside a call in the body",
       {"#define x 5", "#define ID(a) a", "#define G(x) ID(x)+x", "G(3)"},
       {" 3+3"}},
      {"name without parenthesis stays", {"#define SQ(x) x*x", "p = SQ;"}, {"p = SQ;"}},
      {"blank between name and parenthesis", {"#define SQ(x) x*x", "SQ (3)"}, {" 3*3"}},
      {"not inside strings or comments",
       {"#define N 3", "s = \"N\"; /* N */ n = N; // N"},
       {"s = \"N\"; /* N */ n =  3; // N"}},
      {"not inside a multi-line comment",
       {"#define N 3", "/* start", "N", "*/ N"},
       {"/* start", "N", "*/  3"}},
      {"string parameter", {"#define QS(x) \"x\"", "puts(QS(hi));"}, {"puts( \"hi\");"}},
      {"underscore names are whole words", {"#define US(x) my_x+x", "US(3)"}, {" my_x+3"}},
      {"empty parameter list", {"#define E0() 42", "a = E0();"}, {"a =  42;"}},
      {"inserted text is not rescanned", {"#define A B", "#define B 1", "A"}, {" B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A macro such as N or x from one case would otherwise be expanded in the next.
    Preprocessor fresh;
    std::swap(pp, fresh);
    EXPECT_EQ(run(c.source), c.output);
  }
}

// The directive is cut at the comment, so the body is only 3, but the comment opening is passed on
// as a line of its own. Without it the next line would be read as code and its N expanded.
TEST_F(PreprocessorTest, CommentOpenedOnADirectiveLineRunsOn) {
  EXPECT_EQ(run({"#define N 3 /* the count", "N is three */", "N;"}),
            (Lines{"/*", "N is three */", " 3;"}));
  EXPECT_EQ(pp.find("N")->body, " 3");
}

TEST_F(PreprocessorTest, MacrosOutliveARun) {
  run({"#define KEPT 9"});
  EXPECT_EQ(run({"x = KEPT;"}), (Lines{"x =  9;"}));
}

// The undef holds for the rest of its own run; the start of the next run defines the name again
// with body "1".
TEST_F(PreprocessorTest, CInterpComesBackAfterUndef) {
  run({"#undef C_INTERP"});
  EXPECT_EQ(pp.find("C_INTERP"), nullptr);
  run({"a"});
  ASSERT_NE(pp.find("C_INTERP"), nullptr);
  EXPECT_EQ(pp.find("C_INTERP")->body, "1");
}

TEST_F(PreprocessorTest, HeadersAreReadOncePerRunWithLineNumberZero) {
  temp_header("pp_once.h", {"#define FROM_HEADER 1", "int h;"});
  // Quotes and angle brackets lead to the same record, so the second directive adds nothing.
  // Header lines carry number 0, and the line after both directives keeps its own number 3.
  Lines result = run({"#include \"pp_once.h\"", "#include <pp_once.h>", "int a;"});
  EXPECT_EQ(result, (Lines{"int h;", "int a;"}));
  EXPECT_EQ(out.head()->number, 0u);
  EXPECT_EQ(out.head()->next->number, 3u);
  ASSERT_NE(pp.find("FROM_HEADER"), nullptr);
  EXPECT_EQ(pp.included_headers(), (std::vector<std::string>{"pp_once.h"}));
  // Every run reads its headers again, so their declarations are never lost.
  EXPECT_EQ(run({"#include \"pp_once.h\""}), (Lines{"int h;"}));
  // The error list is as it was.
  EXPECT_EQ(texts(error_lines), (Lines{"", ""}));
  EXPECT_EQ(message_count, 1);
}

// The check for a header already read looks for the name inside recorded names. "pp_data.h" ends
// in "a.h", so the second file is not read although it was never opened.
TEST_F(PreprocessorTest, ANameInsideARecordedNameCountsAsRead) {
  temp_header("pp_data.h", {"int d;"});
  temp_header("a.h", {"int never;"});
  EXPECT_EQ(run({"#include \"pp_data.h\"", "#include \"a.h\""}), (Lines{"int d;"}));
}

// A header must be recorded before its lines are read, or these two would include each other
// without end. The inner directive for pp_self.h is skipped, so the line of pp_loop.h comes out
// first.
TEST_F(PreprocessorTest, SelfIncludingHeadersAreReadOnce) {
  temp_header("pp_self.h", {"#include \"pp_loop.h\"", "int s;"});
  temp_header("pp_loop.h", {"#include \"pp_self.h\"", "int l;"});
  EXPECT_EQ(run({"#include \"pp_self.h\"", "int a;"}), (Lines{"int l;", "int s;", "int a;"}));
}

TEST_F(PreprocessorTest, HeaderNestingIsBounded) {
  // Builds a chain in which header i includes header i + 1. Headers 0 to 31 are entered, which
  // makes 32 levels, and the message names number 32 as the one refused.
  for (int i = 0; i < 40; ++i)
    temp_header("pp_chain" + std::to_string(i) + ".h",
                {"#include \"pp_chain" + std::to_string(i + 1) + ".h\"", "int v;"});
  temp_header("pp_chain40.h", {"int last;"});
  EXPECT_EQ(error_of({"#include \"pp_chain0.h\""}), ErrorCode::kFileIo);
  Lines e = texts(error_lines);
  EXPECT_NE(std::find(e.begin(), e.end(), "Header files nested too deeply pp_chain32.h"), e.end());
  // a chain within the bound is read whole
  Preprocessor fresh;
  // The swap must come before the next header is written, because the search path is stored in the
  // preprocessor. Rewriting number 20 ends the chain there: twenty lines "int v;" and one "int
  // last;" make 21.
  std::swap(pp, fresh);
  temp_header("pp_chain20.h", {"int last;"});
  EXPECT_EQ(run({"#include \"pp_chain0.h\""}).size(), 21u);
}

// Something other than a quote or an opening angle bracket after the directive gives this error,
// and so does nothing at all.
TEST_F(PreprocessorTest, DirectiveBlanksStillNeedTheQuote) {
  EXPECT_EQ(error_of({"#include pp.h"}), ErrorCode::kQuoteExpected);
  EXPECT_EQ(error_of({"#include"}), ErrorCode::kQuoteExpected);
}

// Once the opening bracket is found, a missing closing one is a different error from a missing
// quote.
TEST_F(PreprocessorTest, IncludeWithoutClosingAngleIsASyntaxError) {
  EXPECT_EQ(error_of({"#include <pp.h", "a"}), ErrorCode::kSyntaxError);
}

TEST_F(PreprocessorTest, MissingHeaderLeavesItsMessageInTheErrorList) {
  EXPECT_EQ(error_of({"#include \"pp_no_such_header.h\""}), ErrorCode::kFileIo);
  EXPECT_EQ(texts(error_lines), (Lines{"", "Cannot open header file pp_no_such_header.h", ""}));
  // The message sits between the two empty items and is told from them by its origin 1.
  EXPECT_EQ(error_lines.head()->next->origin, 1);
  EXPECT_EQ(message_count, 2);
}

// A skip that finds no closing directive runs into the end of the source. A lone #else also starts
// a skip, since nothing checks that an #if came before it.
TEST_F(PreprocessorTest, SkipReachingTheEndIsUnexpectedEndOfSource) {
  EXPECT_EQ(error_of({"#if 0", "a", "b"}), ErrorCode::kUnexpectedEnd);
  EXPECT_EQ(error_of({"#else", "a"}), ErrorCode::kUnexpectedEnd);
  EXPECT_EQ(error_of({"#ifdef NOPE"}), ErrorCode::kUnexpectedEnd);
}

// The four cases are a missing name, a number in place of the name, a parameter list that is not
// closed, and a parameter that is not a name.
TEST_F(PreprocessorTest, MalformedDefinesAreSyntaxErrors) {
  EXPECT_EQ(error_of({"#define"}), ErrorCode::kSyntaxError);
  EXPECT_EQ(error_of({"#define 3 4"}), ErrorCode::kSyntaxError);
  EXPECT_EQ(error_of({"#define F(x"}), ErrorCode::kSyntaxError);
  EXPECT_EQ(error_of({"#define F(x,1) x"}), ErrorCode::kSyntaxError);
}

// A list of one item is refused like a null head, since it cannot hold both sentinels. The message
// is cleared between the calls so that the second check cannot pass on the text of the first.
TEST_F(PreprocessorTest, NoSourceIsANullListPointer) {
  std::string message;
  EXPECT_EQ(pp.preprocess(st, nullptr, out, errors, message), -1);
  EXPECT_EQ(message, "null list pointer");
  TextList one;
  one.append(" ");
  message.clear();
  EXPECT_EQ(pp.preprocess(st, one.head(), out, errors, message), -1);
  EXPECT_EQ(message, "null list pointer");
}

// The result counts directives, not files read: the second one is skipped as already read and
// still counts.
TEST_F(PreprocessorTest, CountsIncludeDirectives) {
  temp_header("pp_count.h", {"int c;"});
  src = source_list({"#include \"pp_count.h\"", "#include \"pp_count.h\"", "x;"});
  std::string message;
  EXPECT_EQ(pp.preprocess(st, src.head(), out, errors, message), 2);
}

TEST_F(PreprocessorTest, ExponentialMacrosStopWithOutOfMemory) {
  Lines source;
  source.push_back("#define M0 x x x x x x x x");
  // Bodies are expanded when defined, and each level holds four copies of the one before. M0 has 8
  // names, so M11 would need 8 * 4^11 = 33554432; the error comes from a definition, without any
  // use of the macros.
  for (int i = 1; i < 12; ++i) {
    std::string prev = "M" + std::to_string(i - 1);
    source.push_back("#define M" + std::to_string(i) + " " + prev + " " + prev + " " + prev + " " +
                     prev);
  }
  EXPECT_EQ(error_of(source), ErrorCode::kOutOfMemory);
}

// Arguments are expanded before they are inserted, so nested calls add depth. A thousand levels
// must end in an error rather than exhaust the stack, while fifty still pass.
TEST_F(PreprocessorTest, DeeplyNestedArgumentsAreBounded) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "F(";
  line += "1";
  for (int i = 0; i < 1000; ++i) line += ")";
  EXPECT_EQ(error_of({"#define F(x) x", line}), ErrorCode::kTooManyNestedCalls);
  std::string ok;
  for (int i = 0; i < 50; ++i) ok += "F(";
  ok += "1";
  for (int i = 0; i < 50; ++i) ok += ")";
  EXPECT_EQ(run({"#define F(x) x", ok}).size(), 1u);
}

// Nesting too deep for the folder is no error: the body is stored as written behind its leading
// blank. NEG only has to be survived, and OK shows that shallow parentheses are still folded, 2 *
// 3 giving 6.
TEST_F(PreprocessorTest, DeeplyNestedBodiesStayUnfolded) {
  std::string body(5000, '(');
  body += "1";
  body += std::string(5000, ')');
  std::string minus;
  for (int i = 0; i < 5000; ++i) minus += "- ";
  run({"#define DEEP " + body, "#define NEG " + minus + "1", "#define OK ((((2))))*3"});
  EXPECT_EQ(pp.find("DEEP")->body, " " + body);
  EXPECT_EQ(pp.find("OK")->body, " 6");
}

TEST_F(PreprocessorTest, LongBodiesArgumentsAndJoinedLinesFitLargerBuffers) {
  std::string arg(10000, 'a');
  std::string body(5000, 'b');
  Lines source = {"#define ID(x) x", "#define LONG " + body, "y = ID(" + arg + ") + LONG;"};
  // This call closes 101 lines further down. The indent of each joined line shrinks to one blank,
  // so a hundred lines "   +1" become a hundred times " +1" in a single output line.
  source.push_back("z = ID(1");
  for (int i = 0; i < 100; ++i) source.push_back("   +1");
  source.push_back(");");
  Lines out = run(source);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "y =  " + arg + " +  " + body + ";");
  std::string joined = "z =  1";
  for (int i = 0; i < 100; ++i) joined += " +1";
  EXPECT_EQ(out[1], joined + " ;");  // the join blank before the line holding ")"
}

TEST_F(PreprocessorTest, ExpansionPastTheLimitIsOutOfMemory) {
  // The argument alone is ten characters over the limit, even before the body doubles it.
  std::string arg(kMaxExpandedLine + 10, 'a');
  EXPECT_EQ(error_of({"#define TWICE(x) x x", "TWICE(" + arg + ")"}), ErrorCode::kOutOfMemory);
}

TEST_F(PreprocessorTest, VeryLongLinesPassThroughWhole) {
  std::string line(200000, 'a');
  EXPECT_EQ(run({line}), (Lines{line}));
}

TEST_F(PreprocessorTest, MalformedSourcesNeverCrash) {
  const Lines cases[] = {
      {"#define F(x) x", "F(", "#"},
      {"#define F(x) x", "F(\"))", "a"},
      {"#define F(x) (x", "F((((", ")"},
      {"#", "##", "#define", "#if"},
      {"'", "\"", "/*", "*/", "'\\"},
      {"#define S \"unterminated", "S S"},
      {"#define F(a,b,c) c b a", "F(,,)F(,)F()"},
  };
  for (const auto& c : cases) {
    Preprocessor fresh;
    std::swap(pp, fresh);
    // Either a result or an interpreter error is accepted; another kind of exception still fails
    // the test.
    try {
      run(c);
    } catch (const InterpError&) {
    }
  }
}

}  // namespace
}  // namespace qvex::interp
