// The window's own files (the help file, the recent-files list, the window
// settings) read with memory in proportion to what they hold: each run under a
// cap on the address space, in a child process, so a reader that grows out of
// proportion fails there instead of taking the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "help/help.h"
#include "session/placement.h"
#include "session/recent_files.h"

namespace qvex {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve address space of their own
#else
constexpr bool kSanitized = false;
#endif

// The address space the process uses now, in bytes.
long long address_space_now() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  return -1;
}

// Runs `body` in a child whose address space may grow by at most `extra`
// bytes; true when it returned true there (a bad_alloc is false).
bool within(long long extra, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const long long now = address_space_now();
    if (now < 0) _exit(3);
    const rlimit cap{static_cast<rlim_t>(now + extra), static_cast<rlim_t>(now + extra)};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    try {
      _exit(body() ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr long long kCap = 64ll << 20;  // far below what the faults took (0.5 GB and more)

class WindowFilesMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "the address-space cap does not fit a sanitizer's reservations";
    dir_ = fs::temp_directory_path() / ("qvex_window_files_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// An index that names one 3000-line topic 3000 times: the topic is loaded once.
TEST_F(WindowFilesMemory, AHelpTopicNamedOverAndOverIsLoadedOnce) {
  const fs::path path = dir_ / "qvexhelp.hlp";
  {
    std::ofstream out(path);
    out << "<index>\n";
    for (int i = 0; i < 3000; ++i) out << "big\n";
    out << "<big>\n";
    for (int i = 0; i < 3000; ++i) out << "a sub-topic line of the big topic " << i << "\n";
  }
  EXPECT_TRUE(within(kCap, [&] {
    HelpSession session;
    if (!session.start_path(path.string()).ok()) return false;
    return session.topic_names() == std::vector<std::string>{"big"} &&
           session.sub_items(0).size() == 3000;
  }));
}

// A 30 MB list of short lines: only the entries kept are read.
TEST_F(WindowFilesMemory, AHugeRecentFilesListIsReadOnlyUpToItsEntries) {
  const fs::path path = dir_ / "recent-state-files";
  {
    std::ofstream out(path);
    for (int i = 0; i < 10; ++i) out << "/work/state" << i << ".ini\n";
    const std::string lines(1 << 20, '\n');
    for (int i = 0; i < 30; ++i) out << lines;
  }
  EXPECT_TRUE(within(kCap, [&] {
    RecentFiles recent(path.string());
    return recent.load().ok() && recent.files().size() == kRecentFilesMax &&
           recent.files().front() == "/work/state0.ini";
  }));
  // One 30 MB line is no path: it is skipped, and the entries after it count.
  {
    std::ofstream out(path);
    out << std::string(30 << 20, 'x') << "\n/after/the/long/line.ini\n";
  }
  EXPECT_TRUE(within(kCap, [&] {
    RecentFiles recent(path.string());
    return recent.load().ok() &&
           recent.files() == std::vector<std::string>{"/after/the/long/line.ini"};
  }));
}

// A window settings file may say 32767 x 32767 anywhere: the window is put on
// a screen, no larger than it.
TEST(FitToScreens, TheWindowLiesOnAScreenNoLargerThanIt) {
  const std::vector<ScreenRect> screens = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
  const struct {
    const char* name;
    ScreenRect in, out;
  } cases[] = {
      {"on the screen: as it is", {100, 50, 400, 300}, {100, 50, 400, 300}},
      {"too large", {0, 0, 32767, 32767}, {0, 0, 1920, 1050}},
      {"far off and too large", {-32768, 32767, 32767, 32767}, {0, 0, 1920, 1050}},
      {"partly off the right edge of the second", {3000, 100, 400, 300}, {2800, 100, 400, 300}},
      {"mostly on the second", {1800, 10, 600, 300}, {1920, 10, 600, 300}},
      {"nowhere: the primary", {-5000, -5000, 400, 300}, {0, 0, 400, 300}},
      {"no size", {10, 10, 0, -7}, {10, 10, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRect r = fit_to_screens(c.in, screens);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
  }
  const ScreenRect alone = fit_to_screens({5, 6, 32767, 32767}, {});
  EXPECT_EQ(alone.width, 32767);
}

}  // namespace
}  // namespace qvex
