/*
 * Reads and writes the window placement through a text file of key and number lines, both directly
 * and as part of the whole saved state. The tests use relative paths such as qvex.cfg, so they
 * rely on the fixture for a directory of their own. Reading fills a WindowPlacement, and writing
 * touches the file only once placement_unchanged is false.
 */
#include "persist/window_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "persist/state_file.h"
#include "persist_fixture.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

using testing::exists;
using testing::put;
using testing::slurp;

class WindowSettings : public testing::InScratchDir {};

TEST_F(WindowSettings, WithoutAFileTheMainWindowIs400By300At0) {
  WindowPlacement p;
  // Stale values that the read must replace: with no file the defaults are stored and the call
  // still succeeds.
  p.win_x = 9;
  p.win_width = 9;
  p.param_win_y = 9;
  ASSERT_TRUE(read_window_settings(p, kWindowSettingsFile, "").ok());
  EXPECT_EQ(p.win_x, 0);
  EXPECT_EQ(p.win_y, 0);
  EXPECT_EQ(p.win_width, 400);
  EXPECT_EQ(p.win_height, 300);
  EXPECT_EQ(p.param_win_x, 0);
  EXPECT_EQ(p.param_win_y, 0);
}

TEST_F(WindowSettings, ReadsEveryKeyAsA16BitNumber) {
  // Numbers wrap to 16 bits: 40000 - 65536 = -25536 and 70000 - 65536 = 4464. The remark after -3
  // is ignored.
  put("qvex.cfg",
      "win x pos  12\nwin y pos  -3 // left\nwin width  640\nwin height  40000\n"
      "param win x pos  70000\nparam win y pos  junk\n");
  WindowPlacement p;
  p.param_win_y = 5;
  ASSERT_TRUE(read_window_settings(p, kWindowSettingsFile, "").ok());
  EXPECT_EQ(p.win_x, 12);
  EXPECT_EQ(p.win_y, -3);
  EXPECT_EQ(p.win_width, 640);
  EXPECT_EQ(p.win_height, -25536);
  EXPECT_EQ(p.param_win_x, 4464);
  EXPECT_EQ(p.param_win_y, 5);  // nothing converts: unchanged
}

TEST_F(WindowSettings, ReadStateReadsItFromTheProgramDirectoryToo) {
  std::filesystem::create_directory("bin");
  // The file exists only under bin, so the 800 can come only from the directory passed as last
  // argument.
  put("bin/qvex.cfg", "win width  800\n");
  Workspace ws;
  ASSERT_TRUE(
      read_state(state_parts(ws), kWindowSettingsFile, "qvex.ini", (dir() / "bin").string()).ok());
  EXPECT_EQ(ws.settings.placement.win_width, 800);
  EXPECT_EQ(ws.settings.placement.win_height, 300);
}

TEST_F(WindowSettings, AnUnchangedPlacementWritesNothing) {
  Workspace ws;
  ASSERT_TRUE(write_state(state_parts(ws), kWindowSettingsFile, "qvex.ini", "").ok());
  EXPECT_FALSE(exists("qvex.cfg"));
  put("qvex.cfg", "win x pos  3 // mine\n");
  // Equal text would also result from writing the same bytes again; the time stamp shows that no
  // write took place.
  auto before = std::filesystem::last_write_time("qvex.cfg");
  ASSERT_TRUE(write_state(state_parts(ws), kWindowSettingsFile, "qvex.ini", "").ok());
  EXPECT_EQ(slurp("qvex.cfg"), "win x pos  3 // mine\n");
  EXPECT_EQ(std::filesystem::last_write_time("qvex.cfg"), before);
}

TEST_F(WindowSettings, AChangedPlacementRewritesTheKeysAndKeepsOtherLines) {
  // Keys already present are replaced on their own line, losing the old remark, and the four
  // missing ones are appended.
  put("qvex.cfg", "# window\nwin width  1 // old\nparam win y pos  2\nother  7\n");
  Workspace ws;
  ws.settings.placement.win_x = 10;
  ws.settings.placement.win_y = -20;
  ws.settings.placement.win_width = 500;
  ws.settings.placement.win_height = 350;
  ws.settings.placement.param_win_x = 30;
  ws.settings.placement.param_win_y = 40;
  ws.settings.placement.placement_unchanged = false;
  ASSERT_TRUE(write_state(state_parts(ws), kWindowSettingsFile, "qvex.ini", "").ok());
  EXPECT_EQ(slurp("qvex.cfg"),
            "# window\n"
            "win width  500\n"
            "param win y pos  40\n"
            "other  7\n"
            "win x pos  10\n"
            "win y pos  -20\n"
            "win height  350\n"
            "param win x pos  30\n");
  // Later writes rewrite it too.
  EXPECT_FALSE(ws.settings.placement.placement_unchanged);
  // The flag is still false after the first write, so this change is saved without setting it
  // again.
  ws.settings.placement.win_x = 11;
  ASSERT_TRUE(write_state(state_parts(ws), kWindowSettingsFile, "qvex.ini", "").ok());
  EXPECT_NE(slurp("qvex.cfg").find("win x pos  11\n"), std::string::npos);
}

TEST_F(WindowSettings, AFreshFileHoldsTheSixKeysInOrder) {
  WindowPlacement p;
  p.placement_unchanged = false;
  ASSERT_TRUE(write_window_settings(p, kWindowSettingsFile, "").ok());
  EXPECT_EQ(slurp("qvex.cfg"),
            "win x pos  0\nwin y pos  0\nwin width  400\nwin height  300\n"
            "param win x pos  0\nparam win y pos  0\n");
}

TEST_F(WindowSettings, FailureMessage) {
  // A regular file stands where the path needs a directory, so the write must fail.
  put("afile", "");
  WindowPlacement p;
  p.placement_unchanged = false;
  Status s = write_window_settings(p, "afile/qvex.cfg", "");
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(s.message, "unable to write to afile/qvex.cfg");
}

}  // namespace
}  // namespace qvex
