// The main window's wiring: the menu bar, F3, the rules on opening a menu,
// one command of each menu through to the session, title and placement.
#include "ui/main_window.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "fit/simplex.h"
#include "ui/dialogs/parameter_list_dialog.h"
#include "ui/help_viewer.h"
#include "ui/plot_view.h"
#include "ui_fixture.h"
#include "workspace/data_file.h"

namespace qvex {
namespace {

using testing::pump_until;
using testing::WindowTest;

// Separators become "-", so one comparison checks the order, the mnemonics and the grouping of a
// menu.
std::vector<std::string> action_texts(const QList<QAction*>& actions) {
  std::vector<std::string> out;
  for (const QAction* a : actions) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

// Copies the linked list into a vector so that it can be compared whole; an empty list gives an
// empty vector.
std::vector<std::string> texts(const TextList& list) {
  std::vector<std::string> out;
  for (const ListItem* l = list.head(); l; l = l->next) out.push_back(l->text);
  return out;
}

TEST_F(WindowTest, MenuBarHasEveryItemInOrderWithMnemonicsAndSeparators) {
  reopen_with_view("classic=true\n");  // the menu bar without the View menu
  QMenuBar* bar = window->menuBar();
  EXPECT_EQ(action_texts(bar->actions()),
            (std::vector<std::string>{"&File", "F&it", "F&unction", "&Object", "&Param", "&Scale",
                                      "&Help"}));
  EXPECT_EQ(bar->actions().back()->menu(), nullptr);  // Help is a command itself

  using V = std::vector<std::string>;
  EXPECT_EQ(action_texts(window->menu(kMenuFile)->actions()),
            (V{"&New Datafile...", "&Quit", "-", "&File Results as...", "F&ile Parameters as...",
               "&Gen Ardex File...", "&Output List", "-", "&Restore Saved State...",
               "&Save State as...", "-", "&Config...", "-"}));
  V fit{"Show &Current",
        "-",
        "&Fit",
        "&Abort Fit",
        "&Undo Fit",
        "&Status",
        "A&uto Scale Y Axis",
        "-",
        "&Exclude Region",
        "&Include Region",
        "Remove &Last Region",
        "&Remove All Regions",
        "S&how Regions"};
  // Statistics... and Profile... are additions: not in the classic window
  if (!session->view().classic()) fit.insert(fit.begin() + 6, {"Statis&tics...", "&Profile..."});
  EXPECT_EQ(action_texts(window->menu(kMenuFit)->actions()), fit);
  EXPECT_EQ(action_texts(window->menu(kMenuFunction)->actions()),
            (V{"&Interpret...", "&Compiled..."}));
  EXPECT_EQ(action_texts(window->menu(kMenuInterpret)->actions()),
            (V{"&Load Function...", "&Save Function...", "&Gen template", "&Edit...",
               "Las&t Error...", "&Output..."}));
  EXPECT_EQ(action_texts(window->menu(kMenuCompiled)->actions()), (V{"&Load DLL", "&DLL Info"}));
  EXPECT_EQ(action_texts(window->menu(kMenuObject)->actions()),
            (V{"&Sum Square Diff", "S&um Abs Diff", "&ChiSquare..."}));
  EXPECT_EQ(action_texts(window->menu(kMenuParam)->actions()),
            (V{"&Mark", "&Edit", "&Add", "&Delete", "&Clone"}));
  EXPECT_EQ(action_texts(window->menu(kMenuScale)->actions()),
            (V{"&Box Zoom", "&Undo Zoom", "&Enter Limits...", "&Auto Scale"}));

  EXPECT_EQ(window->action(kCmdQuit)->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(window->windowTitle().toStdString(), "Qvex demo v1.1.0");
}

TEST_F(WindowTest, OpeningAMenuAppliesItsRules) {
  QMenu* param = window->menu(kMenuParam);
  emit param->aboutToShow();
  EXPECT_TRUE(window->action(kCmdAddParam)->isEnabled());
  EXPECT_FALSE(window->action(kCmdMark)->isEnabled());
  session->workspace().settings.options.residual_type = OBJ_CHI_FIXED_SD;
  emit window->menu(kMenuObject)->aboutToShow();
  EXPECT_TRUE(window->action(kCmdChiSquare)->isChecked());
  EXPECT_FALSE(window->action(kCmdSumAbsDiff)->isChecked());
  emit window->menu(kMenuFunction)->aboutToShow();
  EXPECT_TRUE(window->action(kMenuCompiled)->isChecked());
  EXPECT_FALSE(window->action(kMenuInterpret)->isChecked());
}

TEST_F(WindowTest, AltLetterOpensAMenuAndALetterPicksTheItem) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(pump_until([] { return QApplication::activePopupWidget() != nullptr; }, 3000));
  EXPECT_EQ(QApplication::activePopupWidget(), window->menu(kMenuObject));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
  ASSERT_TRUE(
      pump_until([&] { return session->workspace().settings.options.residual_type == 0; }, 3000));

  // Help is a command on the menu bar: Alt+H runs it
  int helped = 0;
  window->set_command(kCmdHelp, [&] { ++helped; });
  QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
  ASSERT_TRUE(pump_until([&] { return helped == 1; }, 3000));
}

TEST_F(WindowTest, F3AsksAboutUnsavedSourceAndCloses) {
  copy_example("decay", "decay.dat");
  ASSERT_TRUE(load_data_file(session->workspace(), "decay.dat").ok());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->run_command(kCmdGenTemplate);  // an unsaved source
  ASSERT_TRUE(session->source_unsaved());

  // Holds the scripted reply to the next question. A no must leave the window open and the program
  // running.
  answers = {false};
  QTest::keyClick(window.get(), Qt::Key_F3);
  pump_until([&] { return !said().empty(); }, 2000);
  // The frontend records each question with a "confirm: " prefix, so this also shows that it was
  // asked just once.
  EXPECT_EQ(said(), std::vector<std::string>{"confirm: Interpreter function not saved. Continue?"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(frontend->closing());

  answers = {true};
  QTest::keyClick(window.get(), Qt::Key_F3);
  ASSERT_TRUE(pump_until([&] { return !window->isVisible(); }, 2000));
  EXPECT_TRUE(frontend->closing());
}

// File: Save State as, through the file dialog, to the session.
TEST_F(WindowTest, FileSaveStateAsWritesTheChosenFile) {
  open_decay();
  std::vector<ui::MainWindow::FileRequest> asked;
  window->set_file_chooser([&](const ui::MainWindow::FileRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return std::string("saved.ini");
  });
  window->action(kCmdSaveStateAs)->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].proposal, "");  // save_state_name starts empty
  EXPECT_TRUE(exists("saved.ini"));
  EXPECT_NE(read("saved.ini").find("interp function file name  fitfunc.c"), std::string::npos);

  // Restore proposes the state file's pattern; a cancelled dialog changes nothing
  window->set_file_chooser([&](const ui::MainWindow::FileRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return std::nullopt;
  });
  window->action(kCmdRestoreState)->trigger();
  EXPECT_EQ(asked.back().proposal, "*.ini");
  EXPECT_FALSE(asked.back().save);
  EXPECT_EQ(session->workspace().settings.state_file_name, "interp.ini");
}

TEST_F(WindowTest, FileOutputListGoesToTheInformationWindow) {
  open_decay();
  std::vector<std::string> shown;
  window->set_text_viewer([&](const TextList& lines) { shown = texts(lines); });
  // The list includes the fit column, so the function is evaluated first to fill it.
  window->run_command(kCmdShowCurrent);
  window->action(kCmdOutputList)->trigger();
  // One line is expected for each data point. This check is fatal because the first line is read
  // below.
  ASSERT_EQ(static_cast<int>(shown.size()), session->workspace().data->npoints);
  const DataSet& d = *session->workspace().data;
  // The expected line is built from x, y and the fitted value of the first point, with the
  // formatter called directly rather than with a copied text.
  EXPECT_EQ(shown[0], output_list_line(d.column(0)[0], d.column(1)[0], d.column(d.fit_col())[0]));
}

// Fit, Statistics...: after a fit the Information window shows its statistics;
// before one it says there are none. Enabled when the fit is valid.
TEST_F(WindowTest, FitStatisticsGoToTheInformationWindow) {
  reopen_with_view("");  // a window addition: not in the classic view
  open_decay();
  std::vector<std::string> shown;
  window->set_text_viewer([&](const TextList& lines) { shown = texts(lines); });
  emit window->menu(kMenuFit)->aboutToShow();
  EXPECT_FALSE(window->action(kCmdStatistics)->isEnabled());
  window->run_command(kCmdShowCurrent);
  emit window->menu(kMenuFit)->aboutToShow();
  ASSERT_TRUE(window->action(kCmdStatistics)->isEnabled());
  window->action(kCmdStatistics)->trigger();
  EXPECT_EQ(shown, std::vector<std::string>{"no fit statistics: run a fit first"});

  Workspace& ws = session->workspace();
  ws.settings.options.residual_type = OBJ_SUM_SQUARE_DIFF;
  ws.settings.options.fit_method = FIT_METHOD_LM;
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ASSERT_TRUE(ws.params.marks.toggle(3).ok());
  window->action(kCmdFit)->trigger();
  ASSERT_TRUE(pump_until([&] { return !said().empty(); }));
  session->wait_for_fit();
  QApplication::processEvents();
  window->action(kCmdStatistics)->trigger();
  ASSERT_GE(shown.size(), 9u);
  EXPECT_EQ(shown[0], "Points used: 101   Degrees of freedom: 99");
  EXPECT_EQ(shown[1].rfind("Chi-square: ", 0), 0u);
  EXPECT_EQ(shown[4].rfind("AIC: ", 0), 0u) << shown[4];
  EXPECT_EQ(shown[5].rfind("Errors scaled by the reduced chi-square", 0), 0u) << shown[5];
  EXPECT_EQ(shown[6].rfind("P2 amplitude = ", 0), 0u) << shown[6];  // with its label
  EXPECT_NE(shown[6].find(" +/- "), std::string::npos) << shown[6];
  EXPECT_EQ(shown[8].rfind("Correlation of P2 and P3: ", 0), 0u) << shown[8];

  // Profile... (an addition) shows the profile intervals of the same fit
  if (session->view().classic()) {
    EXPECT_EQ(window->action(kCmdProfile), nullptr);
    return;
  }
  emit window->menu(kMenuFit)->aboutToShow();
  ASSERT_TRUE(window->action(kCmdProfile)->isEnabled());
  window->action(kCmdProfile)->trigger();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].rfind("Profile intervals (95%): ", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("P2 amplitude: 95% profile interval ", 0), 0u) << shown[1];
}

// Fit: Show Current evaluates, redraws and puts the error into the title.
TEST_F(WindowTest, FitShowCurrentPutsTheErrorIntoTheTitle) {
  open_decay();
  window->action(kCmdShowCurrent)->trigger();
  ASSERT_TRUE(session->workspace().fit.fit_valid);
  EXPECT_EQ(window->windowTitle().toStdString(),
            window_title(session->workspace().fit.error_value));
  EXPECT_NE(window->windowTitle().toStdString(), "Qvex demo v1.1.0");
}

// Function: Gen template, Edit through the Edit Function window, Last Error.
TEST_F(WindowTest, FunctionTemplateEditAndLastError) {
  copy_example("decay", "decay.dat");
  ASSERT_TRUE(load_data_file(session->workspace(), "decay.dat").ok());
  window->action(kCmdGenTemplate)->trigger();
  ASSERT_TRUE(session->source_present());
  std::vector<std::string> edited_from;
  // Stands in for the editor window: it notes the lines it was given and returns three new ones,
  // two of them empty.
  window->set_text_editor([&](const TextList& lines) -> std::optional<TextList> {
    edited_from = texts(lines);
    TextList out;
    out.append("");
    out.append("main() { }");
    out.append("");
    return out;
  });
  window->action(kCmdEditSource)->trigger();
  // the editor sees the source without its two framing lines, which are never
  // saved; the edited lines are framed again
  EXPECT_EQ(edited_from.at(0), "#define NPARAM 0");
  // The three returned lines come back as five, with a " " line put before and after them. The
  // empty lines of the edit are kept apart from these.
  EXPECT_EQ(texts(session->workspace().named_lists.exec().lines),
            (std::vector<std::string>{" ", "", "main() { }", "", " "}));
  EXPECT_TRUE(session->source_unsaved());

  session->workspace().named_lists.errors().lines.append("semicolon expected. ");
  // Last Error uses the same editor callback as Edit, so the lines it was given show which list
  // was opened.
  window->action(kCmdLastError)->trigger();
  EXPECT_EQ(edited_from, std::vector<std::string>{"semicolon expected. "});
  // Looking at the errors also clears them: once the editor has closed there is no error text
  // left.
  EXPECT_EQ(session->error_text(), nullptr);
}

// Object: the two plain objectives.
TEST_F(WindowTest, ObjectSumSquareDiffSetsTheResidualType) {
  window->action(kCmdSumSquareDiff)->trigger();
  EXPECT_EQ(session->workspace().settings.options.residual_type, OBJ_SUM_SQUARE_DIFF);
  window->action(kCmdSumAbsDiff)->trigger();
  EXPECT_EQ(session->workspace().settings.options.residual_type, OBJ_SUM_ABS_DIFF);
}

// Param: Mark opens the Parameter List over the window; OK marks the chosen lines.
TEST_F(WindowTest, ParamMarkMarksTheChosenParameters) {
  open_decay();
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<ParameterListDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->list()->selectAll();
    dialog->accept();
  });
  window->action(kCmdMark)->trigger();
  EXPECT_EQ(session->workspace().params.marks.marked_count, 3);
}

