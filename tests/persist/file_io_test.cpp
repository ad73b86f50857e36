/*
 * Checks how files are found, read and replaced, with each test working in a scratch directory.
 * Reading looks in the current directory and then in the program directory, and takes regular
 * files only. Replacing hands a stream to a writer function and lets its output take the place of
 * the old file only when the writer reports success, so several tests count the directory entries
 * to see that no temporary file is left behind.
 */
#include "persist/file_io.h"
#include "workspace/program_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "persist_fixture.h"

namespace qvex {
namespace {

using testing::put;
using testing::slurp;

class FileIo : public testing::InScratchDir {};

std::string read_all(FILE* f) {
  std::string out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(ch));
  return out;
}

TEST_F(FileIo, ExecutableDirectoryIsWhereThisProgramLives) {
  std::string dir = program_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  // Looks for the test binary by name, so renaming the build target means changing this line too.
  EXPECT_TRUE(std::filesystem::exists(dir + "/qvex_persist_tests"));
}

TEST_F(FileIo, OpensHereThenInTheProgramDirectory) {
  std::filesystem::create_directory("prog");
  put("prog/a.ini", "from program dir");
  const std::string prog = (dir() / "prog").string();
  UniqueFile f = open_for_reading("a.ini", prog);
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(f.get()), "from program dir");
  put("a.ini", "from here");
  f = open_for_reading("a.ini", prog + "/");
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(f.get()), "from here");
  EXPECT_FALSE(open_for_reading("missing.ini", prog));
  std::filesystem::remove("a.ini");
  EXPECT_FALSE(open_for_reading("a.ini", ""));  // no program directory: only here
  // The name still exists under prog, but an absolute path is not searched for a second time.
  EXPECT_FALSE(open_for_reading((dir() / "a.ini").string(), prog));  // absolute: as given only
}

TEST_F(FileIo, ADirectoryIsNotAFileToRead) {
  // A directory with the wanted name in the first place must not end the search; the file in prog
  // is still found.
  std::filesystem::create_directory("state.ini");
  std::filesystem::create_directory("prog");
  put("prog/state.ini", "x");
  UniqueFile f = open_for_reading("state.ini", (dir() / "prog").string());
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(f.get()), "x");
}

TEST_F(FileIo, ReplaceWritesOnlyWhatTheWriterGaveOnSuccess) {
  put("f.txt", "old");
  EXPECT_FALSE(replace_file("f.txt", [](FILE* f) {
    std::fputs("half", f);
    // The bytes already written must not reach f.txt, whose old text has to survive a writer that
    // fails halfway.
    return false;
  }));
  EXPECT_EQ(slurp("f.txt"), "old");
  EXPECT_TRUE(replace_file("f.txt", [](FILE* f) { return std::fputs("new", f) >= 0; }));
  EXPECT_EQ(slurp("f.txt"), "new");
  // f.txt is the one entry expected; a leftover from the failed or the successful call would make
  // it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileIo, ADeviceIsWrittenInPlaceNotReplaced) {
  EXPECT_TRUE(replace_file("/dev/null", [](FILE* f) { return std::fputs("x", f) >= 0; }));
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Putting a new file in its place would have turned the device into a regular file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Nothing that is not a regular file is read, and nothing waits for a writer
// or a reader: a pipe is refused both ways at once.
TEST_F(FileIo, PipesAndDirectoriesAreNeitherReadNorWritten) {
  alarm(30);  // an open that waits would hang the test: end it instead
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("dir");
  EXPECT_FALSE(open_for_reading("pipe", ""));
  EXPECT_EQ(open_text_file("pipe"), nullptr);
  std::string message;
  std::optional<TextList> lines = read_keyed_file("pipe", "", message);
  ASSERT_TRUE(lines) << "as a missing file";
  EXPECT_TRUE(lines->empty());
  int calls = 0;
  const auto writer = [&](FILE* f) {
    ++calls;
    return std::fputs("x", f) >= 0;
  };
  EXPECT_FALSE(replace_file("pipe", writer));
  EXPECT_FALSE(replace_file("dir", writer));
  // A link is judged by what it leads to, so this one is refused like the pipe itself, and the
  // link stays a link.
  std::filesystem::create_symlink("pipe", "to_pipe");
  EXPECT_FALSE(replace_file("to_pipe", writer));
  // The kind of target is checked before the writer is called, not after its output is ready.
  EXPECT_EQ(calls, 0);
  struct stat st;
  // lstat does not open the pipe, so it cannot wait for the other end.
  ASSERT_EQ(lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink("to_pipe"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            3)
      << "no temporary file left";
  alarm(0);
}

TEST_F(FileIo, EmptyFileGivesAnEmptyList) {
  put("empty.ini", "");
  std::string message;
  std::optional<TextList> lines = read_keyed_file("empty.ini", "", message);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->empty());
  put("one.ini", "a\n");
  lines = read_keyed_file("one.ini", "", message);
  ASSERT_TRUE(lines);
  // The count is of list items, not of lines in the file: a single line already gives 3.
  EXPECT_EQ(lines->count(), 3);
}

}  // namespace
}  // namespace qvex
