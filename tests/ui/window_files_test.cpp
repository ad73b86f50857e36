// The window's file additions: a file given to it, and the state files it tells the recent list.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace qvex {
namespace {

using testing::WindowTest;

TEST_F(WindowTest, OpenFileRestoresAStateFileAndLoadsADataFile) {
  open_decay();
  std::vector<std::string> told;
  window->set_state_file_listener([&](const std::string& p) { told.push_back(p); });
  // The example is copied under its own name and then renamed, so the name checked below can come
  // from nothing but the path given to open_file.
  copy_example("decay", "qvex.ini");
  std::rename("qvex.ini", "plugin.qvex");
  window->open_file("plugin.qvex");
  EXPECT_EQ(session->workspace().settings.state_file_name, "plugin.qvex");
  EXPECT_EQ(session->workspace().settings.fitfn_kind, FITFN_PLUGIN);
  write("few.dat", "1 1\n2 4\n3 9\n");
  window->open_file("few.dat");
  ASSERT_TRUE(session->workspace().data);
  EXPECT_EQ(session->workspace().data->npoints, 3);
  EXPECT_EQ(told, std::vector<std::string>{"plugin.qvex"});  // data files are no state files
  window->open_file("missing.dat");
  // The failed open is judged by the last thing said, and the count of told files stays at 1, as a
  // name that can't be opened must not reach the listener.
  EXPECT_EQ(said().back(), "message: Cannot open file missing.dat");
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(WindowTest, RestoreAndSaveFromTheMenuTellTheStateFile) {
  open_decay();
  std::vector<std::string> told;
  window->set_state_file_listener([&](const std::string& p) { told.push_back(p); });
  std::vector<ui::MainWindow::FileRequest> asked;
  // Both menu commands get the same answer, and their order matters: the save creates kept.qvex,
  // which the restore then reads.
  window->set_file_chooser([&](const ui::MainWindow::FileRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return std::string("kept.qvex");
  });
  window->action(kCmdSaveStateAs)->trigger();
  window->action(kCmdRestoreState)->trigger();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(told, (std::vector<std::string>{"kept.qvex", "kept.qvex"}));
  window->set_file_chooser([](const ui::MainWindow::FileRequest&) { return std::nullopt; });
  window->action(kCmdRestoreState)->trigger();  // cancelled: nothing to tell
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace qvex
