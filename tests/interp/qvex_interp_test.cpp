// The qvex-interp tool, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "interp/builtins.h"
#include "interp/name_code.h"

namespace qvex::interp {
namespace {

namespace fs = std::filesystem;

// Result of one tool run. status is the exit status, or -1 when the shell did not exit normally;
// out and err hold the whole text of the two streams.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, because the iterators are then at their end
// from the start.
std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Gives each test its own directory, removed afterwards. A test puts its input there with write(),
// and run() starts the built binary inside it, so sources, headers and state files can be named
// without a path and error texts show the bare name.
class QvexInterpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the test name keeps the
    // tests of one process apart.
    dir = fs::temp_directory_path() /
          ("qvex_interp_tool_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool run can read it. An existing file is overwritten.
    std::ofstream(dir / name) << text;
    return dir / name;
  }

  // `limit`: a shell command run first (ulimit -s 1024, say).
  ToolRun run(const std::string& args, const std::string& limit = "") {
    // args reaches the shell unquoted, so it may hold several words, and a path that needs quotes
    // must bring its own. The && chain keeps the tool from starting when cd or the limit command
    // fails. The redirections belong to the tool and replace the output of the previous run.
    std::string cmd = std::string("cd '") + dir.string() + "' && " + limit +
                      (limit.empty() ? "" : " && ") + "'" QVEX_BINARY_DIR "/bin/qvex-interp' " +
                      args + " >out.txt 2>err.txt";
    ToolRun r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
  }

  fs::path dir;
};

// True when each name is in the built-in table and has a handler. Finding the entry is not enough,
// since its handler may be null; tests that depend on such a name skip themselves.
bool have_builtins(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    const Builtin* b = find_builtin(name_code(n));
    if (b == nullptr || b->handler == nullptr) return false;
  }
  return true;
}

TEST_F(QvexInterpTool, HelpAndVersion) {
  ToolRun h = run("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("usage: qvex-interp [--state FILE] [--fitfunc] SOURCE"), std::string::npos);
  ToolRun v = run("--version");
  EXPECT_EQ(v.status, 0);
  // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
  // version itself open.
  EXPECT_EQ(v.out.rfind("qvex-interp ", 0), 0u);
}

TEST_F(QvexInterpTool, BadUsageIsStatusTwo) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("--bogus x.c").status, 2);
  EXPECT_EQ(run("--state").status, 2);
  write("a.c", "main() { }\n");
  // a.c exists by now, so the status cannot come from an unreadable source, which would give 1.
  EXPECT_EQ(run("a.c a.c").status, 2);
  EXPECT_EQ(run("--state --fitfunc a.c").status, 2);  // an option is not a file name
}

// A file that cannot be read is a failure of the run, as in qvex-fit.
TEST_F(QvexInterpTool, UnreadableFilesAreStatusOne) {
  write("a.c", "main() { }\n");
  ToolRun missing = run("missing.c");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qvex-interp: cannot read missing.c\n");
  EXPECT_EQ(run("--state missing.ini a.c").status, 1);
  EXPECT_EQ(run("--state=missing.ini a.c").status, 1);
  // The -- ends the options, and the word after it is still taken as the source.
  EXPECT_EQ(run("-- a.c").status, 0);
  // the state's data file is read too: main still runs, but the run failed
  write("s.ini", "data file name  nosuch.dat\n");
  ToolRun no_data = run("--state s.ini a.c");
  EXPECT_EQ(no_data.status, 1);
  EXPECT_EQ(no_data.err, "qvex-interp: Cannot open file nosuch.dat\n");
}

