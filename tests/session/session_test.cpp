// The session: start-up, exit and the window's commands, without a window.
#include "session/session.h"

#include "session/profile_lines.h"
#include "session/statistics_lines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>

#include <filesystem>

#include "fit/simplex.h"
#include "session/fit_ending.h"
#include "session_fixture.h"
#include "workspace/data_file.h"

namespace qvex {
namespace {

using testing::ScriptedFrontend;

// The build defines QVEX_BINARY_DIR as a string literal, so the compiler joins it with "/bin". The
// tests pass the result to Session as its program folder.
const std::string kProgramDir = QVEX_BINARY_DIR "/bin";

// Copies from the head node to the end, so a list that has sentinel nodes yields them too. A null
// list gives an empty vector.
std::vector<std::string> texts(const TextList* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (const ListItem* l = list->head(); l; l = l->next) out.push_back(l->text);
  return out;
}

// The test is for non-zero rather than positive, so a tiny negative error is shown as well.
TEST(SessionText, WindowTitleShowsANonZeroError) {
  EXPECT_EQ(window_title(0.0), "Qvex demo v1.1.0");
  EXPECT_EQ(window_title(0.25), "Qvex demo v1.1.0  error = 0.25");
  EXPECT_EQ(window_title(-1e-30), "Qvex demo v1.1.0  error = -1e-30");
}

// Two arguments are treated like none: the first is not picked out of them.
TEST(SessionText, StateFileIsTheOnlyArgumentElseQvexIni) {
  EXPECT_EQ(state_file_from_args({}), "qvex.ini");
  EXPECT_EQ(state_file_from_args({"my.ini"}), "my.ini");
  EXPECT_EQ(state_file_from_args({"a.ini", "b.ini"}), "qvex.ini");
}

TEST(SessionText, DialogPatternIsTheDirectoryAStarAndTheExtension) {
  struct Case {
    const char* name;
    const char* pattern;
  } cases[] = {
      {"qvex.ini", "*.ini"},
      {"/a/b/qvex.ini", "/a/b/*.ini"},
      {"*.c", "*.c"},
      {"/x/*.dll", "/x/*.dll"},
      {"noext", "*"},
      {"/d.e/file", "/d.e/*"},
      {"/top/lib.so.1", "/top/*.1"},
      {"", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dialog_pattern(c.name), c.pattern);
  }
}

TEST(SessionStartUp, FloatingPointExceptionsAreMasked) {
  // Traps are switched on first so that there is something to mask. The return value tells whether
  // any were enabled, which is why the second call gives false.
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  EXPECT_TRUE(mask_floating_point_exceptions());
  EXPECT_EQ(fegetexcept(), 0);
  // Being volatile keeps the compiler from working out the division in advance, so it really runs
  // with the traps masked.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));  // no trap
  EXPECT_FALSE(mask_floating_point_exceptions());
}

// Every field is padded to 11 characters and two blanks separate the fields: "1" is followed by 10
// + 2 = 12 blanks. The last column keeps its padding.
TEST(SessionText, OutputListLineIsThreeLeftAlignedColumns) {
  EXPECT_EQ(output_list_line(1, 2.5, -3e-7), "1            2.5          -3e-07     ");
}

class SessionTest : public testing::ScratchDir {
 protected:
  // Session holds a pointer to this frontend. As a fixture member it outlives the Session that
  // each test creates in its body.
  ScriptedFrontend fe;
};

// Start-up ---------------------------------------------------------------

TEST_F(SessionTest, OpenWorkspaceLoadsStateDataAndSourceAndEvaluates) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  EXPECT_TRUE(s.open_workspace("interp.ini"));
  Workspace& ws = s.workspace();
  EXPECT_EQ(ws.settings.state_file_name, "interp.ini");
  ASSERT_TRUE(ws.data);
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_INTERPRETED);
  EXPECT_TRUE(s.source_present());
  EXPECT_EQ(ws.params.nparams, 3);
  EXPECT_TRUE(fe.said().empty());
  // both tables are filled: the interpreted function and the objective run
  ASSERT_TRUE(s.show_current());
  EXPECT_TRUE(ws.fit.fit_valid);
  EXPECT_GT(ws.fit.error_value, 0.0);
}