// Scale: the plot view carries the menu out; Auto Scale shows the whole data again.
TEST_F(WindowTest, ScaleAutoScaleShowsTheWholeData) {
  open_decay();
  ASSERT_EQ(window->plot_widget(), window->plot_view());
  Workspace& ws = session->workspace();
  const ViewLimits whole = ws.view.extent;
  EXPECT_LT(whole.xmin, whole.xmax);  // the load auto-scaled through the frontend
  EXPECT_EQ(ws.view.zoom_history.count(), 1);
  ws.view.shown.xmin = whole.xmin + (whole.xmax - whole.xmin) / 2;
  window->action(kCmdAutoScale)->trigger();
  EXPECT_EQ(ws.view.shown.xmin, whole.xmin);
  EXPECT_EQ(ws.view.shown.xmax, whole.xmax);
}

// Help: the help chooser over the window; set_command replaces a command.
TEST_F(WindowTest, HelpOpensTheHelpChooser) {
  bool chooser = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<HelpChooser*>(QApplication::activeModalWidget());
    chooser = dialog != nullptr;
    // The chooser has to be closed here, or the trigger() below would never return.
    if (dialog) dialog->reject();
  });
  window->action(kCmdHelp)->trigger();
  EXPECT_TRUE(chooser);
  int ran = 0;
  // The menu action looks up its command when it is triggered, so a replacement set later takes
  // effect.
  window->set_command(kCmdHelp, [&] { ++ran; });
  window->action(kCmdHelp)->trigger();
  EXPECT_EQ(ran, 1);
}

