// The view settings in the window: read when the window is made, and the same file Qt's QSettings reads.
#include <gtest/gtest.h>

#include <QSettings>

#include "session/view_settings.h"
#include "ui_fixture.h"

namespace qvex {
namespace {

using testing::WindowTest;

TEST_F(WindowTest, TheWindowReadsTheUsersViewSettingsWhenItIsMade) {
  reopen_with_view("classic=true\n");
  EXPECT_TRUE(session->view().classic());
  reopen_with_view("classic=no\n");
  EXPECT_FALSE(session->view().classic());
  EXPECT_TRUE(session->view().shows("anything"));
  reopen_with_view(std::string("\0\1\2", 3));  // broken: the defaults, nothing said
  EXPECT_FALSE(session->view().classic());
  EXPECT_TRUE(said().empty());
}

TEST_F(WindowTest, ViewSettingsFilesAreQSettingsIniFiles) {
  const std::string ours = (dir_ / "ours.ini").string();
  ViewSettings mine = ViewSettings::parse("; kept\n");
  mine.set_flag(kViewClassic, true);
  mine.set("plot/width", "3");
  ASSERT_TRUE(mine.save(ours).ok());
  QSettings read(QString::fromStdString(ours), QSettings::IniFormat);
  EXPECT_TRUE(read.value("classic").toBool());
  EXPECT_EQ(read.value("plot/width").toInt(), 3);

  const std::string theirs = (dir_ / "theirs.ini").string();
  {
    QSettings written(QString::fromStdString(theirs), QSettings::IniFormat);
    written.setValue("classic", true);
    written.setValue("axes", false);
    written.setValue("view/band", true);
  }
  const ViewSettings back = ViewSettings::load(theirs);
  EXPECT_TRUE(back.classic());
  EXPECT_FALSE(back.flag("axes", true));
  EXPECT_TRUE(back.flag("view/band", false));
}

}  // namespace
}  // namespace qvex