TEST_F(SessionTest, MissingDataAndPluginAreShownAndTheWorkspaceStaysUsable) {
  // Both named files are missing, and each gives its own message, the data file first. A failure
  // with the data does not stop the attempt to load the plugin, and the parameter line is still
  // read.
  write("qvex.ini", "data file name  gone.dat\ncustom dll file name  nowhere.so\nparameter 1  2\n");
  Session s(&fe, kProgramDir);
  EXPECT_FALSE(s.open_workspace("qvex.ini"));
  ASSERT_EQ(fe.said().size(), 2u);
  EXPECT_EQ(fe.said()[0], "message: Cannot open file gone.dat");
  EXPECT_EQ(fe.said()[1].rfind("message: cannot load dll ", 0), 0u) << fe.said()[1];
  EXPECT_FALSE(s.workspace().data);
  EXPECT_EQ(s.workspace().params.nparams, 1);
  const MenuState menu = menu_state(s.menu_facts());
  EXPECT_FALSE(menu.at(kCmdFit).enabled);
  EXPECT_TRUE(menu.at(kCmdNewDatafile).enabled);
}

// The first start in a new folder: no state file, so the defaults' names
// (data.dat, fitfunc.dll) name nothing and are no error; a default name that
// does name a file still reports what is wrong with it.
TEST_F(SessionTest, WithoutAStateFileTheDefaultNamesAreNoErrors) {
  {
    Session s(&fe, kProgramDir);
    EXPECT_TRUE(s.open_workspace("qvex.ini"));
    EXPECT_TRUE(fe.said().empty()) << fe.said().front();
    EXPECT_FALSE(s.workspace().data);
  }
  const char binary[] =
      "\0\0\0\x01\x02"
      "binary";
  write("data.dat", std::string(binary, sizeof binary - 1));
  Session s(&fe, kProgramDir);
  EXPECT_FALSE(s.open_workspace("qvex.ini"));
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: not an ascii file"});
}

TEST_F(SessionTest, BrokenStateFileOpensAnEmptyWorkspace) {
  write("qvex.ini", std::string("\x01\xff garbage\nparameter 1 x\n\n\n", 25));
  Session s(&fe, kProgramDir);
  s.open_workspace("qvex.ini");
  EXPECT_FALSE(s.workspace().data);
  EXPECT_EQ(s.workspace().settings.options.residual_type, OBJ_SUM_ABS_DIFF);
}

// Restore and save ---------------------------------------------------------

TEST_F(SessionTest, RestoreStateReadsTheChosenFileAndClearsTheFitFlags) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  write("other.ini",
        "data file name  decay.dat\ninterp function file name  fitfunc.c\n"
        "parameter 1  7\nparameter 2  8\n");
  Session s(&fe, kProgramDir);
  s.open_workspace("interp.ini");
  Workspace& ws = s.workspace();
  ws.fit.fit_valid = ws.fit.undo_available = true;
  EXPECT_EQ(s.restore_proposal(), "*.ini");
  ASSERT_TRUE(s.restore_state("other.ini").ok());
  EXPECT_EQ(ws.settings.state_file_name, "other.ini");
  EXPECT_EQ(ws.settings.save_state_name, "other.ini");  // was empty
  EXPECT_EQ(ws.params.nparams, 2);                      // released first, not added
  EXPECT_EQ(ws.params.value[1], 7);
  EXPECT_FALSE(ws.fit.fit_valid);
  EXPECT_FALSE(ws.fit.undo_available);
  ASSERT_TRUE(ws.data);
  // a later restore keeps the save name the first one gave
  ASSERT_TRUE(s.restore_state("interp.ini").ok());
  EXPECT_EQ(ws.settings.save_state_name, "other.ini");
}

// Asking for the proposal must not change the state file name, because shutdown writes to
// whichever file is current. The value 42 set after the cancelled dialog has to turn up in
// start.ini.
TEST_F(SessionTest, CancelledRestoreWritesBackToTheStartingStateFile) {
  write("start.ini", "parameter 1  1\n");
  Session s(&fe, kProgramDir);
  s.open_workspace("start.ini");
  s.restore_proposal();  // the dialog is cancelled: nothing else is called
  s.workspace().params.value[1] = 42;
  ASSERT_TRUE(s.shutdown().ok());
  EXPECT_NE(read("start.ini").find("parameter 1  42"), std::string::npos);
}

