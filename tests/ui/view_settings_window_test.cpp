// The view settings in the window: read when the window is made, and the same file Qt's QSettings
// reads.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "params/dialog_rules.h"
#include "session/statistics_lines.h"
#include "session/view_settings.h"
#include "ui/dialogs/configuration_dialog.h"
#include "ui/dialogs/fitting_status_dialog.h"
#include "ui/plot_view.h"
#include "ui_fixture.h"
#include "ui_test_support.h"

namespace qvex {
namespace {

using testing::WindowTest;

// Each reopening rewrites the settings file and builds a new window over the same session, whose
// view settings then follow the file. A name that the file does not mention counts as shown.
TEST_F(WindowTest, TheWindowReadsTheUsersViewSettingsWhenItIsMade) {
  reopen_with_view("classic=true\n");
  EXPECT_TRUE(session->view().classic());
  reopen_with_view("classic=no\n");
  EXPECT_FALSE(session->view().classic());
  EXPECT_TRUE(session->view().shows("anything"));
  // The explicit length is needed because the text starts with a zero byte, where a plain C string
  // would end at once.
  reopen_with_view(std::string("\0\1\2", 3));  // broken: the defaults, nothing said
  EXPECT_FALSE(session->view().classic());
  EXPECT_TRUE(said().empty());
}

// Checks both directions: a file saved here is read by QSettings, and one written by QSettings is
// loaded here. Keys with a slash cover the INI groups.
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
    // QSettings writes its file at the latest when destroyed, so this scope must close before the
    // file is loaded.
    QSettings written(QString::fromStdString(theirs), QSettings::IniFormat);
    written.setValue("classic", true);
    written.setValue("axes", false);
    written.setValue("view/band", true);
  }
  const ViewSettings back = ViewSettings::load(theirs);
  EXPECT_TRUE(back.classic());
  // The second argument is the value for a missing key. It is the opposite of the expected one
  // here, so a key that was not found fails the check.
  EXPECT_FALSE(back.flag("axes", true));
  EXPECT_TRUE(back.flag("view/band", false));
}

