// The fixture of the end-to-end runs of the built qvex-fit: a private folder, files, a run.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvex_fit_test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts qvex-fit with `args` in `dir`, its stdout and stderr in out.txt and
// err.txt there; returns its process id (negative when fork failed).
inline pid_t start_qvex_fit(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<char*> argv;  // made before the fork: the child only execs
  argv.push_back(const_cast<char*>("qvex-fit"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(99);
  FILE* o = std::freopen("out.txt", "w", stdout);
  FILE* e = std::freopen("err.txt", "w", stderr);
  if (!o || !e) _exit(99);
  execv(QVEX_BINARY_DIR "/bin/qvex-fit", argv.data());
  _exit(98);
}

// Waits up to a minute for `pid` to end, its status in `raw`; a process that
// does not end is killed, and the result is false.
inline bool wait_or_kill(pid_t pid, int& raw) {
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, &raw, WNOHANG) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return false;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

class QvexFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qvex_fit_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  Outcome run(const std::string& args) {
    std::string cmd = "cd '" + dir_.string() + "' && '" QVEX_BINARY_DIR "/bin/qvex-fit' " + args +
                      " >out.txt 2>err.txt";
    Outcome r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    return r;
  }

  // The decay example's data with a state fitted by decay1.
  void decay_workspace(const std::string& extra = "") {
    fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/decay.dat", dir_ / "decay.dat");
    write("qvex.ini",
          "data file name  decay.dat\n"
          "custom dll file name  decay1.so\n"
          "residual type  0\n"
          "fit tolerance  1e-12\n" +
              extra +
              "parameter 1  0 //start\n"
              "increment 1  0.1\n"
              "parameter 2  8 //amplitude\n"
              "increment 2  1\n"
              "parameter 3  1.5\n"
              "increment 3  0.5\n");
  }

  fs::path dir_;
};

inline double value_of(const std::string& line) {
  return std::strtod(line.c_str() + line.find(' '), nullptr);
}

}  // namespace qvex_fit_test