TEST_F(SessionTest, SaveStateAsRunsTheOverwriteCheck) {
  write("qvex.ini", "parameter 1  5\n");
  Session s(&fe, kProgramDir);
  s.open_workspace("qvex.ini");
  fe.clear();

  // a missing file is written, and qvex.ini too
  ASSERT_TRUE(s.save_state_as("new.ini").ok());
  EXPECT_EQ(s.workspace().settings.save_state_name, "new.ini");
  EXPECT_NE(read("new.ini").find("parameter 1  5"), std::string::npos);
  EXPECT_TRUE(fe.said().empty());

  // an existing file answered No is left as it was
  write("keep.ini", "mine\n");
  fe.answer(false);
  Status no = s.save_state_as("keep.ini");
  EXPECT_EQ(no.message, "File not writen");
  EXPECT_EQ(fe.said(), (std::vector<std::string>{"confirm: File already exists continue?",
                                                 "message: File not writen"}));
  EXPECT_EQ(read("keep.ini"), "mine\n");

  // answered Yes it is updated, its other lines kept
  fe.clear();
  fe.answer(true);
  ASSERT_TRUE(s.save_state_as("keep.ini").ok());
  EXPECT_EQ(read("keep.ini").rfind("mine\n", 0), 0u);

  // a read-only file is refused without a question
  write("ro.ini", "old\n");
  ::chmod((dir_ / "ro.ini").c_str(), 0444);
  fe.clear();
  Status ro = s.save_state_as("ro.ini");
  EXPECT_EQ(ro.message, "no write permission for ro.ini");
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: no write permission for ro.ini"});
  EXPECT_EQ(read("ro.ini"), "old\n");
}

// Data ------------------------------------------------------------------------

TEST_F(SessionTest, NewDataFileLoadsClearsTheFitAndResetsTheZoomHistory) {
  copy_example("decay", "decay.dat");
  Session s(&fe, kProgramDir);
  Workspace& ws = s.workspace();
  ws.fit.fit_valid = true;
  ws.view.extent = {1, 2, 3, 4};
  const std::string name = "decay.dat";
  ASSERT_TRUE(s.new_data_file(&name).ok());
  ASSERT_TRUE(ws.data);
  EXPECT_EQ(ws.settings.data_file_name, "decay.dat");
  EXPECT_FALSE(ws.fit.fit_valid);
  ASSERT_EQ(ws.view.zoom_history.count(), 1);
  EXPECT_EQ(ws.view.zoom_history.current()->text, "1 2 3 4");
  EXPECT_FALSE(menu_state(s.menu_facts()).at(kCmdUndoZoom).enabled);

  // cancelled: the data stays, the zoom history is reset all the same
  ws.view.zoom_history.ring_add_item("5 6 7 8");
  ASSERT_TRUE(s.new_data_file(nullptr).ok());
  EXPECT_TRUE(ws.data);
  EXPECT_EQ(ws.view.zoom_history.count(), 1);

  // a missing file: the message, and no data
  const std::string gone = "gone.dat";
  EXPECT_FALSE(s.new_data_file(&gone).ok());
  EXPECT_FALSE(ws.data);
  EXPECT_EQ(fe.said().back(), "message: Cannot open file gone.dat");
}

// The window shows what the reader left out once per load, all in one box;
// the classic view shows none.
TEST_F(SessionTest, EveryLoadOfTheWindowShowsTheReadersWarningsOnce) {
  write("scan.csv", "2theta,intensity\n10,5\n20,nan\n30,7\n");
  write("state.ini", "data file name  scan.csv\n");
  const std::string warnings =
      "message: scan.csv: line 1 \"2theta,intensity\" holds no number: skipped as a header\n"
      "scan.csv: 1 row has a cell that is not a number (nan) and was skipped (first on line 3)";
  Session s(&fe, kProgramDir);
  s.open_workspace("state.ini");
  ASSERT_TRUE(s.workspace().data);
  EXPECT_EQ(s.workspace().data->npoints, 2);
  auto count = [&] {
    const auto said = fe.said();
    return std::count(said.begin(), said.end(), warnings);
  };
  EXPECT_EQ(count(), 1);
  const std::string name = "scan.csv";
  ASSERT_TRUE(s.new_data_file(&name).ok());
  EXPECT_EQ(count(), 2);
  s.restore_state("state.ini");  // the fit function it names is missing: that is said too
  EXPECT_EQ(count(), 3);
  ASSERT_TRUE(s.new_data_file(nullptr).ok());  // cancelled: nothing loaded, nothing said
  EXPECT_EQ(count(), 3);

  fe.clear();
  s.set_view(ViewSettings::parse("classic=true\n"));
  ASSERT_TRUE(s.new_data_file(&name).ok());
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(s.workspace().data->npoints, 2);
}

