// Recent state files: where they are kept, their order, limits and how a bad file reads.
#include "session/recent_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "session_fixture.h"

namespace qvex {
namespace {

// A relative XDG_CONFIG_HOME counts as unset and falls back to HOME. When neither is absolute the
// path is empty, which RecentFiles takes as having nowhere to keep a list.
TEST(RecentFilesPath, XdgConfigHomeThenHomeNeverRelative) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/quorvex/recent-state-files"},
      {nullptr, "/home/u", "/home/u/.config/quorvex/recent-state-files"},
      {"", "/home/u", "/home/u/.config/quorvex/recent-state-files"},
      {"relative/cfg", "/home/u", "/home/u/.config/quorvex/recent-state-files"},
      {nullptr, nullptr, ""},
      {"rel", "also-rel", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(recent_files_path(c.xdg, c.home), c.path);
  }
}

class RecentFilesTest : public testing::ScratchDir {
 protected:
  // The scratch folder starts without cfg/quorvex, so a save has to create both levels.
  std::string list_path() { return (dir_ / "cfg/quorvex/recent-state-files").string(); }
};

TEST_F(RecentFilesTest, NewestFirstWithoutRepeatsAndAbsolute) {
  RecentFiles recent(list_path());
  recent.add("a.qvex");
  recent.add("/abs/b.ini");
  recent.add("./a.qvex");  // the same file again moves to the front
  // Relative names resolve against the current directory, which is the scratch folder, and "./" is
  // dropped. Both spellings of a.qvex therefore become one entry.
  const std::string a = (dir_ / "a.qvex").string();
  EXPECT_EQ(recent.files(), (std::vector<std::string>{a, "/abs/b.ini"}));
  recent.remove("/abs/b.ini");
  EXPECT_EQ(recent.files(), std::vector<std::string>{a});
}

TEST_F(RecentFilesTest, KeepsAtMostEight) {
  RecentFiles recent(list_path());
  // Each add goes to the front, so after ten of them files 1 and 2 have fallen off the end and 3
  // is the oldest left.
  for (int i = 1; i <= 10; ++i) recent.add("/w/" + std::to_string(i) + ".qvex");
  ASSERT_EQ(recent.files().size(), kRecentFilesMax);
  EXPECT_EQ(recent.files().front(), "/w/10.qvex");
  EXPECT_EQ(recent.files().back(), "/w/3.qvex");
}

TEST_F(RecentFilesTest, SavedListReadsBackAndTheFolderIsMade) {
  RecentFiles recent(list_path());
  recent.add("/w/one.qvex");
  recent.add("/w/two.ini");
  ASSERT_TRUE(recent.save().ok());
  EXPECT_EQ(read("cfg/quorvex/recent-state-files"), "/w/two.ini\n/w/one.qvex\n");
  // A second object starts without the entries, so what it holds after load came from the disk.
  RecentFiles again(list_path());
  ASSERT_TRUE(again.load().ok());
  EXPECT_EQ(again.files(), recent.files());
}

TEST_F(RecentFilesTest, MissingFileIsAnEmptyListAndBadLinesAreDropped) {
  RecentFiles recent(list_path());
  ASSERT_TRUE(recent.load().ok());
  EXPECT_TRUE(recent.files().empty());
  std::filesystem::create_directories(dir_ / "cfg/quorvex");
  // The relative line, the empty line and the repeat are dropped. That leaves a.qvex and twelve f
  // files, 13 in all, of which the first eight in file order stay.
  std::string text = "relative.ini\n\n/w/a.qvex\n/w/a.qvex\n";
  for (int i = 0; i < 12; ++i) text += "/w/f" + std::to_string(i) + "\n";
  write("cfg/quorvex/recent-state-files", text);
  ASSERT_TRUE(recent.load().ok());
  ASSERT_EQ(recent.files().size(), kRecentFilesMax);
  EXPECT_EQ(recent.files()[0], "/w/a.qvex");
  EXPECT_EQ(recent.files()[1], "/w/f0");
}

TEST_F(RecentFilesTest, UnwritableFolderFailsAndKeepsTheOldList) {
  // Root is not held back by the permission bits, so the save would succeed and the test would
  // prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  RecentFiles recent(list_path());
  recent.add("/w/old.qvex");
  ASSERT_TRUE(recent.save().ok());
  ::chmod((dir_ / "cfg/quorvex").c_str(), 0500);
  recent.add("/w/new.qvex");
  EXPECT_EQ(recent.save().message, "unable to write to " + list_path());
  ::chmod((dir_ / "cfg/quorvex").c_str(), 0700);
  // The folder permissions are restored before this, which also lets TearDown delete the folder.
  EXPECT_EQ(read("cfg/quorvex/recent-state-files"), "/w/old.qvex\n");
}

TEST_F(RecentFilesTest, FolderThatIsAFileFailsWithTheMessage) {
  // A plain file named cfg makes it impossible to create the folder cfg/quorvex.
  write("cfg", "not a folder");
  RecentFiles recent(list_path());
  recent.add("/w/a.qvex");
  EXPECT_EQ(recent.save().message, "unable to write to " + list_path());
  EXPECT_EQ(read("cfg"), "not a folder");
}

// A pipe where the list or its temporary file would go never makes the window wait.
TEST_F(RecentFilesTest, APipeInThePlaceOfTheListIsNotWaitedOn) {
  alarm(30);  // a write that waits would hang the test: end it instead
  std::filesystem::create_directories(dir_ / "cfg/quorvex");
  // Opening a pipe for writing normally blocks until a reader opens it, and nobody reads this one.
  ASSERT_EQ(::mkfifo((list_path() + ".new").c_str(), 0600), 0);
  RecentFiles recent(list_path());
  recent.add("/w/a.qvex");
  ASSERT_TRUE(recent.save().ok()) << "the old temporary name is not used";
  EXPECT_EQ(read("cfg/quorvex/recent-state-files"), "/w/a.qvex\n");
  // The list just saved has to go first, because mkfifo fails on a name that exists.
  std::filesystem::remove(list_path());
  ASSERT_EQ(::mkfifo(list_path().c_str(), 0600), 0);
  EXPECT_EQ(recent.save().message, "unable to write to " + list_path());
  RecentFiles again(list_path());
  // A pipe in place of the list loads like a missing file: no error and no entries.
  EXPECT_TRUE(again.load().ok());
  EXPECT_TRUE(again.files().empty());
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
}

// An empty path is not an error. Save and load both succeed, and after the load the added entry is
// gone.
TEST_F(RecentFilesTest, NoPathKeepsNothing) {
  RecentFiles recent("");
  recent.add("/w/a.qvex");
  EXPECT_TRUE(recent.save().ok());
  EXPECT_TRUE(recent.load().ok());
  EXPECT_TRUE(recent.files().empty());
}

}  // namespace
}  // namespace qvex
