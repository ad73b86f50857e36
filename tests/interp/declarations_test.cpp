// Declarations: the prescan's registrations and rewriting, the shapes of
// declared variables, initialisers, and their failure messages.
#include <gtest/gtest.h>

#include <set>

#include "interp/declarations.h"
#include "run_harness.h"

namespace qvex::interp::testing {
namespace {

TEST(Prescan, ADeclarationOnlyHeadRegistersNothing) {
  Program p("int f(int a);\nmain() { }");
  ASSERT_TRUE(p.run().ok);
  // The tree is keyed by name code. A head ending in a semicolon leaves no entry, while main,
  // which has a body, is found.
  EXPECT_EQ(p.runtime().function_tree.find(name_code("f")), nullptr);
  EXPECT_NE(p.runtime().function_tree.find(name_code("main")), nullptr);
}

TEST(Prescan, AHeadWithItsBodyRegistersTheFunctionAndItsReturnType) {
  Program p("int f(int a);\ndouble *f(int a)\n{ return 0; }\nmain() { }");
  ASSERT_TRUE(p.run().ok);
  const FunctionRecord* f = p.runtime().function_tree.find(name_code("f"));
  ASSERT_NE(f, nullptr);
  // A function returning any pointer is recorded as T_REF; the double it points to is not part of
  // the return type.
  EXPECT_EQ(f->return_type, T_REF);
  // The record must refer to the second source line, where the body belongs, and not to the
  // earlier head on the first line.
  EXPECT_EQ(f->head_line, p.tokens().head()->next);
}

TEST(Prescan, ANameUsedBeforeItsLocalDeclarationIsTheGlobal) {
  Program p("int x; int r; main() { x = 5; int x; x = 7; r = x; }");
  ASSERT_TRUE(p.run().ok);
  // The assignment ahead of the local declaration reached the global, and the one after it went to
  // the local, which leaves 5 here and 7 in r.
  EXPECT_EQ(p.global_number("x"), 5);
  EXPECT_EQ(p.global_number("r"), 7);
}

TEST(Prescan, LocalPointersAndParametersResolveAsLocals) {
  Program p(
      "int p; int r; int f(int n) { int *p; int v; p = &v; *p = n; return v; }\n"
      "main() { r = f(6); }");
  ASSERT_TRUE(p.run().ok) << p.run().error;
  EXPECT_EQ(p.global_number("r"), 6);
  // The global p is untouched, which shows that the pointer writes in f went through the local of
  // the same name.
  EXPECT_EQ(p.global_number("p"), 0);
}

TEST(Prescan, TheNextFunctionStartsWithoutTheLocalsOfTheLast) {
  Program p(
      "int k; int r; int f() { int k; k = 3; return k; }\nint g() { return k; }\n"
      "main() { k = 9; r = f() * 100 + g(); }");
  ASSERT_TRUE(p.run().ok);
  // f returns its own k, 3, and g the global k, 9, so 3 * 100 + 9 = 309. A local k still known in
  // g would change the last digits.
  EXPECT_EQ(p.global_number("r"), 309);
}

TEST(Prescan, KeepsTheBraceDepthOfEachLine) {
  Program p("main()\n{\nif (1) {\n}\n}");
  ASSERT_TRUE(p.run().ok);
  // The prescan stores the depth in the changed field of the line. "if (1) {" is at 1 because its
  // brace comes last, the first closing brace is still at 2, and the final one is at 1.
  std::vector<int> depths;
  for (ListItem* it = p.tokens().head(); it != nullptr; it = it->next)
    depths.push_back(it->changed);
  // Each line keeps the depth before its last token: "{" alone is at 0.
  EXPECT_EQ(depths, (std::vector<int>{0, 0, 1, 2, 1}));
}

TEST(Prescan, StringLiteralsBecomeDistinctAnonymousGlobals) {
  Program p("main() { char *a; char *b; a = \"xy\"; b = \"\"; }");
  ASSERT_TRUE(p.run().ok);
  Runtime& rt = p.runtime();
  // Literals are numbered from 1 in source order, and the generated name is looked up like that of
  // any other global.
  RecordRef first = rt.global_tree.find_ref(name_code(string_literal_name(1)));
  RecordRef second = rt.global_tree.find_ref(name_code(string_literal_name(2)));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(string_literal_name(1), "2#$1");
  EXPECT_EQ(record_text(*first->target()), "xy");
  // The count includes the terminator: "xy" takes 3 characters, and the empty literal below takes
  // 1.
  EXPECT_EQ(first->target()->count, 3);
  EXPECT_EQ(second->target()->count, 1);
  // Running again without a reset reuses the same names.
  ASSERT_TRUE(p.run().ok);
  // Two entries, not four: the second run found the literals of the first.
  EXPECT_EQ(rt.global_tree.size(), 2u);
}

TEST(Prescan, ReplacedLiteralsKeepTheLineAligned) {
  // A short literal grows to a global token; the names after it stay at 3 mod 4.
  Program p("int r; main() { char *s; s = \"\"; r = 4; }");
  ASSERT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 4);
  const std::string dump = dump_token_line(p.tokens().head()->text);
  EXPECT_EQ(dump.find('!'), std::string::npos) << dump;
}

TEST(Prescan, CommentsAreBlanked) {
  Program p("int r; main() { r = 1 /* r = 2;\n r = 3; */ + 4; }");
  ASSERT_TRUE(p.run().ok);
  // The comment spans a line break, so the sum has to join 1 and 4 across two lines. Any other
  // result means that text inside the comment was executed.
  EXPECT_EQ(p.global_number("r"), 5);
}

// An array or pointer variable is a T_REF record whose target holds the shape. For a[2][3] that is
// one flat block of 2 * 3 = 6 elements, with the row length kept in columns.
TEST(Declarations, Shapes) {
  Program p("double a[2][3]; int n[4]; double x[]; int *p; int **pp; char c;\nmain() { }");
  ASSERT_TRUE(p.run().ok);
  Runtime& rt = p.runtime();
  VarRecord* a = rt.find_global(name_code("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, T_REF);
  EXPECT_EQ(a->target()->count, 6);
  EXPECT_EQ(a->target()->columns, 3);
  EXPECT_EQ(a->target()->type, T_DOUBLE);
  // An array declared without a size has the count -1, which sets it apart from one of size 0.
  EXPECT_EQ(rt.find_global(name_code("x"))->target()->count, -1);
  VarRecord* pp = rt.find_global(name_code("pp"));
  ASSERT_EQ(pp->type, T_REF);
  ASSERT_EQ(pp->target()->type, T_REF);
  EXPECT_EQ(pp->target()->target()->type, T_INT);
  // A double pointer is a chain of two references that ends in an int record. That record gives
  // the type alone and holds no value until something is assigned.
  EXPECT_FALSE(pp->target()->target()->has_storage());
  EXPECT_EQ(rt.find_global(name_code("c"))->elem_size, 1);
}

TEST(Declarations, TwoDimensionalElementIsFlatIndex) {
  Program p("double a[2][3]; main() { a[1][2] = 5; }");
  ASSERT_TRUE(p.run().ok);
  // Element [1][2] lies at 1 * 3 + 2 = 5 in the flat block. That index happens to equal the stored
  // value.
  EXPECT_EQ(p.global_number("a", 5), 5);
}

TEST(Declarations, Initialisers) {
  struct Case {
    const char* name;
    const char* source;
    const char* global;
    // The element to read back, or -1 when the global is a scalar.
    int64_t index;
    double expected;
  } cases[] = {
      {"a scalar", "double y = 1.5 * 2; main() { }", "y", -1, 3},
      {"a built-in call in a global initialiser", "double y = sqrt(16.0) + 1; main() { }", "y", -1,
       5},
      {"a sized global array", "int a[3] = {1, 2, 3}; main() { }", "a", 2, 3},
      {"a local array of doubles",
       "double r; main() { double v[2] = {0.5, 1.5}; r = v[0] + v[1]; }", "r", -1, 2},
      {"initialisers are converted", "int a[2] = {1.9, -2.9}; main() { }", "a", 1, -2},
      {"a local scalar with an expression", "int r; main() { int k = 3, m = k * 2; r = m; }", "r",
       -1, 6},
      {"a size from an expression",
       "int r; main() { int n; n = 4; double v[n * 2]; v[7] = 1; r = "
       "v[7]; }",
       "r", -1, 1},
      {"a global without a type keyword is an int", "x = 3.7;\nmain() { }", "x", -1, 3},
      {"an empty sized list", "int a[0] = {}; int r = 1; main() { }", "r", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program p(c.source);
    const RunOutcome o = p.run();
    // A failed run leaves nothing sensible to read, so this is fatal and ends the whole test, not
    // just the case.
    ASSERT_TRUE(o.ok) << o.error;
    // Values are converted to the declared type by cutting towards zero, so -2.9 becomes -2 in an
    // int array and 3.7 becomes 3.
    EXPECT_EQ(p.global_number(c.global, c.index), c.expected);
  }
}

TEST(Declarations, AGlobalCharPointerGetsItsOwnCopyOfItsLiteral) {
  Program p("char *s = \"ab\"; main() { }");
  ASSERT_TRUE(p.run().ok);
  VarRecord* s = p.runtime().find_global(name_code("s"));
  ASSERT_NE(s->target(), nullptr);
  EXPECT_EQ(s->target()->count, 3);
  EXPECT_EQ(record_text(*s->target()), "ab");
  // The text went straight into the pointer's own record, so no shared literal was created for it.
  // The local form in the next test does create one.
  EXPECT_EQ(p.runtime().string_list.size(), 0u);
}

TEST(Declarations, ALocalCharPointerSharesTheLiteral) {
  Program p("char *g; main() { char *s = \"ab\"; g = s; }");
  ASSERT_TRUE(p.run().ok);
  VarRecord* g = p.runtime().find_global(name_code("g"));
  ASSERT_EQ(p.runtime().string_list.size(), 1u);
  // The same address, not merely equal text: the pointer refers to the literal's record, and so
  // does every copy of the pointer.
  EXPECT_EQ(g->target(), p.runtime().string_list.at(0).get());
}

TEST(Declarations, LocalsAreReleasedWhenTheFunctionReturns) {
  // A pointer kept to a local after its function returned reads 0 and cannot
  // be written through: the storage is gone, never reused behind its back.
  Program p("int *g; int r; f() { int x; x = 5; g = &x; }\nmain() { f(); r = *g; }");
  ASSERT_TRUE(p.run().ok);
  EXPECT_EQ(p.global_number("r"), 0);
  // Writing is stricter than reading: through the same stale pointer a read gives 0, but a write
  // stops the program.
  Program q("int *g; f() { int x; g = &x; }\nmain() { f(); *g = 1; }");
  EXPECT_EQ(q.run().error, "null pointer. ");
}

TEST(Declarations, AGlobalDeclaredAgainIsRecreatedInItsNewShape) {
  Program p("int a = 3; double a; main() { a = 2.5; }");
  ASSERT_TRUE(p.run().ok);
  // 2.5 survives only if the second declaration replaced the int; the first shape would have cut
  // it to 2.
  EXPECT_EQ(p.global_number("a"), 2.5);
}

TEST(Declarations, ManyGlobalsStayApart) {
  std::string src;
  for (int i = 0; i < 300; ++i)
    src += "int g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  src += "int r; main() { r = g0 + g150 + g299; }";
  Program p(src);
  ASSERT_TRUE(p.run().ok);
  // 0 + 150 + 299 = 449, taken from both ends and the middle of the declared range.
  EXPECT_EQ(p.global_number("r"), 449);
  // A few of these names have the same name code of their spelling; each is
  // a global of its own all the same.
  std::set<uint32_t> codes;
  for (int i = 0; i < 300; ++i) codes.insert(name_code("g" + std::to_string(i)));
  // Confirms that clashes do occur among these names. Without one, the checks that follow would
  // prove nothing about keeping such names apart.
  EXPECT_LT(codes.size(), 300u);
  // The 300 numbered globals and r.
  EXPECT_EQ(p.runtime().global_tree.size(), 301u);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.global_number("g" + std::to_string(i)), i);
  }
}

TEST(DeclarationErrors, InsertingAPresentGlobalIsARedefinition) {
  GlobalTree tree;
  tree.insert(7, make_record(7, T_INT, 1));
  try {
    tree.insert(7, make_record(7, T_INT, 1));
    // Reached only if the second insert did not throw, which fails the test.
    FAIL();
  } catch (const InterpError& e) {
    EXPECT_EQ(e.text, "global variable or function redefined. ");
  }
}

// The message tells what the parser was waiting for. After {1, 2 of an array of three it wants a
// comma, and after the second value of an array of two it wants the closing brace. The huge array
// asks for 100000 * 60000 = 6,000,000,000 elements, which must be refused before any storage is
// used.
TEST(DeclarationErrors, Messages) {
  struct Case {
    const char* name;
    const char* source;
    const char* error;
  } cases[] = {
      {"a char array initialised with a literal", "char s[] = \"x\"; main() { }",
       "type mismatch. "},
      {"a literal for a double pointer", "double *s = \"x\"; main() { }", "syntax error. "},
      {"a brace list for an unbound array", "double x[] = {1, 2}; main() { }", "syntax error. "},
      {"too few values", "int a[3] = {1, 2}; main() { }", "comma expected. "},
      {"too many values", "int a[2] = {1, 2, 3}; main() { }", "brace expected. "},
      {"a sized array without a brace list", "int a[2] = 1; main() { }", "brace expected. "},
      {"a size without ]", "int a[2; main() { }", "syntax error. "},
      {"a declarator without , or ;", "int a b; main() { }", "semicolon expected. "},
      {"a variable in a global initialiser", "int a; int b = a; main() { }", "syntax error. "},
      {"a definition under a built-in's name", "double sqrt(double x) { return x; } main() { }",
       "semicolon expected. "},
      {"end of source in a parameter list", "int f(int a, ", "unexpected end of source. "},
      {"a negative size", "main() { int n; n = -1; double v[n]; }", "index out of range. "},
      {"a huge size", "main() { double v[100000][60000]; }", "out of memory. "},
      {"a local array initialised from a short list", "main() { int v[2] = {1}; }",
       "comma expected. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program p(c.source);
    const RunOutcome o = p.run();
    // Checked apart from the text, so that a run which reports a message but still counts as
    // successful is caught.
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
  }
}

}  // namespace
}  // namespace qvex::interp::testing