TEST_F(SessionTest, OutputListHasOneLinePerPointWithTheFitColumn) {
  write("d.dat", "1 10\n2 20\n");
  Session s(&fe, kProgramDir);
  Status st;
  EXPECT_FALSE(s.output_list(st));  // no data
  ASSERT_TRUE(load_data_file(s.workspace(), "d.dat").ok());
  DataSet& d = *s.workspace().data;
  d.column(d.fit_col())[0] = 11;
  d.column(d.fit_col())[1] = 19;
  std::optional<TextList> list = s.output_list(st);
  ASSERT_TRUE(list);
  EXPECT_EQ(texts(&*list),
            (std::vector<std::string>{output_list_line(1, 10, 11), output_list_line(2, 20, 19)}));
}

// Function ---------------------------------------------------------------------

TEST_F(SessionTest, GenTemplateNeedsDataAndAsksAboutUnsavedSource) {
  copy_example("decay", "decay.dat");
  Session s(&fe, kProgramDir);
  Workspace& ws = s.workspace();
  EXPECT_EQ(s.gen_template().message, "no data loaded");
  EXPECT_FALSE(s.source_present());
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_PLUGIN);

  ASSERT_TRUE(load_data_file(ws, "decay.dat").ok());
  ASSERT_TRUE(s.gen_template().ok());
  EXPECT_TRUE(s.source_present());
  EXPECT_TRUE(s.source_unsaved());
  EXPECT_EQ(ws.named_lists.exec().run_state, 0);
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_INTERPRETED);
  EXPECT_EQ(ws.named_lists.exec().lines.head()->next->text, "#define NPARAM 0");

  // unsaved now: No keeps the source as it is
  ws.named_lists.exec().lines.head()->next->text = "edited";
  fe.clear();
  fe.answer(false);
  ASSERT_TRUE(s.gen_template().ok());
  EXPECT_EQ(fe.said(),
            std::vector<std::string>{"confirm: Interpreter function not saved. Continue?"});
  EXPECT_EQ(ws.named_lists.exec().lines.head()->next->text, "edited");
}

TEST_F(SessionTest, SaveFunctionProposesASourceBesideAPlugIn) {
  struct Case {
    const char* function_file;
    const char* proposal;
  } cases[] = {
      {"fitfunc.dll", "fitfunc.c"},     {"/p/q/gaussian5.so", "/p/q/gaussian5.c"},
      {"fitfunc.c", "fitfunc.c"},       {"model.txt", "model.txt"},
      {"dir.so/noext", "dir.so/noext"}, {"/p/.so", "/p/.so"},  // a hidden file, no extension
  };
  for (const Case& c : cases) EXPECT_EQ(source_name_beside(c.function_file), c.proposal);
  // a library is known by its content too, whatever its name
  std::filesystem::copy_file(QVEX_PLUGIN_DIR "/decay1.so", "decay_model");
  EXPECT_EQ(source_name_beside("decay_model"), "decay_model.c");

  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.load_plugin(QVEX_PLUGIN_DIR "/decay1.so").ok());
  copy_example("decay", "decay.dat");
  ASSERT_TRUE(load_data_file(s.workspace(), "decay.dat").ok());
  ASSERT_TRUE(s.gen_template().ok());
  EXPECT_EQ(s.save_source_proposal(), QVEX_PLUGIN_DIR "/decay1.c");
}

