// Runs of the built qvex-fit and qvex-interp as a careless or hostile user makes
// them: a failure never ends as a success, only the files named are written, and
// no input or output (a FIFO among them) makes a program wait. Every run has a
// time limit, so a program that waits fails its test instead of hanging it.
#include "qvex_fit_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qvex_fit_test::Outcome;
using qvex_fit_test::slurp;
namespace fs = std::filesystem;

constexpr const char* kTimeLimit = "timeout -k 5 30 ";  // status 124 when it ran out

// A fit function for decay1's three parameters that works until its fifth call
// (the minimiser's first trial point after the start) and then does `failure`.
std::string failing_source(const std::string& failure) {
  return "double *datx, *daty, *datt;\n"
         "double *P1, *P2, *P3;\n"
         "int Ndat;\n"
         "int calls, x;\n"
         "char *p;\n"
         "main() { if (!verify(Ndat, 3, 0)) exit(1); }\n"
         "fitfunc()\n"
         "   {\n"
         "   int i;\n"
         "   calls = calls + 1;\n"
         "   if (calls == 5) " +
         failure +
         "\n"
         "   for (i = 0; i < Ndat; i++) datt[i] = *P2 * exp(-(datx[i] - *P1) / *P3);\n"
         "   }\n";
}

class HostileRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qvex_hostile_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/decay.dat", dir_ / "decay.dat");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) { return slurp(dir_ / name); }
  bool exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(dir_ / name, ec));
  }
  void fifo(const std::string& name) { ASSERT_EQ(mkfifo((dir_ / name).c_str(), 0600), 0) << name; }

  Outcome run(const char* program, const std::string& args) {
    std::string cmd = "cd '" + dir_.string() + "' && " + kTimeLimit + "'" QVEX_BINARY_DIR "/bin/" +
                      program + "' " + args + " >out.txt 2>err.txt </dev/null";
    Outcome r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read("out.txt");
    r.err = read("err.txt");
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "err.txt");
    return r;
  }
  Outcome fit(const std::string& args) { return run("qvex-fit", args); }
  Outcome interp(const std::string& args) { return run("qvex-interp", args); }

  // The names in the folder, hidden ones included.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// The value of parameter `p` in a state file's text; NaN when it has none.
