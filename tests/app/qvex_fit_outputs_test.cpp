// Where the results of qvex-fit and qvex-interp go when their output fails or is
// cut short: a write that fails is never a success, a reader that is gone ends
// the run, and a run of many files keeps every row it finished, in worker
// processes or without them.
#include "qvex_fit_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvex_fit_test::lines;
using qvex_fit_test::Outcome;
using qvex_fit_test::slurp;
namespace fs = std::filesystem;

constexpr const char* kFit = "'" QVEX_BINARY_DIR "/bin/qvex-fit'";
constexpr const char* kInterp = "'" QVEX_BINARY_DIR "/bin/qvex-interp'";

// decay1's model as an interpreted function that takes its time over each call.
// A fit that lasts a second or so: the sanitizers' builds run the
// interpreter about ten times slower, and get a tenth of the busy loop.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVEX_SLOW_LOOP "2000"
#else
#define QVEX_SLOW_LOOP "20000"
#endif
constexpr const char* kSlowSource =
    "double *datx, *daty, *datt;\n"
    "double *P1, *P2, *P3;\n"
    "int Ndat;\n"
    "main() { if (!verify(Ndat, 3, 0)) exit(1); }\n"
    "fitfunc()\n"
    "   {\n"
    "   int i, k;\n"
    "   double s;\n"
    "   for (k = 0; k < " QVEX_SLOW_LOOP
    "; k++) s = s + 1;\n"
    "   for (i = 0; i < Ndat; i++) datt[i] = *P2 * exp(-(datx[i] - *P1) / *P3);\n"
    "   }\n";