TEST_F(WindowTest, RegionWithoutABoxAsksForOne) {
  open_decay();
  window->action(kCmdExcludeRegion)->trigger();
  ASSERT_EQ(said().size(), 1u);
  EXPECT_EQ(session->workspace().view.region_ring.count(), 0);
}

TEST_F(WindowTest, PlacementFollowsMovesAndSizes) {
  reopen_with_view("classic=true\n");  // the placement as set, with no settings file
  WindowPlacement& p = session->workspace().settings.placement;
  p.win_x = 30;
  p.win_y = 40;
  p.win_width = 420;
  p.win_height = 310;
  window->place_from_settings();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(window->geometry().width(), 420);
  EXPECT_EQ(window->geometry().height(), 310);
  EXPECT_TRUE(p.placement_unchanged);

  window->setGeometry(50, 60, 500, 350);
  pump_until([&] { return !p.placement_unchanged; }, 2000);
  EXPECT_FALSE(p.placement_unchanged);
  EXPECT_EQ(p.win_x, 50);
  EXPECT_EQ(p.win_width, 500);
  EXPECT_EQ(p.win_height, 350);
  const int screen_h = window->screen()->geometry().height();
  EXPECT_EQ(p.win_y, screen_h - 60 - 350);

  window->showMaximized();
  pump_until([&] { return window->isMaximized(); }, 2000);
  EXPECT_EQ(p.win_width, 500);  // not while maximised
}