TEST_F(QvexInterpTool, NormalEndIsStatusZeroWithNothingOnStderr) {
  write("ok.c", "int x;\nmain() { x = 1; }\nfitfunc() { x = 2; }\n");
  ToolRun r = run("--fitfunc ok.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST_F(QvexInterpTool, ErrorGoesToStderrWithItsLocationAndLine) {
  write("bad.c", "int x;\nmain()\n{\n   x = y;\n}\n");
  ToolRun r = run("bad.c");
  EXPECT_EQ(r.status, 1);
  // Counted from 0, offset 8 of the fourth line is the semicolon just behind the undeclared y.
  EXPECT_EQ(r.err,
            "not a variable or function. \n"
            "on line 4 at offset 8\n"
            "\n"
            "Preprocessed source follows\n"
            "\n"
            "\n"
            "   x = y;\n");
}

TEST_F(QvexInterpTool, HeadersAreFoundBesideTheSource) {
  write("defs.h", "#define K 3\nint k;\n");
  write("src.c", "#include \"defs.h\"\nmain() { k = K; }\n");
  fs::create_directories(dir / "elsewhere");
  // Both k and K come from the header alone, so status 0 shows that it was included.
  ToolRun r = run("src.c");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(QvexInterpTool, ExitCodes) {
  if (!have_builtins({"exit"})) GTEST_SKIP() << "exit missing";
  write("e0.c", "main() { exit(0); }\n");
  write("e1.c", "main() { exit(1); }\n");
  EXPECT_EQ(run("e0.c").status, 0);
  ToolRun r = run("e1.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("exit with error code set. \n", 0), 0u);
}

TEST_F(QvexInterpTool, PrintedLinesGoToStdout) {
  if (!have_builtins({"printf"})) GTEST_SKIP() << "printf missing";
  // each call of an output built-in is one line of the output list
  write("p.c", "main() { printf(\"one\"); printf(\"two %d\", 2); puts(\"three\"); }\n");
  ToolRun r = run("p.c");
  EXPECT_EQ(r.status, 0) << r.err;
  // The printed strings hold no newline of their own; the line ends come from writing out the
  // list.
  EXPECT_EQ(r.out, "one\ntwo 2\nthree\n");
}

// Names whose name codes agree are still different variables and functions.
TEST_F(QvexInterpTool, NamesWithOneCodeStayApart) {
  if (!have_builtins({"printf"})) GTEST_SKIP() << "printf missing";
  write("n.c",
        "int res35, res36, A5;\n"
        "double abcdefghijklmnopqrstuA, abcdefghijklmnopqrstuB;\n"
        "d() { return 4; }\n"
        "ie() { return 5; }\n"
        "main() {\n"
        "  int t1, Cb;\n"
        "  res35 = 1; res36 = 2; t1 = 3; Cb = 6; A5 = 7;\n"
        "  abcdefghijklmnopqrstuA = 0.5; abcdefghijklmnopqrstuB = 1.5;\n"
        "  printf(\"%d %d %d %d %d %d\", res35, res36, d(), ie(), t1, Cb);\n"
        "  switch (A5) { case 7: printf(\"A5 %d\", A5); }\n"
        "  printf(\"%g %g\", abcdefghijklmnopqrstuA, abcdefghijklmnopqrstuB);\n"
        "}\n");
  ToolRun r = run("n.c");
  EXPECT_EQ(r.status, 0) << r.err;
  // The names hold different values, so two of them sharing one entry would show as a wrong or
  // repeated number.
  EXPECT_EQ(r.out, "1 2 4 5 3 6\nA5 7\n0.5 1.5\n");
}

// With a 1 MB stack deep programs end in their error, never in a crash.
TEST_F(QvexInterpTool, DeepProgramsUnderASmallStackEndInAnError) {
  const std::string parens(200000, '(');
  const std::string closing(200000, ')');
  struct Case {
    const char* name;
    std::string source;
    const char* args;
  };
  // The cases differ in what nests: calls, expressions or statements. The recursion in fitfunc
  // would end by itself after 9000 levels but must still be refused, and since main is empty
  // there, --fitfunc is needed to reach it.
  const Case cases[] = {
      {"endless recursion", "int f(int n) { return f(n + 1); }\nmain() { f(0); }\n", ""},
      {"recursion in fitfunc",
       "int f(int n) { if (n > 0) return f(n - 1) + 1; return 0; }\nint r;\nmain() { }\n"
       "fitfunc() { r = f(9000); }\n",
       "--fitfunc"},
      {"nested parentheses", "int r;\nmain() { r = " + parens + "1" + closing + "; }\n", ""},
      {"nested calls in arguments",
       "int f(int a) { return a; }\nint r;\nmain() { r = " +
           [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "f(";
             return s + "1" + std::string(100000, ')');
           }() +
           "; }\n",
       ""},
      {"nested blocks", "main() { " + std::string(200000, '{') + std::string(200000, '}') + " }\n",
       ""},
      {"nested unary minus", "int r;\nmain() { r = " + std::string(200000, '-') + "1; }\n", ""},
      {"nested conditionals",
       "int r;\nmain() { r = " +
           [] {
             // With two levels this would be 1 ? 1 ? 1 : 0 : 0, so the nesting sits in the middle
             // operand.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "1 ? ";
             s += "1";
             for (int i = 0; i < 100000; ++i) s += " : 0";
             return s;
           }() +
           "; }\n",
       ""},
      {"nested for loops",
       "int r, i;\nmain() { " +
           [] {
             // Without braces each loop is the body of the one before it, and r = 1 is the
             // innermost body.
             std::string s;
             for (int k = 0; k < 20000; ++k) s += "for (i = 0; i < 1; i++) ";
             return s;
           }() +
           "r = 1; }\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("deep.c", c.source);
    // ulimit -s counts in kilobytes. It binds the shell and the tool started from it, not the test
    // process.
    ToolRun r = run(std::string(c.args) + " deep.c", "ulimit -s 1024");
    // A tool killed by a signal would not give status 1, so this check tells a reported error from
    // a crash.
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 200);
    // Either guard may be reached first, depending on the stack each level takes, so both messages
    // are accepted. The location lines after the message are not compared.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_TRUE(first == "stack over flow. " || first == "too many nested function calls. ")
        << first;
  }
}

TEST_F(QvexInterpTool, SourceLongerThanTheReaderKeepsIsRefused) {
  // 29999 empty lines and the line with main make 30000, one more than the limit named in the
  // message.
  std::string lines(29999, '\n');
  write("long.c", lines + "main() { }\n");
  ToolRun r = run("long.c");
  EXPECT_EQ(r.status, 1);  // a file that cannot be read is a failure
  EXPECT_EQ(r.err, "qvex-interp: cannot read long.c: source longer than 29999 lines\n");
}

TEST_F(QvexInterpTool, UnterminatedCommentIsAnError) {
  write("open.c", "main() { } /* open\n");
  ToolRun r = run("open.c");
  EXPECT_EQ(r.status, 1);
  // Counted from 0, offset 11 is the slash that opens the comment: the error points at its start,
  // not at the end of the source.
  EXPECT_EQ(r.err.rfind("unterminated comment. \non line 1 at offset 11\n", 0), 0u) << r.err;
}

TEST_F(QvexInterpTool, DecayExampleBindsAndEvaluates) {
  if (!have_builtins({"exit", "verify", "exp"})) GTEST_SKIP() << "built-ins missing";
  fs::path example = fs::path(QVEX_SOURCE_DIR) / "examples" / "decay";
  ToolRun r = run("--state '" + (example / "interp.ini").string() + "' --fitfunc '" +
                  (example / "fitfunc.c").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(QvexInterpTool, VerifyMismatchIsStatusOne) {
  if (!have_builtins({"exit", "verify"})) GTEST_SKIP() << "built-ins missing";
  write("d.dat", "0 1\n1 2\n2 3\n");
  write("s.ini", "data file name  d.dat\n");
  // The state names a data file but no parameters, so the counts given to verify do not match it.
  // verify returns 0 after its message, and the program then ends itself with exit(1).
  write("v.c",
        "int Ndat;\ndouble *datx,*daty,*datt;\nmain() { if (!verify(Ndat, 1, 0)) exit(1); }\n");
  ToolRun r = run("--state s.ini v.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("The number of parameters does\nnot match set configuration.\n", 0), 0u)
      << r.err;
}

}  // namespace
}  // namespace qvex::interp