TEST_F(SessionTest, SaveAndLoadSourceRoundTrip) {
  copy_example("decay", "decay.dat");
  Session s(&fe, kProgramDir);
  Workspace& ws = s.workspace();
  ASSERT_TRUE(load_data_file(ws, "decay.dat").ok());
  ASSERT_TRUE(s.gen_template().ok());
  const std::vector<std::string> made = texts(&ws.named_lists.exec().lines);

  EXPECT_EQ(s.save_source_proposal(), "fitfunc.c");  // the function file named a plug-in
  ASSERT_TRUE(s.save_source("t.c").ok());
  EXPECT_FALSE(s.source_unsaved());
  EXPECT_EQ(ws.settings.function_file_name, "t.c");

  ws.settings.last_source_pattern = "/src/x/*.c";
  EXPECT_EQ(s.source_proposal(), "/src/x/*.c");
  ws.settings.fitfn_kind = FITFN_PLUGIN;
  ASSERT_TRUE(s.load_source_file("t.c").ok());
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_INTERPRETED);
  EXPECT_EQ(ws.settings.last_source_pattern, "t.c");
  std::vector<std::string> loaded = texts(&ws.named_lists.exec().lines);
  // the template's sentinels are empty, a file read back has blank ones
  ASSERT_EQ(loaded.size(), made.size());
  EXPECT_TRUE(std::equal(made.begin() + 1, made.end() - 1, loaded.begin() + 1));

  fe.clear();
  EXPECT_EQ(s.load_source_file("missing.c").message, "file error");
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: file error"});
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_INTERPRETED);

  std::filesystem::create_directory(dir_ / "sub");
  EXPECT_EQ(s.save_source("sub/nodir/t.c").message, "file error");
}

// An empty error list is reported as a null pointer, so callers can tell that there is nothing to
// show. After clear_error_list the text has to be asked for again, as the list behind an earlier
// pointer has been emptied.
TEST_F(SessionTest, LastErrorListIsFreedAfterShowing) {
  Session s(&fe, kProgramDir);
  EXPECT_EQ(s.error_text(), nullptr);
  s.workspace().named_lists.errors().lines.append("semicolon expected. ");
  ASSERT_NE(s.error_text(), nullptr);
  EXPECT_EQ(texts(s.error_text()), std::vector<std::string>{"semicolon expected. "});
  s.clear_error_list();
  EXPECT_EQ(s.error_text(), nullptr);
}

TEST_F(SessionTest, LoadPluginSelectsItAndDllInfoListsItsLines) {
  Session s(&fe, kProgramDir);
  Workspace& ws = s.workspace();
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  EXPECT_FALSE(s.dll_info());
  ws.settings.last_plugin_pattern = "/lib/*.so";
  EXPECT_EQ(s.plugin_proposal(), "/lib/*.so");
  ASSERT_TRUE(s.load_plugin("decay1.so").ok());
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_PLUGIN);
  EXPECT_EQ(ws.settings.function_file_name, "decay1.so");
  std::optional<TextList> info = s.dll_info();
  ASSERT_TRUE(info);
  EXPECT_GT(info->count(), 0);
  EXPECT_FALSE(s.load_plugin("nothing.so").ok());
  EXPECT_EQ(fe.said().back().rfind("message: cannot load dll ", 0), 0u);
}

// Fit ---------------------------------------------------------------------------

// Fit in the window with the standard deviation column objective: a column
// beyond the data's stops the fit before it starts, with its message.
TEST_F(SessionTest, AStandardDeviationColumnBeyondTheDataStopsTheWindowsFit) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.open_workspace("interp.ini"));
  Workspace& ws = s.workspace();
  ws.settings.options.residual_type = OBJ_CHI_SD_COLUMN;
  ws.settings.options.std_dev_column = 3;  // the default; decay.dat has x and y only
  const double before = ws.params.value[3];
  ASSERT_TRUE(ws.params.marks.toggle(3).ok());
  fe.clear();
  s.start_fit();
  s.wait_for_fit();
  FitOutcome outcome;
  ASSERT_TRUE(s.last_fit_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kCannotStart);
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: data file has only 2 columns"});
  EXPECT_EQ(ws.params.value[3], before);
  EXPECT_FALSE(ws.fit.fit_valid);
}