double saved_value(const std::string& state, int p) {
  const std::string key = "parameter " + std::to_string(p) + " ";
  size_t at = state.rfind("\n" + key);
  at = at == std::string::npos ? (state.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (at == std::string::npos) return std::nan("");
  return std::strtod(state.c_str() + at + key.size(), nullptr);
}

// The decay workspace: decay.dat fitted by decay1 (or by `interp_source`), with
// `extra` lines first, so that they win over the standard ones of the same key.
std::string decay_state(const std::string& extra = "", const std::string& interp_source = "") {
  return extra + "data file name  decay.dat\n" +
         (interp_source.empty() ? "custom dll file name  decay1.so\n"
                                : "interp function file name  " + interp_source + "\n") +
         "residual type  0\n"
         "fit tolerance  1e-12\n"
         "parameter 1  0 //start\n"
         "increment 1  0.1\n"
         "parameter 2  8 //amplitude\n"
         "increment 2  1\n"
         "parameter 3  1.5\n"
         "increment 3  0.5\n";
}

// Every line end made CR LF.
std::string with_crlf(const std::string& lf) {
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return crlf;
}

// ---- Wrong success ----

// A fit function that fails in the middle of a fit fails the fit: no "fit done",
// no result, no report, the state file as it was.
TEST_F(HostileRuns, FitFunctionFailingDuringTheFitFailsIt) {
  const struct {
    const char* failure;
    const char* error;  // in the error list
  } cases[] = {
      {"exit(3);", "exit with error code set. "},
      {"p = malloc(2000000000);", "out of memory. "},
      {"x = 1 / 0;", "zero data value. "},
      {"datt[Ndat + 1000000] = 1;", "index out of range. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    write("f.c", failing_source(c.failure));
    const std::string state = decay_state("", "f.c");
    write("qvex.ini", state);
    Outcome r = fit("--quiet --vary 2,3 --save --results r.txt --params p.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("an error occured check error list for details\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("fit done"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read("qvex.ini"), state);
    EXPECT_FALSE(exists("r.txt"));
    EXPECT_FALSE(exists("p.txt"));
  }
}

// A fit that cannot start says why and fails; one whose start lies outside a
// limit but whose simplex reaches inside runs as any other.
TEST_F(HostileRuns, FitsThatCannotStartSayWhy) {
  const struct {
    const char* name;
    std::string extra;  // state lines before the standard ones
    std::string args;
    std::string message;  // empty: the fit runs
  } cases[] = {
      {"an unmarked parameter outside its limits", "upper limit 2  5\n", "--vary 1,3",
       "P2 lies outside its limits"},
      {"a marked one with no vertex inside", "lower limit 3  5\n", "--vary 2,3",
       "P3 lies outside its limits"},
      {"a start that is not a number", "parameter 2  nan\n", "--vary 2,3", "P2 is not a number"},
      {"crossed limits", "lower limit 1  1\nupper limit 1  0\n", "--vary 2,3",
       "P1 has a lower limit above its upper limit"},
      {"no increment", "increment 2  0\nincrement 3  0\n", "--vary 2,3",
       "every increment of the marked parameters is zero"},
      {"an infinite increment", "increment 3  inf\n", "--vary 2,3",
       "the increment of P3 is not a finite number"},
      {"an infinite tolerance", "fit tolerance  inf\n", "--vary 2,3",
       "the fit tolerance is not a finite number"},
      {"every point excluded", "exclude zone 0  -1 -100 100 100\n", "--vary 2,3",
       "no data point is used by the regions"},
      {"a data cell that is not finite", "data file name  inf.dat\n", "--vary 2,3",
       "data point 3 is not a finite number"},
      {"start below a limit, a vertex above it", "lower limit 3  1.8\n", "--vary 2,3", ""},
  };
  write("inf.dat", "0 10\n0.1 9.6\n0.2 inf\n0.3 8.9\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = decay_state(c.extra);
    write("qvex.ini", state);
    Outcome r = fit("--quiet --save " + c.args);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "") << "--quiet: nothing but failures";
      EXPECT_NEAR(saved_value(read("qvex.ini"), 3), 2.5, 0.05);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read("qvex.ini"), state);
  }
}

// ---- Files ----

TEST_F(HostileRuns, OnlyTheFileNamedIsWritten) {
  write("work.ini", decay_state());
  write("qvex.ini", "# the window's own copy\n");
  for (const char* args :
       {"--quiet --vary 2,3 --save-as saved.ini work.ini", "--quiet --vary 2,3 --save work.ini"}) {
    SCOPED_TRACE(args);
    Outcome r = fit(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("qvex.ini"), "# the window's own copy\n");
  }
  EXPECT_NEAR(saved_value(read("saved.ini"), 3), 2.5, 0.05);
  EXPECT_NEAR(saved_value(read("work.ini"), 3), 2.5, 0.05);
  fs::remove(dir_ / "qvex.ini");
  ASSERT_EQ(fit("--quiet --vary 2,3 --save-as again.ini work.ini").status, 0);
  EXPECT_FALSE(exists("qvex.ini"));
  Outcome help = fit("--help");
  EXPECT_NE(help.out.find("--save writes STATE and --save-as FILE, nothing\nelse (not ./qvex.ini)"),
            std::string::npos)
      << help.out;
}

TEST_F(HostileRuns, SaveAsOntoALinkToANewFileCreatesTheFile) {
  write("qvex.ini", decay_state());
  fs::create_directory(dir_ / "keep");
  fs::create_symlink("keep/target.ini", dir_ / "link.ini");
  Outcome r = fit("--quiet --vary 2,3 --save-as link.ini");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
  EXPECT_NEAR(saved_value(read("keep/target.ini"), 3), 2.5, 0.05);
}

TEST_F(HostileRuns, StateFileWithCrLfLineEnds) {
  std::string lf = decay_state("", "fitfunc.c");
  fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c", dir_ / "fitfunc.c");
  write("lf.ini", lf);
  write("crlf.ini", with_crlf(lf));
  Outcome expected = fit("--quiet --vary 2,3 lf.ini");
  ASSERT_EQ(expected.status, 0) << expected.err;
  Outcome r = fit("--quiet --vary 2,3 crlf.ini");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_NE(r.out.find("P1 0\tstart\n"), std::string::npos) << r.out;
}

// A fit-function source and its header with CR LF line ends run as their LF copies.
TEST_F(HostileRuns, SourceAndHeaderWithCrLfLineEnds) {
  const std::string header = "#define K 4\n";
  const std::string source =
      "#define N 3\n#include \"k.h\"\nint i;\nmain()\n   {\n   i = N + K;\n"
      "   printf(\"%d\", i);\n   }\n";
  write("k.h", with_crlf(header));
  write("s.c", with_crlf(source));
  Outcome r = interp("s.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7\n");
  write("qvex.ini", decay_state("", "fitfunc.c"));
  write("fitfunc.c", with_crlf(slurp(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c")));
  Outcome fitted = fit("--quiet --vary 2,3");
  EXPECT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(fitted.err, "");
}

// SIGTERM and SIGHUP end a fit as Ctrl-C does ("fit aborted"): the best point
// is the result and the save completes, with no temporary file left.
TEST_F(HostileRuns, TerminateAndHangUpAbortTheFitAndTheSaveCompletes) {
  fs::copy_file(QVEX_TEST_DATA "/app/slow_fitfunc.c", dir_ / "slow.c");
  write("qvex.ini",
        "data file name  decay.dat\ninterp function file name  slow.c\nfit tolerance  1e-300\n"
        "param update  1\nparameter 1  1\nincrement 1  0.5\n");
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(dir_ / "saved.ini");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(99);
      FILE* o = std::freopen("out.txt", "w", stdout);
      FILE* e = std::freopen("err.txt", "w", stderr);
      if (!o || !e) _exit(99);
      execl(QVEX_BINARY_DIR "/bin/qvex-fit", "qvex-fit", "--save-as", "saved.ini",
            static_cast<char*>(nullptr));
      _exit(98);
    }
    for (int i = 0; i < 3000 && read("err.txt").find("iteration ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(kill(pid, signal), 0);
    int raw = 0;
    pid_t done = 0;
    for (int i = 0; i < 3000 && (done = waitpid(pid, &raw, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      FAIL() << "the fit did not end after the signal";
    }
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string err = read("err.txt");
    EXPECT_NE(err.find("\nfit aborted\n"), std::string::npos) << err;
    EXPECT_EQ(saved_value(read("saved.ini"), 1), 1.5) << "the best point";
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "err.txt");
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"decay.dat", "qvex.ini", "saved.ini", "slow.c"}));
  }
}

// ---- Hangs ----

// A FIFO in the place of any file the programs read or write is refused at once
// with the message of that file; nobody ever writes to or reads from it.
TEST_F(HostileRuns, FifosNeverMakeAProgramWait) {
  const struct {
    const char* name;
    const char* fifo;
    std::string state;  // qvex.ini
    const char* program;
    std::string args;
    int status;
    std::string message;  // in stderr
  } cases[] = {
      {"data file", "pipe.dat", decay_state("data file name  pipe.dat\n"), "qvex-fit", "--quiet", 1,
       "Cannot open file pipe.dat\n"},
      {"state file", "pipe.ini", "", "qvex-fit", "--quiet pipe.ini", 1,
       "Cannot open file pipe.ini\n"},
      {"settings file (as a missing one)", "qvex.cfg", decay_state(), "qvex-fit", "--vary 2,3", 0,
       "fit done\n"},
      {"fit-function source", "pipe.c", decay_state("", "pipe.c"), "qvex-fit", "--quiet", 1,
       "file error pipe.c\n"},
      {"header", "pipe.h", decay_state("", "inc.c"), "qvex-fit", "--quiet", 1,
       "Cannot open header file pipe.h"},
      {"plug-in", "pipe.so", decay_state("custom dll file name  ./pipe.so\n"), "qvex-fit",
       "--quiet", 1, "cannot load dll ./pipe.so\n"},
      {"--save-as", "pipe.ini", decay_state(), "qvex-fit", "--quiet --vary 2,3 --save-as pipe.ini",
       1, "unable to write to pipe.ini\n"},
      {"--results", "pipe.txt", decay_state(), "qvex-fit", "--quiet --vary 2,3 --results pipe.txt",
       1, "unable to write to pipe.txt\n"},
      {"--params", "pipe.txt", decay_state(), "qvex-fit", "--quiet --vary 2,3 --params pipe.txt", 1,
       "unable to write to pipe.txt\n"},
      {"--ardex", "pipe.adx", decay_state(), "qvex-fit", "--quiet --vary 2,3 --ardex pipe.adx", 1,
       "unable to write to pipe.adx\n"},
      {"--results-tsv", "pipe.tsv", decay_state(), "qvex-fit",
       "--quiet --vary 2,3 --results-tsv pipe.tsv", 1, "unable to write to pipe.tsv\n"},
      {"--gnuplot", "pipe.gp", decay_state(), "qvex-fit",
       "--quiet --vary 2,3 --results-tsv r.tsv --gnuplot pipe.gp", 1,
       "unable to write to pipe.gp\n"},
      {"qvex-interp source", "pipe.c", "", "qvex-interp", "pipe.c", 1,
       "qvex-interp: cannot read pipe.c\n"},
      {"qvex-interp state", "pipe.ini", "", "qvex-interp", "--state pipe.ini inc.c", 1,
       "qvex-interp: cannot read state file pipe.ini\n"},
      {"qvex-interp header", "pipe.h", "", "qvex-interp", "inc.c", 1,
       "Cannot open header file pipe.h"},
      {"qvex-interp data file", "pipe.dat", decay_state("data file name  pipe.dat\n"),
       "qvex-interp", "--state qvex.ini inc.c", 1, "qvex-interp: Cannot open file pipe.dat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : listing())
      if (name != "decay.dat") fs::remove(dir_ / name);
    write("inc.c", "#include \"pipe.h\"\nmain() { }\nfitfunc() { }\n");
    if (!c.state.empty()) write("qvex.ini", c.state);
    fifo(c.fifo);
    Outcome r = run(c.program, c.args);
    ASSERT_NE(r.status, 124) << "the program waited on the pipe";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir_ / c.fifo).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still there";
  }
}

}  // namespace