class QvexFitOutputs : public qvex_fit_test::QvexFitTest {
 protected:
  // Runs `script` with bash in the test folder (stdin from /dev/null); its
  // output and errors are what the script leaves in out.txt and err.txt.
  Outcome shell(const std::string& script) {
    write("script.sh", script);
    const std::string cmd = "cd '" + dir_.string() +
                            "' && timeout -k 5 60 bash script.sh </dev/null >out.txt 2>err.txt";
    Outcome r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    return r;
  }
  void slow_workspace() {
    decay_workspace();
    write("slow.c", kSlowSource);
    std::string state = slurp(dir_ / "qvex.ini");
    state.replace(state.find("custom dll file name  decay1.so"), 31,
                  "interp function file name  slow.c");
    write("slow.ini", state);
  }
  std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child;
    while (in >> child) out.push_back(child);
    return out;
  }
  // Waits (up to a minute) until `pid` has `n` children.
  std::vector<pid_t> wait_for_children(pid_t pid, size_t n) {
    for (int i = 0; i < 3000; ++i) {
      std::vector<pid_t> now = children(pid);
      if (now.size() >= n) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
  // Waits (up to a minute) until `pid` handles `signal` (its handler is in place).
  static bool catches(pid_t pid, int signal) {
    for (int i = 0; i < 3000; ++i) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0 &&
            ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Whether `pid` has ended (gone, or a zombie that its new parent has not reaped).
  static bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
  }
  // Waits (up to a minute) until `pid` has used `ticks` clock ticks of CPU
  // time: a worker of the slow workspace is then inside its fit.
  static bool busy(pid_t pid, long ticks) {
    for (int i = 0; i < 3000; ++i) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
      std::string stat;
      if (!std::getline(in, stat)) return false;
      std::istringstream fields(stat.substr(stat.rfind(')') + 2));
      std::string field;
      long utime = 0, stime = 0;
      for (int f = 3; f <= 15 && fields >> field; ++f) {
        if (f == 14) utime = std::stol(field);
        if (f == 15) stime = std::stol(field);
      }
      if (utime + stime >= ticks) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static bool ends_soon(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
      if (ended(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// Output that cannot be written (a full disk) fails the run with the system's
// reason, whatever was to be written.
TEST_F(QvexFitOutputs, AFailedWriteOfTheResultsFailsTheRun) {
  decay_workspace();
  write("hello.c", "main() { printf(\"hello\\n\"); }\n");
  const std::string full = " >/dev/full 2>err.txt; echo $? >status.txt\n";
  const std::vector<std::string> runs = {
      std::string(kFit) + " --quiet",
      std::string(kFit) + " --quiet --json",
      std::string(kFit) + " --quiet --stats",
      std::string(kFit) + " --quiet --evaluate",
      std::string(kFit) + " --quiet --results-tsv -",
      std::string(kFit) + " --list-plugins",
      std::string(kFit) + " --check",
      std::string(kFit) + " --help",
      std::string(kFit) + " --quiet --data decay.dat --data decay.dat",
      std::string(kFit) + " --quiet --data decay.dat --data decay.dat --jobs 2",
      std::string(kFit) + " --quiet --data decay.dat --table /dev/full",
      std::string(kInterp) + " hello.c",
  };
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    Outcome r = shell(run + full);
    const std::string err = slurp(dir_ / "err.txt");
    const std::string status = slurp(dir_ / "status.txt");
    EXPECT_EQ(status, "1\n");
    const bool told = err.find("write error: No space left on device\n") != std::string::npos ||
                      err.find("unable to write to /dev/full\n") != std::string::npos;
    EXPECT_TRUE(told) << err;
  }
  // The same runs into a file succeed.
  Outcome fine = shell(std::string(kFit) + " --quiet --check\n");
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "qvex.ini: no problems found\n");
}

// A reader that goes away (head -1) ends a run of many files, with one worker
// process or four, as it ends any program that writes into a closed pipe.
TEST_F(QvexFitOutputs, AReaderThatIsGoneEndsTheRun) {
  decay_workspace();
  std::string list;
  for (int i = 0; i < 1000; ++i) list += "decay.dat\n";
  write("list.txt", list);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    Outcome r = shell(std::string(kFit) + " --quiet --data-list list.txt -j " + jobs +
                      " | head -1\nexit ${PIPESTATUS[0]}\n");
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(r.out, "file\tstatus\titerations\terror\tP1\tP2\tP3\n");
  }
}

// Without a descriptor for a worker's socket the files are fitted one after
// another in the program itself, with a warning, and the table is whole.
TEST_F(QvexFitOutputs, NoWorkerProcessesFitsTheFilesInTurn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' run time needs descriptors of its own (a pipe to probe
  // memory): under this limit it reports faults that are not there.
  GTEST_SKIP() << "descriptor limit too low for the sanitizers' run time";
#endif
  decay_workspace();
  Outcome r = shell("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\nulimit -n 4\n" + std::string(kFit) +
                    " --quiet --data decay.dat --data decay.dat --jobs 2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "cannot start worker processes: Too many open files; the files are fitted one after "
            "another\n");
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[1], rows[2]);
  EXPECT_EQ(rows[1].rfind("decay.dat\tconverged\t", 0), 0u) << rows[1];
}

// An output that cannot be written is found before anything is fitted: the
// data file, which would warn of its bad cell when read, is never read.
TEST_F(QvexFitOutputs, AnUnwritableOutputFailsBeforeTheFit) {
  decay_workspace();
  write("bad.dat", slurp(dir_ / "decay.dat") + "1 x\n");
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("decay.dat"), 9, "bad.dat");
  write("bad.ini", state);
  fs::create_directory(dir_ / "folder");
  const struct {
    std::string args, target;
  } cases[] = {
      {"--data bad.dat --data bad.dat -j 1 --table ", "nodir/t.tsv"},
      {"--data bad.dat --data bad.dat -j 2 --table ", "nodir/t.tsv"},
      {"bad.ini --results-tsv ", "nodir/r.tsv"},
      {"bad.ini --results ", "folder"},
      {"bad.ini --params ", "nodir/p.txt"},
      {"bad.ini --ardex ", "nodir/a.adx"},
      {"bad.ini --results-tsv r.tsv --gnuplot ", "nodir/g.gp"},
      {"bad.ini --save-as ", "nodir/s.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + c.target);
    Outcome r = run("--quiet " + c.args + c.target);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unable to write to " + c.target + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// A fit function that crashes: in worker processes (one or two) its file gets a
// failed row and the others are fitted; fitted in this process (a chain), the
// crash ends the run but the rows written before it stay in the table.
TEST_F(QvexFitOutputs, TheTableKeepsItsRowsThroughACrashingFit) {
  decay_workspace();
  fs::copy_file(QVEX_CRASH_MODULE, dir_ / "crash.so");
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("decay1.so"), 9, "crash.so");
  write("qvex.ini", state);
  write("three.dat", "1 2\n2 1\n3 0.5\n");
  const std::string files = " --data decay.dat --data three.dat --data decay.dat --table t.tsv";
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    Outcome r = run(std::string("--quiet -j ") + jobs + files);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> rows = lines(slurp(dir_ / "t.tsv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].rfind("decay.dat\tconverged\t", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("three.dat\tfailed: the worker process was ended by signal ", 0), 0u)
        << rows[2];
    EXPECT_EQ(rows[3], rows[1]);
  }
  Outcome chained = run("--quiet --chain" + files);
  EXPECT_NE(chained.status, 0);
  const std::vector<std::string> rows = lines(slurp(dir_ / "t.tsv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind("decay.dat\tconverged\t", 0), 0u) << rows[1];
}

// Workers end with their parent, even one killed without a chance to say so.
TEST_F(QvexFitOutputs, WorkersEndWithTheirParent) {
  slow_workspace();
  const pid_t pid =
      qvex_fit_test::start_qvex_fit(dir_, {"--quiet", "slow.ini", "-j", "2", "--data", "decay.dat",
                                           "--data", "decay.dat", "--data", "decay.dat"});
  ASSERT_GT(pid, 0);
  const std::vector<pid_t> workers = wait_for_children(pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  kill(pid, SIGKILL);
  int raw = 0;
  waitpid(pid, &raw, 0);
  for (pid_t w : workers) EXPECT_TRUE(ends_soon(w)) << w;
}

// A worker told to end (SIGTERM, or SIGINT alone) aborts its fit, gives its
// row and leaves; a new worker fits the files left, and the run fails.
TEST_F(QvexFitOutputs, AWorkerEndsOnASignalAndTheRunGoesOn) {
  slow_workspace();
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t pid = qvex_fit_test::start_qvex_fit(
        dir_, {"--quiet", "slow.ini", "-j", "2", "--data", "decay.dat", "--data", "decay.dat",
               "--data", "decay.dat"});
    ASSERT_GT(pid, 0);
    const std::vector<pid_t> workers = wait_for_children(pid, 2);
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_TRUE(catches(workers[0], signal));
    // signalled inside its first fit, not while it waits for a file
    ASSERT_TRUE(busy(workers[0], 5));
    kill(workers[0], signal);
    EXPECT_TRUE(ends_soon(workers[0]));
    int raw = 0;
    ASSERT_TRUE(qvex_fit_test::wait_or_kill(pid, raw));
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::vector<std::string> rows = lines(slurp(dir_ / "out.txt"));
    ASSERT_EQ(rows.size(), 4u) << slurp(dir_ / "out.txt");
    int aborted = 0, converged = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].rfind("decay.dat\taborted\t", 0) == 0) ++aborted;
      if (rows[i].rfind("decay.dat\tconverged\t", 0) == 0) ++converged;
    }
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(converged, 2);
  }
}

// The figures of a run say what happened at the point the fit reached.
TEST_F(QvexFitOutputs, FiguresAreThoseOfThePointReached) {
  // Data the start fits exactly: Levenberg-Marquardt ends before a trial
  // step, and its statistics are those of the start.
  decay_workspace();
  std::string exact;
  for (int i = 0; i < 10; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%d %.17g\n", i, 8 * std::exp(-(i - 0.0) / 1.5));
    exact += row;
  }
  write("exact.dat", exact);
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("decay.dat"), 9, "exact.dat");
  write("exact.ini", state);
  Outcome r = run("--quiet --method lm --stats exact.ini");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("iterations 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\npoints 10\ndof 7\n"), std::string::npos) << r.out;

  // "used" in the table is what the objective used: the square-root
  // chi-square leaves out y = 0, as the statistics' point count does.
  write("zero.dat", slurp(dir_ / "decay.dat") + "20 0\n");
  state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("decay.dat"), 9, "zero.dat");
  write("zero.ini", state);
  r = run("--quiet --objective chi-sqrt-y --stats --results-tsv t.tsv zero.ini");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines(slurp(dir_ / "t.tsv"));
  ASSERT_GT(rows.size(), 2u);
  int used = 0;
  for (size_t i = 1; i < rows.size(); ++i) used += rows[i].back() == '1' ? 1 : 0;
  EXPECT_EQ(rows.back().substr(0, 5), "20\t0\t");
  EXPECT_EQ(rows.back().back(), '0');
  EXPECT_NE(r.out.find("\npoints " + std::to_string(used) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(static_cast<size_t>(used), rows.size() - 2);
}

// A label that is not UTF-8 (Latin-1 from an older file) is escaped so that the
// JSON stays valid; UTF-8 text passes as it is.
TEST_F(QvexFitOutputs, JsonIsValidWhateverTheLabelBytes) {
  decay_workspace();
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("//start"), 7,
                "//caf\xe9 \xb0"
                "C");
  state.replace(state.find("//amplitude"), 11, "//\xc2\xb5m \xe2\x82\xac \xed\xa0\x80");
  write("qvex.ini", state);
  Outcome r = run("--quiet --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"label\": \"caf\\u00e9 \\u00b0"
                       "C\""),
            std::string::npos)
      << r.out;
  // a surrogate's bytes are not UTF-8 either
  EXPECT_NE(r.out.find("\"label\": \"\xc2\xb5m \xe2\x82\xac \\u00ed\\u00a0\\u0080\""),
            std::string::npos)
      << r.out;
}

// A start outside the limits (and no vertex of the simplex within them) is
// refused with one message, whichever the method.
TEST_F(QvexFitOutputs, AStartOutsideTheLimitsIsRefusedByEveryMethod) {
  decay_workspace("lower limit 3  2.5\n");
  for (const char* method : {"simplex", "lm", "simplex+lm"}) {
    SCOPED_TRACE(method);
    Outcome r = run(std::string("--quiet --method ") + method);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "P3 lies outside its limits\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