TEST_F(SessionTest, FitUndoAndExitWriteTheFittedValuesBack) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.open_workspace("interp.ini"));
  Workspace& ws = s.workspace();
  const double before = ws.params.value[3];
  ASSERT_TRUE(ws.params.marks.toggle(2).ok());
  ASSERT_TRUE(ws.params.marks.toggle(3).ok());
  s.start_fit();
  s.wait_for_fit();
  FitOutcome outcome;
  ASSERT_TRUE(s.last_fit_outcome(outcome));
  EXPECT_EQ(outcome, FitOutcome::kConverged);
  EXPECT_EQ(fe.said().back(), "message: fit done");
  const double fitted = ws.params.value[3];
  EXPECT_NE(fitted, before);
  EXPECT_TRUE(menu_state(s.menu_facts()).at(kCmdUndoFit).enabled);

  ASSERT_TRUE(s.undo_fit());
  EXPECT_EQ(ws.params.value[3], before);
  ASSERT_TRUE(s.undo_fit());  // and back again
  EXPECT_EQ(ws.params.value[3], fitted);

  ASSERT_TRUE(s.shutdown().ok());
  // the fitted value itself, not six digits of it
  const std::string saved = read("interp.ini");
  const size_t at = saved.find("\nparameter 3  ");
  ASSERT_NE(at, std::string::npos) << saved;
  EXPECT_EQ(std::strtod(saved.c_str() + at + 14, nullptr), fitted) << saved;
  EXPECT_FALSE(ws.data);
  EXPECT_FALSE(s.source_present());
}

TEST_F(SessionTest, ResidualTypeAndAutoScaleCommands) {
  Session s(&fe, kProgramDir);
  s.set_residual_type(OBJ_SUM_SQUARE_DIFF);
  EXPECT_EQ(s.workspace().settings.options.residual_type, OBJ_SUM_SQUARE_DIFF);
  EXPECT_TRUE(menu_state(s.menu_facts()).at(kCmdSumSquareDiff).checked);
  s.toggle_auto_scale_y();
  EXPECT_FALSE(menu_state(s.menu_facts()).at(kCmdAutoScaleY).checked);
}

TEST_F(SessionTest, ReportsRunTheOverwriteCheck) {
  write("d.dat", "1 10\n2 20\n");
  Session s(&fe, kProgramDir);
  EXPECT_EQ(s.report_proposal(), "out.adx");
  ASSERT_TRUE(load_data_file(s.workspace(), "d.dat").ok());
  ASSERT_TRUE(s.file_report(ReportKind::kParameters, "p.txt").ok());
  EXPECT_TRUE(exists("p.txt"));
  EXPECT_EQ(s.workspace().settings.output_file_name, "p.txt");
  fe.answer(false);
  EXPECT_EQ(s.file_report(ReportKind::kResults, "p.txt").message, "File not writen");
}

// The verbs every program calls -------------------------------------------

// A data file that is plainly not text is refused in the window's opening,
// its New Datafile and its restore with the tools' message, and leaves no data.
TEST_F(SessionTest, BinaryDataFileIsRefusedWhereverTheWindowOpensIt) {
  write("good.dat", "1 10\n2 20\n3 30\n");
  const char blob_bytes[] = "1 2\n\0\0\x01\x02\x03\x04\x05\x06\x07\x08 9\n";
  write("blob.dat", std::string(blob_bytes, sizeof blob_bytes - 1));
  write("qvex.ini", "data file name  blob.dat\ninterp function file name  none.c\n");
  Session s(&fe, kProgramDir);
  s.read_workspace("qvex.ini");
  s.load_workspace_files();
  ASSERT_FALSE(fe.said().empty());
  EXPECT_EQ(fe.said().front(), "message: not an ascii file");
  EXPECT_FALSE(s.workspace().data);

  const std::string good = "good.dat", blob = "blob.dat";
  ASSERT_TRUE(s.new_data_file(&good).ok());
  ASSERT_TRUE(s.workspace().data);
  fe.clear();
  EXPECT_EQ(s.new_data_file(&blob).message, "not an ascii file");
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: not an ascii file"});
  EXPECT_FALSE(s.workspace().data);

  fe.clear();
  s.restore_state("qvex.ini");
  ASSERT_FALSE(fe.said().empty());
  EXPECT_EQ(fe.said().front(), "message: not an ascii file");
}