TEST_F(WindowTest, WithoutASettingsFileTheWindowOpensCentredUnlessClassic) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto opened = [&] {
    window->place_from_settings();
    return window->geometry();
  };
  ASSERT_TRUE(session->read_state_files().ok());
  EXPECT_FALSE(session->window_settings_found());
  reopen_with_view("");
  QRect g = opened();
  EXPECT_EQ(g.width(), screen.width() * 2 / 3);
  EXPECT_EQ(g.height(), screen.height() * 2 / 3);
  EXPECT_NEAR(g.center().x(), screen.center().x(), 1);
  EXPECT_NEAR(g.center().y(), screen.center().y(), 1);
  EXPECT_TRUE(session->workspace().settings.placement.placement_unchanged);

  session->workspace().settings.placement = WindowPlacement{};
  reopen_with_view("classic=true\n");
  g = opened();
  EXPECT_EQ(g.size(), QSize(400, 300));
  EXPECT_EQ(g.bottom() + 1, QGuiApplication::primaryScreen()->geometry().height());

  // a settings file is obeyed exactly, also with the additions
  write("qvex.cfg", "win x pos  30\nwin y pos  40\nwin width  420\nwin height  310\n");
  ASSERT_TRUE(session->read_state_files().ok());
  EXPECT_TRUE(session->window_settings_found());
  reopen_with_view("");
  g = opened();
  EXPECT_EQ(g.x(), 30);
  EXPECT_EQ(g.size(), QSize(420, 310));

  // a settings file's window far larger than the screen opens on the screen
  write("qvex.cfg", "win x pos  -32768\nwin y pos  32767\nwin width  32767\nwin height  32767\n");
  ASSERT_TRUE(session->read_state_files().ok());
  reopen_with_view("classic=true\n");
  g = opened();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(available.contains(g))
      << g.x() << " " << g.y() << " " << g.width() << " " << g.height();
}

}  // namespace
}  // namespace qvex