// Pixels of the plot's last frame that are not white.
int inked_pixels(const QImage& frame) {
  int n = 0;
  // The mask drops the alpha byte, so only the colour decides whether a pixel counts.
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) n += (frame.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST_F(WindowTest, TheEmptyPlotSaysWhatToDoFirstUnlessClassic) {
  // Returns a copy of the frame, since the lambda's return type is deduced by value. The picture
  // therefore outlives the window that reopen_with_view replaces.
  const auto painted = [&] {
    // The same size each time, as the pictures are compared pixel by pixel at the end.
    window->resize(700, 500);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->plot_view()->redraw();
    // Paints at once instead of waiting for the event loop, so the frame is current when it is
    // copied.
    window->plot_view()->viewport()->repaint();
    return window->plot_view()->frame();
  };
  reopen_with_view("");
  const QImage hint = painted();
  EXPECT_GT(inked_pixels(hint), 500);
  hint.save(QString::fromStdString((dir_ / "first_steps.png").string()));
  reopen_with_view("classic=true\n");
  EXPECT_EQ(inked_pixels(painted()), 0);  // the empty plot is white

  // the data drawn instead: the same picture as the classic view's when the
  // other additions are off
  reopen_with_view("axes=false\n");
  open_decay();
  const QImage with_data = painted();
  reopen_with_view("classic=true\n");
  // open_decay has already copied the example into the test's folder, so opening the workspace
  // again is enough.
  ASSERT_TRUE(session->open_workspace("interp.ini"));
  EXPECT_EQ(painted(), with_data);
}

// What the Fitting Status window names as its objective (null: no such line).
std::optional<std::string> status_objective(ui::MainWindow& window) {
  // Three results are kept apart: no value if another dialog or none came up, an empty string if
  // the status window has no objective line, and otherwise its text.
  std::optional<std::string> shown;
  // Must be queued before the command, which does not return until the dialog closes. That also
  // keeps the captured local alive while the callback runs.
  testing_support::when_modal([&](QWidget* w) {
    auto* dialog = qobject_cast<FittingStatusDialog*>(w);
    if (dialog == nullptr) return;
    if (dialog->objective())
      shown = dialog->objective()->text().toStdString();
    else
      shown = "";
    dialog->reject();
  });
  window.run_command(kCmdStatus);
  return shown;
}

TEST_F(WindowTest, TheLogScaleIsNamedWhereItChangesTheObjective) {
  // The reference stays valid across the reopenings, because they replace the window and not the
  // session.
  FitOptions& options = session->workspace().settings.options;
  options.residual_type = OBJ_SUM_SQUARE_DIFF;
  options.y_axis_log = 1;
  reopen_with_view("");
  EXPECT_EQ(status_objective(*window), "Sum Square Diff on log10 y");
  // The objective is worked out when the status window opens, so a changed option shows without a
  // new main window.
  options.y_axis_log = 0;
  EXPECT_EQ(status_objective(*window), "Sum Square Diff");
  reopen_with_view("classic=true\n");
  EXPECT_EQ(status_objective(*window), "");  // no objective line

  // The third argument asks for the notes; left out, as in the last check, the dialog has no note
  // label at all.
  ConfigurationDialog with_notes(config_form(options), nullptr, true);
  ASSERT_NE(with_notes.log_note(), nullptr);
  EXPECT_EQ(with_notes.log_note()->text().toStdString(), kLogObjectiveNote);
  EXPECT_EQ(ConfigurationDialog(config_form(options), nullptr).log_note(), nullptr);
}

// The Fit page's controls, by their labels, as the Configuration command opens
// it; OK stores the form.
std::vector<std::string> fit_page_labels(ui::MainWindow& window) {
  std::vector<std::string> labels;
  testing_support::when_modal([&](QWidget* w) {
    auto* dialog = qobject_cast<ConfigurationDialog*>(w);
    if (dialog == nullptr) return;
    // The form layout is expected as the first item of the page's layout. If it is something else
    // the cast gives null, the loop is skipped and the list lacks the labels.
    auto* fit =
        qobject_cast<QFormLayout*>(dialog->tabs()->widget(0)->layout()->itemAt(0)->layout());
    for (int row = 0; fit != nullptr && row < fit->rowCount(); ++row)
      if (auto* label = qobject_cast<QLabel*>(fit->itemAt(row, QFormLayout::LabelRole)->widget()))
        labels.push_back(label->text().toStdString());
    // An extra entry for the control itself, so that a method box without a label would still show
    // up in the list.
    if (dialog->method() != nullptr) labels.push_back("(method control)");
    // Accepting, not cancelling, lets the caller check that OK leaves an option alone when its
    // control is absent.
    dialog->accept();
  });
  window.run_command(kCmdConfig);
  return labels;
}

// The texts of a menu's items as the window shows them ("-": a separator).
std::vector<std::string> item_texts(QMenu* menu) {
  // The & marks stay in the texts, so the comparisons also cover the keyboard mnemonics.
  std::vector<std::string> texts;
  for (QAction* a : menu->actions())
    texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return texts;
}

TEST_F(WindowTest, TheClassicWindowHasNeitherTheMethodChoiceNorTheStatistics) {
  FitOptions& options = session->workspace().settings.options;
  options.fit_method = FIT_METHOD_LM;
  // Asks for the statistics as well, to show that classic wins over a single setting.
  reopen_with_view("classic=true\nstatistics=true\n");
  EXPECT_EQ(fit_page_labels(*window), (std::vector<std::string>{"Status Update", "Graph Update",
                                                                "Max no Iterations", "Tolerance"}));
  EXPECT_EQ(options.fit_method, FIT_METHOD_LM);  // the fit still uses the state's method
  EXPECT_EQ(window->action(kCmdStatistics), nullptr);
  EXPECT_EQ(
      item_texts(window->menu(kMenuFit)),
      (std::vector<std::string>{"Show &Current", "-", "&Fit", "&Abort Fit", "&Undo Fit", "&Status",
                                "A&uto Scale Y Axis", "-", "&Exclude Region", "&Include Region",
                                "Remove &Last Region", "&Remove All Regions", "S&how Regions"}));
  std::vector<std::string> bar;
  for (QAction* a : window->menuBar()->actions()) bar.push_back(a->text().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "F&it", "F&unction", "&Object", "&Param",
                                           "&Scale", "&Help"}));

  reopen_with_view("");
  const std::vector<std::string> labels = fit_page_labels(*window);
  // Four number fields, then "Method" at index 4 and the entry for its control at 5. The assertion
  // also guards the index below.
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[4], "Method");
  ASSERT_NE(window->action(kCmdStatistics), nullptr);
  const std::vector<std::string> fit_items = item_texts(window->menu(kMenuFit));
  const auto status = std::find(fit_items.begin(), fit_items.end(), "&Status");
  // Stops the test before the iterator is followed if the item is missing; the next line reads the
  // item right after it.
  ASSERT_NE(status, fit_items.end());
  EXPECT_EQ(*(status + 1), "Statis&tics...");
}

}  // namespace
}  // namespace qvex