// The strict opening of the tools stops at the first failure and shows
// nothing of it; the reader's warnings are kept for the caller either way.
TEST_F(SessionTest, StrictOpeningStopsAtTheFirstFailureUnshown) {
  write("short.dat", "1 10 5\n2 20\n3 x 7\n");
  write("a.ini", "data file name  short.dat\ncustom dll file name  nowhere.so\n");
  OpenOptions strict;
  strict.strict = true;
  {
    Session s(&fe, kProgramDir);
    const Status st = s.open("a.ini", strict);
    EXPECT_EQ(st.message.rfind("cannot load dll nowhere.so", 0), 0u) << st.message;
    EXPECT_EQ(fe.said(),
              (std::vector<std::string>{
                  "message: short.dat: 1 cell is not a number and was read as 0 (first on line 3)",
                  "message: short.dat: 1 row is short and was filled with 0 (first on line 2)"}));
    EXPECT_EQ(s.data_warnings().size(), 2u);
  }
  fe.clear();
  write("b.ini", "data file name  missing.dat\ncustom dll file name  nowhere.so\n");
  Session s(&fe, kProgramDir);
  EXPECT_EQ(s.open("b.ini", strict).message, "Cannot open file missing.dat");
  EXPECT_TRUE(fe.said().empty());
  EXPECT_TRUE(s.data_warnings().empty());
}

// Fit now: marks set by number, the fit on this thread, its outcome,
// iterations and statistics returned, and no last word of its own.
TEST_F(SessionTest, FitNowReturnsHowItEndedAndSaysNothingAtTheEnd) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.open_workspace("interp.ini"));
  EXPECT_EQ(s.set_marks({2, 3, 2}).ok(), true);
  EXPECT_EQ(s.workspace().params.marks.marked_count, 1);  // 2 marked, then unmarked again
  ASSERT_TRUE(s.set_marks({2, 3}).ok());
  fe.clear();
  const FitResult fit = s.fit_now(true);
  EXPECT_EQ(fit.outcome, FitOutcome::kConverged);
  EXPECT_TRUE(fit.completed());
  EXPECT_GT(fit.iterations, 0);
  EXPECT_EQ(fit.statistics.parameters.size(), 2u);
  EXPECT_TRUE(fe.said().empty()) << fe.said().front();
  EXPECT_EQ(s.workspace().params.marks.marked_count, 0);

  // the values a next fit starts from: the lines follow, the fit shown is dropped
  std::array<double, kParamSlots> start = s.workspace().params.value;
  start[3] = 0.125;
  ASSERT_TRUE(s.set_marks({2}).ok());
  ASSERT_TRUE(s.set_values(start).ok());
  EXPECT_EQ(s.workspace().params.value[3], 0.125);
  EXPECT_EQ(s.workspace().params.marks.marked_count, 0);
  EXPECT_FALSE(s.workspace().fit.fit_valid);
  EXPECT_EQ(s.workspace().params.param_list.head()->next->next->text.rfind("0.125 ", 0), 0u);

  const FitResult again = s.fit_now();
  EXPECT_EQ(again.outcome, FitOutcome::kNoMarks);
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: no parameters marked"});
  EXPECT_FALSE(s.set_marks({7}).ok());
}

// Profile...: the intervals of the last fit's varied parameters around its
// best point, refused once the parameters have changed.
TEST_F(SessionTest, ProfileOfTheLastFit) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.open_workspace("interp.ini"));
  EXPECT_EQ(s.profile_text().head()->text, kMsgNoStatistics);
  ASSERT_TRUE(s.set_marks({2, 3}).ok());
  s.start_fit();
  s.wait_for_fit();
  const std::array<double, kParamSlots> best = s.workspace().params.value;
  std::vector<std::string> lines;
  const TextList text = s.profile_text();
  for (const ListItem* l = text.head(); l != nullptr; l = l->next) lines.push_back(l->text);
  ASSERT_EQ(lines.size(), 3u) << lines.front();
  EXPECT_EQ(lines[0].rfind("Profile intervals (95%): ", 0), 0u) << lines[0];
  for (int k : {1, 2}) {
    SCOPED_TRACE(lines[k]);
    EXPECT_EQ(lines[k].rfind(k == 1 ? "P2 " : "P3 ", 0), 0u);
    EXPECT_NE(lines[k].find(": 95% profile interval "), std::string::npos);
    EXPECT_NE(lines[k].find(" (covariance "), std::string::npos);
  }
  EXPECT_EQ(s.workspace().params.value, best);
  EXPECT_EQ(s.workspace().params.marks.marked_count, 0);
  std::array<double, kParamSlots> moved = best;
  moved[3] *= 1.5;
  ASSERT_TRUE(s.set_values(moved).ok());
  EXPECT_EQ(s.profile_text().head()->text, kMsgParametersChanged);
}

