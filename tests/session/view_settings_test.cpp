// View settings: how the file reads, what classic turns off, and how a set key is written back.
#include "session/view_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "session/session.h"
#include "session_fixture.h"

namespace qvex {
namespace {

// A relative XDG_CONFIG_HOME does not count: "rel" falls through to the .config folder under the
// home directory. With neither variable set the path is empty, and load("") below answers that
// with the defaults.
TEST(ViewSettingsPath, XdgConfigHomeThenHome) {
  EXPECT_EQ(user_config_path("/x/cfg", "/home/u", kViewSettingsFile), "/x/cfg/quorvex/view.ini");
  EXPECT_EQ(user_config_path("rel", "/home/u", kViewSettingsFile),
            "/home/u/.config/quorvex/view.ini");
  EXPECT_EQ(user_config_path(nullptr, nullptr, kViewSettingsFile), "");
}

// Keys outside a group and keys under [General] share one bare name, while other groups prefix
// theirs, as in view/classic. Flags match in either letter case, with blanks, quotes and a CR
// around them dropped. Classic changes what an unset key shows: "classic=true" alone turns axes
// off even though its default is on.
TEST(ViewSettingsRead, FlagsCommentsGroupsAndBrokenValues) {
  struct Case {
    const char* text;
    bool classic;
    bool axes;  // shows("axes") with the default on
  } cases[] = {
      {"", false, true},
      {"classic=true\n", true, false},
      {"  classic  =  TRUE  \r\n", true, false},
      {"classic=1\naxes=false\n", true, false},
      {"classic=off\naxes=no\n", false, false},
      {"axes=0\n", false, false},
      {"classic=\"true\"\n", true, false},
      {"[General]\nclassic=true\n", true, false},
      {"; classic=true\n# classic=true\n", false, true},
      {"classic=maybe\naxes=2\n", false, true},        // not flags: the defaults
      {"classic=true\nclassic=false\n", false, true},  // the last one counts
      {"[view]\nclassic=true\n", false, true},         // that is view/classic
      {"=true\nclassic\n[\n", false, true},
      {"\x01\x02garbage\xff\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ViewSettings v = ViewSettings::parse(c.text);
    EXPECT_EQ(v.classic(), c.classic);
    EXPECT_EQ(v.shows("axes"), c.axes);
  }
  const ViewSettings grouped = ViewSettings::parse("[view]\nband = yes\n[General]\ngrid=on\n");
  EXPECT_TRUE(grouped.flag("view/band", false));
  EXPECT_TRUE(grouped.flag("grid", false));
  // The band key stands under [view], so the bare name finds nothing and the default passed in
  // decides.
  EXPECT_FALSE(grouped.shows("band", false));
  EXPECT_EQ(grouped.value("view/band"), "yes");
  EXPECT_EQ(grouped.value("band"), std::nullopt);
}

class ViewSettingsFile : public testing::ScratchDir {
 protected:
  std::string path() { return (dir_ / "cfg/quorvex/view.ini").string(); }
};

// Each refused file but the empty path follows or contains a valid classic=true where it can, so a
// false answer shows the whole content was dropped, not just a bad line.
TEST_F(ViewSettingsFile, MissingEmptyHugeBinaryOrNotAFileGiveTheDefaults) {
  EXPECT_FALSE(ViewSettings::load("").classic());
  EXPECT_FALSE(ViewSettings::load(path()).classic());
  std::filesystem::create_directories(dir_ / "cfg/quorvex");
  const auto write = [&](const std::string& text) {
    std::ofstream(path(), std::ios::binary) << text;
  };
  write("classic=true\n");
  EXPECT_TRUE(ViewSettings::load(path()).classic());
  // The explicit length of 15 keeps the NUL in the string: 12 characters, a line end, the NUL, a
  // line end. Without it the text would stop after the first line and load as valid.
  write(std::string("classic=true\n\0\n", 15));
  EXPECT_FALSE(ViewSettings::load(path()).classic());
  // This is 13 bytes over kMaxBytes, and the valid first line does not count either.
  write("classic=true\n" + std::string(ViewSettings::kMaxBytes, '#'));
  EXPECT_FALSE(ViewSettings::load(path()).classic());
  std::filesystem::remove(path());
  std::filesystem::create_directory(path());
  EXPECT_FALSE(ViewSettings::load(path()).classic());
  std::filesystem::remove(path());
  // ASSERT, because without the pipe the path would be absent and the check below would pass for
  // the wrong reason.
  ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
  EXPECT_FALSE(ViewSettings::load(path()).classic());  // and does not wait for a writer
}

// A known key is replaced on its own line, so the axes line keeps its place under the comment. A
// new ungrouped key goes just before the first group heading, width joins the end of [plot], and
// the unknown group table is added at the end.
TEST_F(ViewSettingsFile, SetKeepsOtherLinesAndPutsNewKeysInTheirGroup) {
  ViewSettings v = ViewSettings::parse("# mine\naxes=on\n\n[plot]\ncolour=red\n");
  v.set_flag("classic", true);
  v.set_flag("axes", false);
  v.set("plot/width", "3");
  v.set("table/rows", "7");
  EXPECT_EQ(v.text(),
            "# mine\naxes=false\n\nclassic=true\n[plot]\ncolour=red\nwidth=3\n[table]\nrows=7\n");
  // With a heading on the very first line the new key must go above it, or it would read back as
  // plot/classic.
  ViewSettings headed = ViewSettings::parse("[plot]\ncolour=red\n");
  headed.set_flag("classic", true);
  EXPECT_EQ(headed.text(), "classic=true\n[plot]\ncolour=red\n");

  ASSERT_TRUE(v.save(path()).ok());  // makes the folder
  const ViewSettings back = ViewSettings::load(path());
  EXPECT_EQ(back.text(), v.text());
  EXPECT_TRUE(back.classic());
  EXPECT_EQ(back.value("table/rows"), "7");
}

TEST_F(ViewSettingsFile, AFileThatCannotBeWrittenIsReported) {
  // A plain file stands where a folder is needed, so the save fails whatever the user's rights
  // are.
  const std::string blocked = (dir_ / "plain").string();
  std::ofstream(blocked) << "x";
  const Status s = ViewSettings().save(blocked + "/quorvex/view.ini");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.message, "unable to write to " + blocked + "/quorvex/view.ini");
}

// The View menu's way: the session's view follows the choice at once, and the
// user's file keeps it (or the failure is told).
TEST_F(ViewSettingsFile, ASessionsViewFlagIsKeptInTheUsersFile) {
  // The value is copied because setenv may invalidate the pointer from getenv. The pointer itself
  // is only tested for null later, which tells an unset variable from an empty one when restoring.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  Session session(nullptr, ".");
  session.set_view(ViewSettings::parse("# mine\naxes=true\n"));
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  EXPECT_TRUE(session.set_view_flag(kViewAxes, false).ok());
  EXPECT_FALSE(session.view().shows(kViewAxes));
  EXPECT_EQ(read("cfg/quorvex/view.ini"), "# mine\naxes=false\n");

  std::ofstream(dir_ / "plain") << "x";
  ::setenv("XDG_CONFIG_HOME", (dir_ / "plain").c_str(), 1);
  const Status s = session.set_view_flag(kViewGrid, true);
  EXPECT_EQ(s.message, "unable to write to " + (dir_ / "plain/quorvex/view.ini").string());
  // The default passed is false, so only the flag set in memory can make this true: a failed save
  // does not undo the choice.
  EXPECT_TRUE(session.view().shows(kViewGrid, false));
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qvex
