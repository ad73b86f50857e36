// Names: every distinct spelling is a variable or a function of its own, even
// when the name codes of two spellings agree.
#include "interp/name_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "interp/builtins.h"
#include "interp/name_code.h"
#include "interp/token_codes.h"
#include "interp/token_line.h"
#include "run_harness.h"

namespace qvex::interp {
namespace {

using testing::Program;
using testing::RunOutcome;

struct NamePair {
  const char* first;
  const char* second;
};

// Spellings whose name codes agree: short names, a name and one of another
// length, two names that differ only after the 20th character, a name and a
// keyword.
const NamePair kSameCode[] = {
    {"res35", "res36"}, {"d", "ie"},
    {"t1", "Cb"},       {"abcdefghijklmnopqrstuA", "abcdefghijklmnopqrstuB"},
    {"A5", "case"},
};

bool is_keyword_word(std::string_view word) {
  return keyword_letter(word) != 0;
}

TEST(NameTable, SpellingsWithOneNameCodeGetCodesOfTheirOwn) {
  for (const NamePair& p : kSameCode) {
    SCOPED_TRACE(std::string(p.first) + " " + p.second);
    ASSERT_EQ(name_code(p.first), name_code(p.second));
    for (bool first_first : {true, false}) {
      NameTable names;
      const char* a = first_first ? p.first : p.second;
      const char* b = first_first ? p.second : p.first;
      const uint32_t ca = names.intern(a);
      const uint32_t cb = names.intern(b);
      EXPECT_NE(ca, cb);
      EXPECT_EQ(names.intern(a), ca);
      EXPECT_EQ(names.find(b), cb);
      ASSERT_NE(names.spelling(ca), nullptr);
      EXPECT_EQ(*names.spelling(ca), a);
      ASSERT_NE(names.spelling(cb), nullptr);
      EXPECT_EQ(*names.spelling(cb), b);
      // A keyword keeps its code, whichever spelling comes first.
      for (const char* w : {a, b}) {
        if (is_keyword_word(w)) {
          EXPECT_EQ(names.find(w), name_code(w));
        }
      }
    }
  }
}

TEST(NameTable, AFreeNameKeepsTheCodeOfItsSpellingAndUnknownNamesHaveNone) {
  NameTable names;
  EXPECT_EQ(names.intern("datx"), name_code("datx"));
  EXPECT_EQ(names.find("daty"), 0u);
  EXPECT_EQ(names.spelling(name_code("daty")), nullptr);
  EXPECT_EQ(names.find("while"), kKwWhile);
}

TEST(NameTable, ClearForgetsTheProgramsNamesOnly) {
  Runtime rt;
  for (const Builtin& row : builtin_table()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(rt.names.find(row.name), name_code(row.name));
  }
  EXPECT_EQ(rt.names.find("main"), name_code("main"));
  const uint32_t t1 = rt.names.intern("t1");
  EXPECT_NE(rt.names.intern("Cb"), t1);
  rt.reset_program();
  EXPECT_EQ(rt.names.find("Cb"), 0u);
  EXPECT_EQ(rt.names.find("fitfunc"), name_code("fitfunc"));
  EXPECT_EQ(rt.names.find("case"), kKwCase);
  // After the clear "Cb" may have the code of its spelling again.
  EXPECT_EQ(rt.names.intern("Cb"), name_code("Cb"));
}

// Each pair as two globals, two locals and two functions of one program.
TEST(Names, SameCodePairsAreDistinctVariablesAndFunctions) {
  for (const NamePair& p : kSameCode) {
    SCOPED_TRACE(std::string(p.first) + " " + p.second);
    const std::string a = p.first;
    const std::string b = p.second;
    std::vector<std::string> sources;
    if (is_keyword_word(b)) {
      // The keyword stays a keyword beside the name that shares its code.
      sources.push_back("int r; int " + a + "; main() { " + a + " = 3; switch (" + a + ") { " + b +
                        " 3: r = 12; } }");
      sources.push_back("int r; main() { int " + a + "; " + a + " = 2; switch (" + a + ") { " + b +
                        " 1: r = 1; " + b + " 2: r = 12; } }");
      sources.push_back("int r; " + a + "() { return 12; } main() { r = " + a + "(); }");
    } else {
      sources.push_back("int r; int " + a + "; int " + b + "; main() { " + a + " = 1; " + b +
                        " = 2; r = " + a + " * 10 + " + b + "; }");
      sources.push_back("int r; main() { int " + a + "; int " + b + "; " + a + " = 1; " + b +
                        " = 2; r = " + a + " * 10 + " + b + "; }");
      sources.push_back("int r; " + a + "() { return 1; } " + b +
                        "() { return 2; } main() { r = " + a + "() * 10 + " + b + "(); }");
    }
    for (const std::string& src : sources) {
      SCOPED_TRACE(src);
      Program prog(src);
      const RunOutcome o = prog.run();
      ASSERT_TRUE(o.ok) << o.error;
      EXPECT_EQ(prog.global_number("r"), 12);
    }
  }
}

TEST(Names, DumpShowsEachSpelling) {
  Program prog("int res35; int res36; main() { res35 = res36; }");
  ASSERT_TRUE(prog.run().ok);
  EXPECT_EQ(dump_token_line(prog.tokens().head()->text, prog.runtime().names),
            "T:int G:res35 ; T:int G:res36 ; F:main ( ) B:{ G:res35 E:= G:res36 ; B:}");
}

// Every one- and two-character name (a letter, then a letter or a digit) as a
// global of one program, each set to a value of its own and read back.
TEST(Names, AllOneAndTwoCharacterNamesAreDistinct) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string seconds = letters + "0123456789";
  std::vector<std::string> all;
  for (char c : letters) all.emplace_back(1, c);
  for (char c : letters)
    for (char d : seconds) all.push_back(std::string{c, d});
  std::vector<std::string> names;
  for (const std::string& n : all)
    if (!is_keyword_word(n) && find_builtin(name_code(n)) == nullptr) names.push_back(n);
  // The codes of their spellings alone would join some of them.
  std::set<uint32_t> codes;
  for (const std::string& n : names) codes.insert(name_code(n));
  ASSERT_LT(codes.size(), names.size());

  std::string src;
  for (const std::string& n : names) src += "int " + n + ";\n";
  src += "main() {\n";
  for (size_t i = 0; i < names.size(); ++i) src += names[i] + " = " + std::to_string(i) + ";\n";
  src += "}\n";
  Program prog(src);
  const RunOutcome o = prog.run();
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(prog.runtime().global_tree.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(prog.global_number(names[i]), static_cast<double>(i));
  }
}

}  // namespace
}  // namespace qvex::interp