// A report to a target or "-", and a save to a path: output_file_name and
// "qvex.ini" stay untouched, nothing is asked.
TEST_F(SessionTest, ReportsAndSavesGoToTheTargetOnly) {
  write("d.dat", "1 10\n2 20\n");
  write("w.ini", "data file name  d.dat\nparameter 1  2.5\n");
  Session s(&fe, kProgramDir);
  EXPECT_EQ(s.write_report(ReportKind::kResults, "r.txt").message, "no data loaded");
  EXPECT_EQ(s.write_report(ReportKind::kResultsTable, "-").message, "no data loaded");
  s.read_workspace("w.ini");
  ASSERT_TRUE(s.load_data().ok());
  for (ReportKind kind : {ReportKind::kResults, ReportKind::kParameters, ReportKind::kPlotScript,
                          ReportKind::kResultsTable})
    EXPECT_TRUE(s.write_report(kind, "r.txt").ok());
  EXPECT_EQ(s.workspace().settings.output_file_name, "out.adx");
  EXPECT_TRUE(exists("r.txt"));
  EXPECT_EQ(s.write_report(ReportKind::kParameters, "nowhere/p.txt").message,
            "unable to write to nowhere/p.txt");

  FILE* out = std::tmpfile();
  ASSERT_TRUE(s.write_report(ReportKind::kParameters, "-", out).ok());
  std::rewind(out);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, out), nullptr);
  EXPECT_STREQ(buf, "2.5         \n");
  std::fclose(out);

  ASSERT_TRUE(s.save_to("copy.ini").ok());
  EXPECT_NE(read("copy.ini").find("parameter 1  2.5"), std::string::npos);
  EXPECT_FALSE(exists("qvex.ini"));
  EXPECT_TRUE(fe.said().empty());
}

// The window's end-of-fit box: "fit done" first, then how the fit ended in
// the tools' words; the plain box without them; never for a fit that failed.
TEST(SessionText, FitDoneBoxSaysHowTheFitEnded) {
  struct Case {
    FitOutcome outcome;
    int32_t iterations;
    const char* with_how;
    const char* plain;
  } cases[] = {
      {FitOutcome::kConverged, 31, "fit done\nconverged", "fit done"},
      {FitOutcome::kIterationLimit, 50, "fit done\niteration limit reached after 50 iterations",
       "fit done"},
      {FitOutcome::kAborted, 7, "fit done\nfit aborted", "fit done"},
      {FitOutcome::kProviderFailed, 7, "", ""},
      {FitOutcome::kFirstEvaluationFailed, 0, "", ""},
      {FitOutcome::kNoUsableStart, 0, "", ""},
      {FitOutcome::kNoMarks, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_how);
    EXPECT_EQ(fit_done_text(c.outcome, c.iterations, true), c.with_how);
    EXPECT_EQ(fit_done_text(c.outcome, c.iterations, false), c.plain);
  }
}

// start_fit's box follows the setting; a fit whose function fails says no "fit done".
TEST_F(SessionTest, WindowFitEndsWithTheBoxOfTheSetting) {
  for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(s.open_workspace("interp.ini"));
  s.set_fit_done_how(true);
  ASSERT_TRUE(s.set_marks({2, 3}).ok());
  s.start_fit();
  s.wait_for_fit();
  EXPECT_EQ(fe.said().back(), "message: fit done\nconverged");

  s.workspace().settings.options.max_no_iterations = 3;
  ASSERT_TRUE(s.set_marks({2, 3}).ok());
  s.start_fit();
  s.wait_for_fit();
  EXPECT_EQ(fe.said().back(), "message: fit done\niteration limit reached after 3 iterations");

  // a function that fails after its first evaluation
  TextList failing;
  for (const char* line : {"main()", "{", "verify();", "}", "fitfunc()", "{",
                           "if (P2 != 1) { int a[2]; a[5] = 1; }", "}"})
    ASSERT_TRUE(failing.append(line));
  s.replace_source(std::move(failing));
  s.workspace().params.value[2] = 1;
  ASSERT_TRUE(s.set_marks({2, 3}).ok());
  fe.clear();
  s.start_fit();
  s.wait_for_fit();
  FitOutcome outcome;
  ASSERT_TRUE(s.last_fit_outcome(outcome));
  EXPECT_FALSE(fit_completed(outcome));
  for (const std::string& said : fe.said())
    EXPECT_EQ(said.find("fit done"), std::string::npos) << said;
}

}  // namespace
}  // namespace qvex
