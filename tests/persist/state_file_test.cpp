/*
 * Checks how a workspace is saved to and restored from a text file of "key  value" lines. Reading
 * fills missing keys with defaults, corrects values out of range and builds the region ring and
 * the parameter list. Writing merges into the lines already there: known keys are updated in
 * place, stale ones go and foreign lines stay, and a second copy goes to "qvex.ini" unless it is
 * switched off. The fixture's read and write wrap these calls, and most tests compare the bytes of
 * the file or the fields of a second workspace. Later tests cover links, permissions, write
 * failures and very large input.
 */
#include "persist/state_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "persist/window_settings.h"
#include "persist_fixture.h"
#include "workspace/regions.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

using testing::exists;
using testing::fixture;
using testing::put;
using testing::slurp;

// The names used here are relative, so they lead into the scratch directory the base class has
// made current. The settings file is handed to both calls along with the state file.
class StateFile : public testing::InScratchDir {
 protected:
  Status read(Workspace& ws, const std::string& name = "state.ini") {
    return read_state(state_parts(ws), kWindowSettingsFile, name, program_dir_);
  }
  Status write(Workspace& ws, const std::string& name = "state.ini") {
    return write_state(state_parts(ws), kWindowSettingsFile, name, program_dir_);
  }
  // Reads `content` as the state file "state.ini" into a fresh workspace.
  void read_text(Workspace& ws, const std::string& content) {
    put("state.ini", content);
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its own
    // checks.
    ASSERT_TRUE(read(ws).ok());
  }
  // Second place to look for a state file that is not in the current directory; see
  // LooksInTheProgramDirectoryWhenNotHere.
  std::string program_dir_;
};

// Flattens the region ring into text and mark pairs, oldest first, so it can be compared with a
// plain list. Mark 0 is an exclude region, 1 an include region.
std::vector<std::pair<std::string, int>> regions_of(const Workspace& ws) {
  std::vector<std::pair<std::string, int>> out;
  RingItem* newest = ws.view.region_ring.current();
  if (newest == nullptr) return out;
  // The ring's current item is the newest, so its successor is the oldest. The end test comes
  // after the append because a ring has no null end; a single item is its own successor and is
  // taken once.
  for (RingItem* r = newest->next;; r = r->next) {
    out.emplace_back(r->text, r->mark);
    if (r == newest) break;
  }
  return out;
}

// Row texts of the parameter list in order; unlike the ring, this list ends with a null pointer.
std::vector<std::string> param_lines(const Workspace& ws) {
  std::vector<std::string> out;
  for (ListItem* l = ws.params.param_list.head(); l; l = l->next) out.push_back(l->text);
  return out;
}

// The row text "line" is a dummy. Saving takes the value, increment, limits and label from the
// parameter table, so the dummy never reaches the file.
void add_param(Workspace& ws, double v, double inc, double lo, double hi,
               std::optional<std::string> label) {
  ASSERT_TRUE(append_param(ws.params, v, inc, lo, hi, std::move(label), "line"));
}

// The workspace whose state is tests/data/persist/state_fresh.ini.
void fill_sample(Workspace& ws) {
  // Most values differ from the defaults, such as a parameter update of 5 against 10, so a line
  // lost in saving or reading shows up as a default. A change here also needs a change in
  // state_fresh.ini.
  ws.settings.data_file_name = "peaks.dat";
  ws.settings.output_file_name = "fit.adx";
  FitOptions& o = ws.settings.options;
  o.fit_tolerance = 1e-4;
  o.standard_deviation = 0.5;
  o.param_update = 5;
  o.graph_update = 50;
  o.max_no_iterations = 1000;
  o.fit_connect_points = 0;
  o.data_connect_points = 1;
  o.fit_include_colour = 2;
  o.fit_exclude_colour = 4;
  o.data_colour = 1;
  o.residual_type = OBJ_CHI_FIXED_SD;
  o.std_dev_column = 4;
  o.x_axis_log = 1;
  o.y_axis_log = 0;
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  ws.settings.function_file_name = "model.c";
  ws.view.region_ring.ring_add_item("0 0 1 1");
  // A newly added item becomes the current one, so the mark must be set before the next item is
  // added.
  ws.view.region_ring.current()->mark = 0;
  ws.view.region_ring.ring_add_item("2 -1 3.5 4");
  ws.view.region_ring.current()->mark = 1;
  // The label is given as a user types it, without a blank in front; after one save and read it is
  // " //width".
  add_param(ws, 5, 0.5, -1e307, 1e307, "//width");
  add_param(ws, -0.25, 1, -10, 10, std::nullopt);
}

TEST_F(StateFile, MissingOrEmptyFileGivesTheDefaults) {
  // The null pointer stands for no file at all. Its cast gives the braced list one element type,
  // without which the loop would not compile.
  for (const char* content :
       {static_cast<const char*>(nullptr), "", "\n\n", "# only a comment\n"}) {
    SCOPED_TRACE(content ? content : "(missing)");
    std::filesystem::remove("state.ini");
    if (content) put("state.ini", content);
    Workspace ws;
    // Set to values other than the defaults, so that the checks below see what reading does and
    // not what a new workspace starts with.
    ws.settings.options.residual_type = OBJ_CHI_SD_COLUMN;
    ws.settings.options.fit_tolerance = 3;
    ws.settings.fitfn_kind = FITFN_INTERPRETED;
    ASSERT_TRUE(read(ws).ok());
    EXPECT_EQ(ws.settings.options.residual_type, OBJ_SUM_ABS_DIFF);
    EXPECT_EQ(ws.settings.options.fit_tolerance, 1e-6);
    EXPECT_EQ(ws.settings.options.standard_deviation, 1.0);
    EXPECT_EQ(ws.settings.options.param_update, 10);
    EXPECT_EQ(ws.settings.options.graph_update, 100);
    // The largest int32_t, so in effect no limit.
    EXPECT_EQ(ws.settings.options.max_no_iterations, 2147483647);
    EXPECT_EQ(ws.settings.options.fit_connect_points, 1);
    EXPECT_EQ(ws.settings.options.data_connect_points, 1);
    EXPECT_EQ(ws.settings.options.fit_include_colour, 2);
    EXPECT_EQ(ws.settings.options.fit_exclude_colour, 4);
    EXPECT_EQ(ws.settings.options.data_colour, 0);
    EXPECT_EQ(ws.settings.options.std_dev_column, 3);
    EXPECT_EQ(ws.settings.options.x_axis_log, 0);
    EXPECT_EQ(ws.settings.options.y_axis_log, 0);
    EXPECT_EQ(ws.settings.data_file_name, "data.dat");
    EXPECT_EQ(ws.settings.output_file_name, "out.adx");
    EXPECT_EQ(ws.settings.fitfn_kind, FITFN_PLUGIN);
    EXPECT_EQ(ws.settings.function_file_name, "fitfunc.dll");
    EXPECT_EQ(ws.params.nparams, 0);
    EXPECT_TRUE(ws.params.param_list.empty());
    EXPECT_TRUE(ws.view.region_ring.empty());
  }
}

struct CorrectionCase {
  const char* line;
  int32_t param_update, graph_update, max_iterations;
  double tolerance;
};

// Counts below 1 become 1, and a tolerance that is not above zero, nan included, becomes 1e-6. A
// trailing comment is no part of the number. 99999999999 does not fit an int32_t and gives
// 2147483647, the same as the default.
TEST_F(StateFile, CorrectionsAfterReading) {
  const CorrectionCase cases[] = {
      {"param update  0\n", 1, 100, 2147483647, 1e-6},
      {"param update  -4\ngraph update  0\nmax no iterations  -1\n", 1, 1, 1, 1e-6},
      {"fit tolerance  -1\n", 10, 100, 2147483647, 1e-6},
      {"fit tolerance  0\n", 10, 100, 2147483647, 1e-6},
      {"fit tolerance  nan\n", 10, 100, 2147483647, 1e-6},
      {"fit tolerance  1e-3 // tighter\n", 10, 100, 2147483647, 1e-3},
      {"max no iterations  99999999999\n", 10, 100, 2147483647, 1e-6},
      {"graph update  7\n", 10, 7, 2147483647, 1e-6},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.line);
    Workspace ws;
    read_text(ws, c.line);
    EXPECT_EQ(ws.settings.options.param_update, c.param_update);
    EXPECT_EQ(ws.settings.options.graph_update, c.graph_update);
    EXPECT_EQ(ws.settings.options.max_no_iterations, c.max_iterations);
    EXPECT_EQ(ws.settings.options.fit_tolerance, c.tolerance);
  }
}

// A key that is present with an unusable value leaves the workspace's value alone, whereas a
// missing key resets the field: residual type and tolerance go back to their defaults in the test
// of missing files.
TEST_F(StateFile, ValuesThatDoNotConvertKeepTheField) {
  Workspace ws;
  ws.settings.options.param_update = 77;
  ws.settings.options.residual_type = OBJ_CHI_SQRT_Y;
  ws.settings.options.standard_deviation = 2.5;
  read_text(ws,
            "param update  many\nresidual type  chi\nstandard deviation  \x01\x02\n"
            "graph update  -\n");
  EXPECT_EQ(ws.settings.options.param_update, 77);
  EXPECT_EQ(ws.settings.options.residual_type, OBJ_CHI_SQRT_Y);
  EXPECT_EQ(ws.settings.options.standard_deviation, 2.5);
  EXPECT_EQ(ws.settings.options.graph_update, 100);  // the workspace's own value, corrected if <= 0
}

TEST_F(StateFile, ShortFieldsTakeTheLow16Bits) {
  Workspace ws;
  // 65538 is 65536 + 2 and leaves 2; -65535 is -65536 + 1 and leaves 1.
  read_text(ws, "data colour  65538\nresidual type  -65535\n");
  EXPECT_EQ(ws.settings.options.data_colour, 2);
  EXPECT_EQ(ws.settings.options.residual_type, 1);
}

// The key that is present decides how the name is used. With both lines the interpreted function
// is taken, and with neither the plug-in "fitfunc.dll". A name may contain blanks; those before a
// comment are cut off.
TEST_F(StateFile, FitFunctionKeySelectsTheKind) {
  struct Case {
    const char* file;
    int16_t kind;
    const char* name;
  } cases[] = {
      {"", FITFN_PLUGIN, "fitfunc.dll"},
      {"custom dll file name  gauss.so\n", FITFN_PLUGIN, "gauss.so"},
      {"interp function file name  model.c\n", FITFN_INTERPRETED, "model.c"},
      {"custom dll file name  a.so\ninterp function file name  b.c\n", FITFN_INTERPRETED, "b.c"},
      {"interp function file name  my model.c  // mine\n", FITFN_INTERPRETED, "my model.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workspace ws;
    read_text(ws, c.file);
    EXPECT_EQ(ws.settings.fitfn_kind, c.kind);
    EXPECT_EQ(ws.settings.function_file_name, c.name);
  }
}

TEST_F(StateFile, RegionsAreNumberedFromZeroWithoutGaps) {
  Workspace ws;
  // The order of the lines does not matter: zones are looked up as 0, 1, 2 and so on. Zone 2 is
  // missing, so zone 3 is dropped. Zone 0 has two lines, and the exclude one, which comes first,
  // is taken.
  read_text(ws,
            "exclude zone 3  9 9 9 9\n"
            "include zone 1  2 2 3 3\n"
            "exclude zone 0  0 0 1 1\n"
            "include zone 0  5 5 6 6\n");
  EXPECT_EQ(regions_of(ws),
            (std::vector<std::pair<std::string, int>>{{"0 0 1 1", 0}, {"2 2 3 3", 1}}));
}

TEST_F(StateFile, RegionTextsThatDoNotParseAreKeptAndIgnoredByTheMasks) {
  Workspace ws;
  read_text(ws, "include zone 0  0 0 10 10\nexclude zone 1  not a box\n");
  ASSERT_EQ(regions_of(ws).size(), 2u);
  EXPECT_EQ(regions_of(ws)[1].first, "not a box");
  ws.data = std::make_unique<DataSet>();
  ws.data->npoints = 2;
  ws.data->ncols = 5;
  // The points are (1, 1) and (20, 20). The mask column starts at 7, so an entry that
  // compute_masks did not set would show.
  ws.data->values = {1, 20, 1, 20, 0, 0, 0, 0, 7, 7};
  compute_masks(ws);
  EXPECT_EQ(ws.data->column(4)[0], 0.0);  // inside the include region
  EXPECT_EQ(ws.data->column(4)[1], 1.0);  // outside it; the junk region changed nothing
  ASSERT_TRUE(write(ws).ok());
  // The text that is no box is written back as it was read, so a typing error in a hand-edited
  // file is not lost on saving.
  EXPECT_NE(slurp("state.ini").find("\nexclude zone 1  not a box\n"), std::string::npos);
}

TEST_F(StateFile, ParametersFromOneUpToTheFirstMissingNumber) {
  Workspace ws;
  // Limits and increments may stand before their parameter. Number 3 is missing, so reading stops
  // at 2 and parameter 4 is not taken.
  read_text(ws,
            "upper limit 2  8\n"
            "parameter 2  5 //width\n"
            "increment 1  0.25\n"
            "parameter 1  0\n"
            "lower limit 1  -2\n"
            "parameter 4  1\n");
  ASSERT_EQ(ws.params.nparams, 2);
  const ParamTable& p = ws.params;
  EXPECT_EQ(p.value[1], 0);
  EXPECT_EQ(p.increment[1], 0.25);
  EXPECT_EQ(p.lower_limit[1], -2);
  EXPECT_EQ(p.upper_limit[1], 1e307);
  EXPECT_FALSE(p.label[1]);
  EXPECT_EQ(p.value[2], 5);
  EXPECT_EQ(p.increment[2], 5 / 3.0);  // value / 3 when missing
  EXPECT_EQ(p.lower_limit[2], -1e307);
  EXPECT_EQ(p.upper_limit[2], 8);
  EXPECT_EQ(p.label[2], " //width");
  // A row is the value in a field of 15 characters, then one blank if there is no label. With a
  // label there are two blanks and then the label, which brings its own blank: 5 is followed by 14
  // + 2 blanks and " //width".
  EXPECT_EQ(param_lines(ws),
            (std::vector<std::string>{"0" + std::string(15, ' '),
                                      "5" + std::string(14 + 2, ' ') + " //width"}));
  EXPECT_EQ(ws.params.param_list.head()->number, 1u);
  EXPECT_EQ(ws.params.param_list.last()->number, 2u);
  // After reading, each value reference leads to the table's own entry, as for a parameter that is
  // not marked.
  EXPECT_EQ(p.marks.value_ref[2], &p.value[2]);
}

TEST_F(StateFile, ZeroValueGetsIncrementOne) {
  Workspace ws;
  // A third of the value would be an increment of 0 here, so 1 is used instead.
  read_text(ws, "parameter 1  0\n");
  EXPECT_EQ(ws.params.increment[1], 1.0);
}

TEST_F(StateFile, WithoutParameterOneNoParameterIsRead) {
  Workspace ws;
  // "01" does not count as number 1: the number in a key has to be written without leading zeros.
  read_text(ws, "parameter 2  5 //width\nparameter 01  3\n");
  EXPECT_EQ(ws.params.nparams, 0);
  EXPECT_TRUE(ws.params.param_list.empty());
}

TEST_F(StateFile, ReadingClearsTheLabels) {
  Workspace ws;
  // An entry well above the parameters being read, so clearing only the labels in use would leave
  // it behind.
  ws.params.label[7] = "//old";
  read_text(ws, "parameter 1  2\n");
  EXPECT_FALSE(ws.params.label[7]);
  EXPECT_FALSE(ws.params.label[1]);
}

TEST_F(StateFile, DuplicatedKeysTheFirstWins) {
  Workspace ws;
  // Names, parameters and regions follow the same rule: the line nearest the top of the file is
  // used.
  read_text(ws,
            "data file name  first.dat\ndata file name  second.dat\n"
            "parameter 1  1\nparameter 1  2\nexclude zone 0  1 1 2 2\nexclude zone 0  3 3 4 4\n");
  EXPECT_EQ(ws.settings.data_file_name, "first.dat");
  EXPECT_EQ(ws.params.value[1], 1);
  EXPECT_EQ(regions_of(ws).at(0).first, "1 1 2 2");
}

TEST_F(StateFile, StandardDeviationIsNotReadFromTheColumnLine) {
  Workspace ws;
  // One key is the start of the other. A match on the beginning of the line alone would take
  // "column  5" as the value of the shorter key.
  read_text(ws, "standard deviation column  5\n");
  EXPECT_EQ(ws.settings.options.standard_deviation, 1.0);
  EXPECT_EQ(ws.settings.options.std_dev_column, 5);
}

TEST_F(StateFile, FreshWriteMatchesTheExpectedFile) {
  Workspace ws;
  fill_sample(ws);
  ASSERT_TRUE(write(ws).ok());
  EXPECT_EQ(slurp("state.ini"), fixture("state_fresh.ini"));
}

TEST_F(StateFile, WriteReadWriteIsByteIdentical) {
  // An empty start means that no file exists before the first write; the other start brings
  // foreign lines and comments that have to survive both writes.
  for (const char* start : {"", "hand_edited.ini"}) {
    SCOPED_TRACE(*start ? start : "fresh file");
    std::filesystem::remove("state.ini");
    if (*start) put("state.ini", fixture(start));
    Workspace ws;
    fill_sample(ws);
    // A typed label would gain a blank on the first read, and the second file would then differ
    // from the first by that blank.
    ws.params.label[1] = " //width";  // a label as the reader gives it
    ASSERT_TRUE(write(ws).ok());
    const std::string first = slurp("state.ini");
    Workspace again;
    ASSERT_TRUE(read(again).ok());
    ASSERT_TRUE(write(again).ok());
    EXPECT_EQ(slurp("state.ini"), first);
  }
}

// Fitted values that "%-11g" and "%le" would cut to 6 or 7 digits are written
// with the fewest digits that read back to the same double; the label moves
// right behind a value wider than its field.
TEST_F(StateFile, FittedValuesReadBackExactly) {
  Workspace ws;
  fill_sample(ws);
  // About 3.333e-06, with more digits than the seven that "%le" prints.
  ws.settings.options.fit_tolerance = 1.0 / 3.0 * 1e-5;
  ws.settings.options.standard_deviation = 0.123456789;
  ws.params.value[1] = 4.785432178654312;
  ws.params.increment[1] = 0.1 + 0.2;
  ws.params.lower_limit[2] = -1.0 / 7.0;
  ws.params.upper_limit[2] = 12.3456789;
  ASSERT_TRUE(write(ws).ok());
  const std::string text = slurp("state.ini");
  // The value has 17 characters in a field of 11, so there is no padding and only the separating
  // blank stands before "//width". -0.25 below still fits and is filled up to 11.
  EXPECT_NE(text.find("parameter 1  4.785432178654312 //width\n"), std::string::npos) << text;
  EXPECT_NE(text.find("increment 1  0.30000000000000004\n"), std::string::npos) << text;
  EXPECT_NE(text.find("parameter 2  -0.25      \n"), std::string::npos) << text;
  Workspace back;
  ASSERT_TRUE(read(back).ok());
  EXPECT_EQ(back.settings.options.fit_tolerance, ws.settings.options.fit_tolerance);
  EXPECT_EQ(back.settings.options.standard_deviation, ws.settings.options.standard_deviation);
  ASSERT_EQ(back.params.nparams, 2);
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.params.value[i], ws.params.value[i]);
    EXPECT_EQ(back.params.increment[i], ws.params.increment[i]);
    EXPECT_EQ(back.params.lower_limit[i], ws.params.lower_limit[i]);
    EXPECT_EQ(back.params.upper_limit[i], ws.params.upper_limit[i]);
  }
  EXPECT_EQ(back.params.label[1], " //width");
}

// Names of files inside the state file's folder are stored relative to it,
// so the folder can be moved or shared; names elsewhere, names already
// relative to it and a plug-in's bare name stay as they are. When a copy goes
// to "qvex.ini" of another folder, every name stays as it is.
TEST_F(StateFile, NamesInsideTheStateFilesFolderAreStoredRelativeToIt) {
  const std::string here = dir().string();
  // One save: the state file's path, whether the copy is made, the three names as the workspace
  // has them, and the want_ names as they should stand in the file.
  struct Case {
    const char* name;
    std::string state_file;
    DefaultCopy copy;
    std::string data, function, output;
    FitFnKind kind;
    std::string want_data, want_function, want_output;
  };
  // For a state file in "ws", the name "ws/peaks.dat" is relative to the current directory and is
  // stored as "peaks.dat". "elsewhere.adx" lies outside "ws" and stays. The last case repeats the
  // folder with the copy switched on, and no name changes.
  const Case cases[] = {
      {"absolute names in the folder", "state.ini", DefaultCopy::kWrite, here + "/peaks.dat",
       here + "/models/m.c", here + "/out/fit.adx", FITFN_INTERPRETED, "peaks.dat", "models/m.c",
       "out/fit.adx"},
      {"names elsewhere and relative names stay", "state.ini", DefaultCopy::kWrite,
       "/usr/share/quorvex/examples/peaks/peaks.dat", "./m.c", "../out.adx", FITFN_INTERPRETED,
       "/usr/share/quorvex/examples/peaks/peaks.dat", "./m.c", "../out.adx"},
      {"a plug-in's path, and its bare name", "state.ini", DefaultCopy::kWrite, "peaks.dat",
       here + "/plugins/gaussian5.so", "out.adx", FITFN_PLUGIN, "peaks.dat", "plugins/gaussian5.so",
       "out.adx"},
      {"a state file in a subfolder, written alone", "ws/state.ini", DefaultCopy::kSkip,
       "ws/peaks.dat", here + "/ws/m.c", "elsewhere.adx", FITFN_INTERPRETED, "peaks.dat", "m.c",
       "elsewhere.adx"},
      {"a bare plug-in name in a subfolder's state", "ws/state.ini", DefaultCopy::kSkip,
       "ws/peaks.dat", "gaussian5", "ws/out.adx", FITFN_PLUGIN, "peaks.dat", "gaussian5",
       "out.adx"},
      {"a subfolder's state copied to qvex.ini here", "ws/state.ini", DefaultCopy::kWrite,
       "ws/peaks.dat", here + "/ws/m.c", "ws/out.adx", FITFN_INTERPRETED, "ws/peaks.dat",
       here + "/ws/m.c", "ws/out.adx"},
  };
  std::filesystem::create_directory("ws");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing merges into an existing file, so the lines of the case before would otherwise still
    // be there.
    std::filesystem::remove(c.state_file);
    Workspace ws;
    ws.settings.data_file_name = c.data;
    ws.settings.function_file_name = c.function;
    ws.settings.output_file_name = c.output;
    ws.settings.fitfn_kind = c.kind;
    ASSERT_TRUE(
        write_state(state_parts(ws), kWindowSettingsFile, c.state_file, program_dir_, c.copy).ok());
    EXPECT_EQ(ws.settings.data_file_name, c.data);  // the workspace keeps its names
    Workspace back;
    // Reading returns the stored text without joining it to the state file's folder, so the
    // comparison sees exactly what was written: "m.c" and not "ws/m.c".
    ASSERT_TRUE(read(back, c.state_file).ok());
    EXPECT_EQ(back.settings.data_file_name, c.want_data);
    EXPECT_EQ(back.settings.function_file_name, c.want_function);
    EXPECT_EQ(back.settings.output_file_name, c.want_output);
    EXPECT_EQ(back.settings.fitfn_kind, c.kind);
  }
}

// "fit method ": missing means the simplex, and a file without the line keeps
// none while the simplex is chosen; another method adds it after the options
// and it then round-trips byte for byte, also when set back to the simplex.
TEST_F(StateFile, FitMethodKey) {
  // Numbers outside the known methods, such as 7 and -1, are read as the simplex.
  const struct {
    const char* line;
    int16_t method;
  } reads[] = {{"", FIT_METHOD_SIMPLEX},
               {"fit method  1\n", FIT_METHOD_LM},
               {"fit method  2 //polish\n", FIT_METHOD_SIMPLEX_LM},
               {"fit method  7\n", FIT_METHOD_SIMPLEX},
               {"fit method  -1\n", FIT_METHOD_SIMPLEX}};
  for (const auto& c : reads) {
    SCOPED_TRACE(c.line);
    put("state.ini", c.line);
    Workspace ws;
    // Starts from another method, so the simplex in the results has to come from reading and not
    // from the workspace.
    ws.settings.options.fit_method = FIT_METHOD_LM;
    ASSERT_TRUE(read(ws).ok());
    EXPECT_EQ(ws.settings.options.fit_method, c.method);
  }

  std::filesystem::remove("state.ini");
  put("state.ini", fixture("hand_edited.ini"));
  Workspace plain;
  ASSERT_TRUE(read(plain).ok());
  ASSERT_TRUE(write(plain).ok());
  const std::string without = slurp("state.ini");
  EXPECT_EQ(without.find("fit method"), std::string::npos);

  plain.settings.options.fit_method = FIT_METHOD_SIMPLEX_LM;
  ASSERT_TRUE(write(plain).ok());
  const std::string with = slurp("state.ini");
  const size_t axis = with.find("y-axis log  ");
  ASSERT_NE(axis, std::string::npos);
  // Compares the 14 characters right behind the end of the "y-axis log" line, which is where the
  // new line has to go.
  EXPECT_EQ(with.compare(with.find('\n', axis) + 1, 14, "fit method  2\n"), 0) << with;
  Workspace again;
  ASSERT_TRUE(read(again).ok());
  EXPECT_EQ(again.settings.options.fit_method, FIT_METHOD_SIMPLEX_LM);
  ASSERT_TRUE(write(again).ok());
  EXPECT_EQ(slurp("state.ini"), with);

  // Once the line is in the file, going back to the simplex changes it to 0 and does not remove
  // it. The column keys behave differently: they disappear when cleared.
  again.settings.options.fit_method = FIT_METHOD_SIMPLEX;
  ASSERT_TRUE(write(again).ok());
  const std::string back = slurp("state.ini");
  EXPECT_NE(back.find("fit method  0\n"), std::string::npos);
  Workspace third;
  ASSERT_TRUE(read(third).ok());
  ASSERT_TRUE(write(third).ok());
  EXPECT_EQ(slurp("state.ini"), back);
}

// "x axis title " and "y axis title ": missing means none, a file without the
// lines keeps none until a title is set, which then goes after the options
// and round-trips byte for byte.
TEST_F(StateFile, AxisTitleKeys) {
  put("state.ini", fixture("hand_edited.ini"));
  Workspace plain;
  ASSERT_TRUE(read(plain).ok());
  EXPECT_EQ(plain.settings.x_axis_title, "");
  EXPECT_EQ(plain.settings.y_axis_title, "");
  ASSERT_TRUE(write(plain).ok());
  EXPECT_EQ(slurp("state.ini").find("axis title"), std::string::npos);

  plain.settings.x_axis_title = "time (s)";
  ASSERT_TRUE(write(plain).ok());
  const std::string with = slurp("state.ini");
  const size_t axis = with.find("y-axis log  ");
  ASSERT_NE(axis, std::string::npos);
  EXPECT_EQ(with.compare(with.find('\n', axis) + 1, 23, "x axis title  time (s)\n"), 0) << with;
  // Each title has its own line, and setting one does not bring in an empty line for the other.
  EXPECT_EQ(with.find("y axis title"), std::string::npos);
  Workspace again;
  ASSERT_TRUE(read(again).ok());
  EXPECT_EQ(again.settings.x_axis_title, "time (s)");
  EXPECT_EQ(again.settings.y_axis_title, "");
  ASSERT_TRUE(write(again).ok());
  EXPECT_EQ(slurp("state.ini"), with);
}

// The column keys: absent means the file's layout and a file without them gets
// none; chosen columns follow the options, round-trip byte for byte, and go
// again when the choice is cleared.
TEST_F(StateFile, ColumnKeys) {
  put("state.ini", fixture("hand_edited.ini"));
  Workspace plain;
  ASSERT_TRUE(read(plain).ok());
  EXPECT_TRUE(plain.settings.options.x_column.empty());
  EXPECT_TRUE(plain.settings.options.y_column.empty());
  EXPECT_TRUE(plain.settings.options.extra_columns.empty());
  ASSERT_TRUE(write(plain).ok());
  const std::string without = slurp("state.ini");
  for (const char* key : {"x column", "y column", "extra columns"})
    EXPECT_EQ(without.find(key), std::string::npos) << key;

  FitOptions& o = plain.settings.options;
  o.x_column = "energy";
  o.y_column = "3";
  o.extra_columns = "1, 4";
  ASSERT_TRUE(write(plain).ok());
  const std::string with = slurp("state.ini");
  const size_t axis = with.find("y-axis log  ");
  ASSERT_NE(axis, std::string::npos);
  // The keys go in this order directly behind the "y-axis log" line. The values are kept as text,
  // so "1, 4" comes back with its blank.
  const std::string keys = "x column  energy\ny column  3\nextra columns  1, 4\n";
  EXPECT_EQ(with.compare(with.find('\n', axis) + 1, keys.size(), keys), 0) << with;
  Workspace again;
  ASSERT_TRUE(read(again).ok());
  EXPECT_EQ(again.settings.options.x_column, "energy");
  EXPECT_EQ(again.settings.options.y_column, "3");
  EXPECT_EQ(again.settings.options.extra_columns, "1, 4");
  ASSERT_TRUE(write(again).ok());
  EXPECT_EQ(slurp("state.ini"), with);

  // one key alone; then none, which leaves the file as it was before the choice
  again.settings.options.x_column.clear();
  // Two of the three keys are cleared; the y column has to stay by itself. Clearing that one as
  // well must give the same bytes as the file that never had a choice.
  again.settings.options.extra_columns.clear();
  ASSERT_TRUE(write(again).ok());
  Workspace y_only;
  ASSERT_TRUE(read(y_only).ok());
  EXPECT_TRUE(y_only.settings.options.x_column.empty());
  EXPECT_EQ(y_only.settings.options.y_column, "3");
  EXPECT_EQ(slurp("state.ini").find("x column"), std::string::npos);
  y_only.settings.options.y_column.clear();
  ASSERT_TRUE(write(y_only).ok());
  EXPECT_EQ(slurp("state.ini"), without);
}

// A label typed as "//" and text is written after one blank; the comment read back
// starts at that blank, so the label gains it once and is stable from then on.
TEST_F(StateFile, TypedLabelGainsOneBlankOnce) {
  Workspace ws;
  fill_sample(ws);
  ASSERT_TRUE(write(ws).ok());
  const std::string first = slurp("state.ini");
  Workspace second_ws;
  ASSERT_TRUE(read(second_ws).ok());
  ASSERT_TRUE(write(second_ws).ok());
  const std::string second = slurp("state.ini");
  std::string expected = first;
  // 5 is padded to 11 characters, which adds 10 blanks, and one separating blank follows: 11 in
  // all. After the first read the label has its own blank, which makes 12.
  const std::string typed = "parameter 1  5" + std::string(11, ' ') + "//width\n";
  ASSERT_NE(expected.find(typed), std::string::npos);
  // Only this line is changed in the expected text, so any other difference between the two files
  // also fails the test.
  expected.replace(expected.find(typed), typed.size(),
                   "parameter 1  5" + std::string(12, ' ') + "//width\n");
  EXPECT_EQ(second, expected);
  Workspace third_ws;
  ASSERT_TRUE(read(third_ws).ok());
  ASSERT_TRUE(write(third_ws).ok());
  EXPECT_EQ(slurp("state.ini"), second);
}

TEST_F(StateFile, ReadBackHoldsEverythingWritten) {
  Workspace ws;
  fill_sample(ws);
  ASSERT_TRUE(write(ws).ok());
  Workspace back;
  ASSERT_TRUE(read(back).ok());
  EXPECT_EQ(back.settings.data_file_name, "peaks.dat");
  EXPECT_EQ(back.settings.output_file_name, "fit.adx");
  EXPECT_EQ(back.settings.options.fit_tolerance, 1e-4);
  EXPECT_EQ(back.settings.options.standard_deviation, 0.5);
  EXPECT_EQ(back.settings.options.param_update, 5);
  EXPECT_EQ(back.settings.options.graph_update, 50);
  EXPECT_EQ(back.settings.options.max_no_iterations, 1000);
  EXPECT_EQ(back.settings.options.fit_connect_points, 0);
  EXPECT_EQ(back.settings.options.data_colour, 1);
  EXPECT_EQ(back.settings.options.residual_type, OBJ_CHI_FIXED_SD);
  EXPECT_EQ(back.settings.options.std_dev_column, 4);
  EXPECT_EQ(back.settings.options.x_axis_log, 1);
  EXPECT_EQ(back.settings.fitfn_kind, FITFN_INTERPRETED);
  EXPECT_EQ(back.settings.function_file_name, "model.c");
  // Compares the texts, the kinds and the order of the regions at once.
  EXPECT_EQ(regions_of(back), regions_of(ws));
  ASSERT_EQ(back.params.nparams, 2);
  EXPECT_EQ(back.params.value[1], 5);
  EXPECT_EQ(back.params.increment[1], 0.5);
  EXPECT_EQ(back.params.label[1], " //width");  // one blank in front from now on
  EXPECT_EQ(back.params.value[2], -0.25);
  EXPECT_EQ(back.params.lower_limit[2], -10);
  EXPECT_EQ(back.params.upper_limit[2], 10);
  EXPECT_FALSE(back.params.label[2]);
}

TEST_F(StateFile, SavingFewerParametersKeepsForeignLinesAndComments) {
  put("state.ini", fixture("hand_edited.ini"));
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  ASSERT_EQ(ws.params.nparams, 5);
  EXPECT_EQ(ws.settings.data_file_name, "old.dat");
  EXPECT_EQ(ws.params.label[1], " //amp");
  // Only the count is lowered; the table still holds parameters 4 and 5, so the writer has to go
  // by nparams to drop their lines.
  ws.params.nparams = 3;
  ASSERT_TRUE(write(ws).ok());
  EXPECT_EQ(slurp("state.ini"), fixture("hand_edited_saved_3.ini"));
}

TEST_F(StateFile, StaleRegionAndParameterLinesGoDuplicatesIncluded) {
  Workspace ws;
  read_text(ws,
            "include zone 0  1 1 2 2\nexclude zone 0  3 3 4 4\nexclude zone 1  5 5 6 6\n"
            "parameter 1  1\nparameter 2  2\nparameter 2  2\nincrement 2  9\nkeep me\n");
  // Zone 0 is there as include and as exclude but makes one region; together with zone 1 that is
  // two.
  ASSERT_EQ(regions_of(ws).size(), 2u);
  // Empties the regions and the parameters, after which no zone, parameter or increment line has
  // an owner. Each has to go, the ones ignored in reading too, or the next read would bring a
  // deleted entry back.
  remove_all_regions(ws);
  release_contents(ws);
  ASSERT_TRUE(write(ws).ok());
  const std::string saved = slurp("state.ini");
  EXPECT_EQ(saved.find("zone"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("parameter"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("increment"), std::string::npos) << saved;
  EXPECT_NE(saved.find("keep me\n"), std::string::npos);
  Workspace back;
  ASSERT_TRUE(read(back).ok());
  EXPECT_TRUE(back.view.region_ring.empty());
  EXPECT_EQ(back.params.nparams, 0);
}

TEST_F(StateFile, RegionChangingKindKeepsItsPlace) {
  Workspace ws;
  read_text(ws, "a\nexclude zone 0  1 1 2 2\nb\n");
  // The kind is part of the key, so the change turns the "exclude zone 0" line into an "include
  // zone 0" line. It has to replace the old line between a and b and not be added at the end.
  ws.view.region_ring.current()->mark = 1;
  ASSERT_TRUE(write(ws).ok());
  EXPECT_EQ(slurp("state.ini").substr(0, 28), "a\ninclude zone 0  1 1 2 2\nb\n");
}

TEST_F(StateFile, FitFunctionKeyIsExactlyOne) {
  Workspace ws;
  read_text(ws, "custom dll file name  a.so\nx\ncustom dll file name  b.so\n");
  // Saving under the other kind removes both old lines. The new key takes the place of the first
  // one, at the top of the file; a leftover plug-in line would make the kind ambiguous.
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  ws.settings.function_file_name = "m.c";
  ASSERT_TRUE(write(ws).ok());
  const std::string saved = slurp("state.ini");
  EXPECT_EQ(saved.find("custom dll"), std::string::npos);
  EXPECT_EQ(saved.substr(0, 30), "interp function file name  m.c");
  Workspace back;
  ASSERT_TRUE(read(back).ok());
  EXPECT_EQ(back.settings.fitfn_kind, FITFN_INTERPRETED);
}

TEST_F(StateFile, AnotherNameIsCopiedToQvexIni) {
  Workspace ws;
  fill_sample(ws);
  // The name is not "qvex.ini", so the same content is written twice.
  ASSERT_TRUE(write(ws, "other.ini").ok());
  EXPECT_EQ(slurp("other.ini"), fixture("state_fresh.ini"));
  EXPECT_EQ(slurp("qvex.ini"), fixture("state_fresh.ini"));
}

TEST_F(StateFile, WithoutTheCopyOnlyTheNamedFileIsWritten) {
  Workspace ws;
  fill_sample(ws);
  put("qvex.ini", "# the window's copy\n");
  ASSERT_TRUE(write_state(state_parts(ws), kWindowSettingsFile, "other.ini", program_dir_,
                          DefaultCopy::kSkip)
                  .ok());
  EXPECT_EQ(slurp("other.ini"), fixture("state_fresh.ini"));
  // The earlier content is still there, so the file was neither replaced nor merged into.
  EXPECT_EQ(slurp("qvex.ini"), "# the window's copy\n");
}

// A file written on another system: every value loses the CR of its line end.
TEST_F(StateFile, CrLfLineEndsAreNoPartOfTheValues) {
  Workspace ws;
  // The CR has to go from names, region texts, labels and numbers alike. Left in a file name, it
  // would name a file that does not exist.
  read_text(ws,
            "data file name  decay.dat\r\n"
            "interp function file name  fitfunc.c\r\n"
            "exclude zone 0  1 2 3 4\r\n"
            "parameter 1  2.5 //amplitude\r\n"
            "upper limit 1  10\r\n");
  EXPECT_EQ(ws.settings.data_file_name, "decay.dat");
  EXPECT_EQ(ws.settings.function_file_name, "fitfunc.c");
  EXPECT_EQ(regions_of(ws), (std::vector<std::pair<std::string, int>>{{"1 2 3 4", 0}}));
  ASSERT_TRUE(ws.params.label[1]);
  EXPECT_EQ(*ws.params.label[1], " //amplitude");
  EXPECT_EQ(ws.params.value[1], 2.5);
  EXPECT_EQ(ws.params.upper_limit[1], 10);
}

// The target of a link that points nowhere yet is created; the link stays.
TEST_F(StateFile, DanglingLinkGetsItsTargetCreated) {
  std::filesystem::create_directory("real");
  std::filesystem::create_symlink("real/state.ini", "state.ini");
  // A relative link target counts from the folder of the link, so this one leads to
  // real/chain.ini. Together with the next link it makes a chain of two steps.
  std::filesystem::create_symlink("../real/chain.ini", "real/link.ini");
  std::filesystem::create_symlink("real/link.ini", "chain.ini");
  Workspace ws;
  fill_sample(ws);
  for (const char* name : {"state.ini", "chain.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(
        write_state(state_parts(ws), kWindowSettingsFile, name, program_dir_, DefaultCopy::kSkip)
            .ok());
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(slurp(name), fixture("state_fresh.ini"));
  }
  EXPECT_EQ(slurp("real/state.ini"), fixture("state_fresh.ini"));
  EXPECT_EQ(slurp("real/chain.ini"), fixture("state_fresh.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink("real/link.ini"));
  // a loop of links is no place to write
  std::filesystem::create_symlink("loop2.ini", "loop1.ini");
  // The two links lead to each other, so following them never reaches a file. The write has to
  // give up with the usual message and must not replace the link.
  std::filesystem::create_symlink("loop1.ini", "loop2.ini");
  Status s = write_state(state_parts(ws), kWindowSettingsFile, "loop1.ini", program_dir_,
                         DefaultCopy::kSkip);
  EXPECT_EQ(s.message, "unable to write to loop1.ini");
  EXPECT_TRUE(std::filesystem::is_symlink("loop1.ini"));
}

TEST_F(StateFile, QvexIniIsWrittenOnce) {
  Workspace ws;
  fill_sample(ws);
  ASSERT_TRUE(write(ws, "qvex.ini").ok());
  EXPECT_EQ(slurp("qvex.ini"), fixture("state_fresh.ini"));
  // Counts the directory's entries: a single one means no second copy under another name and no
  // temporary file left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
}

// Each target has its own code: 254 for the state file, 253 for the copy and 255 for the settings
// file, as the next test shows.
TEST_F(StateFile, WriteFailureMessages) {
  put("afile", "x");
  Workspace ws;
  fill_sample(ws);

  Status s = write(ws, "afile/state.ini");
  EXPECT_EQ(s.code, 254);
  EXPECT_EQ(s.message, "unable to write to afile/state.ini");
  EXPECT_TRUE(exists("qvex.ini"));  // the copy is still made

  std::filesystem::remove("qvex.ini");
  // A directory of that name cannot be replaced by a file, which makes only the copy fail.
  std::filesystem::create_directory("qvex.ini");
  s = write(ws, "other.ini");
  EXPECT_EQ(s.code, 253);
  EXPECT_EQ(s.message, "unable to write to qvex.ini");
  EXPECT_TRUE(exists("other.ini"));

  s = write(ws, "afile/state.ini");  // both fail: the state file is reported
  EXPECT_EQ(s.code, 254);
  EXPECT_EQ(s.message, "unable to write to afile/state.ini");
}

TEST_F(StateFile, SettingsFailureStopsTheWholeWrite) {
  put("afile", "x");
  Workspace ws;
  fill_sample(ws);
  // With a changed placement the settings file is written too, and before the state file. Its
  // failure ends the whole write, so neither state file appears.
  ws.settings.placement.placement_unchanged = false;
  Status s = write_state(state_parts(ws), "afile/qvex.cfg", "state.ini", "");
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(s.message, "unable to write to afile/qvex.cfg");
  EXPECT_FALSE(exists("state.ini"));
  EXPECT_FALSE(exists("qvex.ini"));
}

TEST_F(StateFile, ReadOnlyDirectoryLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  std::filesystem::create_directory("ro");
  put("ro/state.ini", "# old\n");
  // Without write permission on the directory no entry can be added or replaced in it, though the
  // old file itself could be written.
  chmod("ro", 0555);
  Workspace ws;
  fill_sample(ws);
  Status s = write(ws, "ro/state.ini");
  // Restored before the checks and the cleanup: TearDown gives permissions back to the scratch
  // directory itself but not to folders inside it, and the file in "ro" could not be removed.
  chmod("ro", 0755);
  EXPECT_EQ(s.code, 254);
  EXPECT_EQ(s.message, "unable to write to ro/state.ini");
  EXPECT_EQ(slurp("ro/state.ini"), "# old\n");
}

TEST_F(StateFile, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  put("state.ini", "# protected\n");
  // The directory stays writable, so renaming a new file over this one would succeed. Refusing it
  // takes a look at the permissions of the file itself.
  chmod("state.ini", 0444);
  Workspace ws;
  EXPECT_EQ(write(ws).code, 254);
  EXPECT_EQ(slurp("state.ini"), "# protected\n");
}

TEST_F(StateFile, ReplacingKeepsPermissionsAndLinks) {
  put("real.ini", "# mine\n");
  chmod("real.ini", 0640);
  std::filesystem::create_symlink("real.ini", "state.ini");
  Workspace ws;
  fill_sample(ws);
  ASSERT_TRUE(write(ws).ok());
  EXPECT_TRUE(std::filesystem::is_symlink("state.ini"));
  // The link's target gets the new content and the link is not turned into a file. The old comment
  // stays on top, with the new keys after it.
  EXPECT_EQ(slurp("real.ini"), "# mine\n" + fixture("state_fresh.ini"));
  struct stat st;
  ASSERT_EQ(stat("real.ini", &st), 0);
  // Masks out the file type bits and compares the permissions alone; a newly made file would not
  // have 0640 by itself.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write that runs out of room (here: the file size limit) leaves the old file
// whole and no temporary file behind.
TEST_F(StateFile, FullDiskLeavesTheOldFileWhole) {
  std::string old = "# old state\n";
  // Comes to 3302 bytes. The lines are kept on saving, so the new file must pass the limit of 1024
  // set below.
  for (int i = 0; i < 200; ++i) old += "foreign line " + std::to_string(i) + "\n";
  put("state.ini", old);
  Workspace ws;
  fill_sample(ws);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which would end the test program by default. With the signal
  // ignored, the write call reports an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status s = write(ws);
  // Put back before any check, as the limit holds for the whole process, including a test log
  // written to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(s.code, 254);
  EXPECT_EQ(slurp("state.ini"), old);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, hence the sort. The one name left shows that neither
  // a temporary file nor "qvex.ini" remained.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state.ini"}));  // the copy failed too
}

TEST_F(StateFile, LooksInTheProgramDirectoryWhenNotHere) {
  std::filesystem::create_directory("bin");
  put("bin/state.ini", "# shipped\ndata file name  shipped.dat\n");
  program_dir_ = (dir() / "bin").string();
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  EXPECT_EQ(ws.settings.data_file_name, "shipped.dat");
  // With the file in both places, the one in the current directory is read.
  put("state.ini", "data file name  here.dat\n");
  Workspace here;
  ASSERT_TRUE(read(here).ok());
  EXPECT_EQ(here.settings.data_file_name, "here.dat");
  // A first write goes to the current directory and keeps the shipped lines.
  std::filesystem::remove("state.ini");
  ASSERT_TRUE(write(ws).ok());
  // rfind with position 0 can match only at the start, so this tests that the file begins with the
  // shipped lines, its comment included. They are taken over as the base of the new file, while
  // the shipped file itself is not changed.
  EXPECT_EQ(slurp("state.ini").rfind("# shipped\ndata file name  shipped.dat\n", 0), 0u);
  EXPECT_EQ(slurp("bin/state.ini"), "# shipped\ndata file name  shipped.dat\n");
}

TEST_F(StateFile, BinaryJunkDoesNotHurt) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>(random()));
    // Every second round puts the junk behind real keys, so that it reaches the parsing of values
    // and boxes and is not just passed over as foreign lines.
    if (round % 2) junk = "parameter 1  " + junk + "\nexclude zone 0 " + junk;
    put("state.ini", junk);
    Workspace ws;
    EXPECT_TRUE(read(ws).ok());
    // No more than parameter 1 is offered in the odd rounds. The status has to be ok in both
    // directions, whatever the bytes are.
    EXPECT_LE(ws.params.nparams, 1);
    EXPECT_LE(ws.settings.data_file_name.size(), kMaxValueText);
    EXPECT_TRUE(write(ws).ok());
  }
}

TEST_F(StateFile, MegabyteLinesAreBoundedAndKept) {
  const std::string huge(2 * 1024 * 1024, 'x');
  put("state.ini", "data file name  " + huge + "\nparameter 1  2 //" + huge + "\n" + huge + "\n");
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  // Values and labels are cut at kMaxValueText characters, while a foreign line is never
  // shortened: the 2 MB one is found whole after saving.
  EXPECT_EQ(ws.settings.data_file_name, std::string(kMaxValueText, 'x'));
  ASSERT_EQ(ws.params.nparams, 1);
  EXPECT_EQ(ws.params.label[1]->size(), kMaxValueText);
  ASSERT_TRUE(write(ws).ok());
  EXPECT_NE(slurp("state.ini").find("\n" + huge + "\n"), std::string::npos);
}

TEST_F(StateFile, HundredThousandParameterLinesInAnyOrder) {
  std::vector<int> order(100000);
  for (int i = 0; i < 100000; ++i) order[i] = i + 1;
  // In shuffled order, a reader that expects parameter n + 1 behind parameter n finds next to
  // nothing. The seed is fixed here as well.
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  std::string file;
  for (int i : order) file += "parameter " + std::to_string(i) + "  " + std::to_string(i) + "\n";
  put("state.ini", file);
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  // The table takes 100 parameters and reading stops there, although the numbers go on without a
  // gap.
  ASSERT_EQ(ws.params.nparams, 100);
  EXPECT_EQ(ws.params.value[1], 1);
  EXPECT_EQ(ws.params.value[100], 100);
  ASSERT_TRUE(write(ws).ok());
  const std::string saved = slurp("state.ini");
  // Numbers above 100 are never parameters: their lines stay as they are.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 100000 + 3 * 100 + 17);
  EXPECT_NE(saved.find("\nparameter 101  101\n"), std::string::npos);
  // The increment is 7 / 3, written with the 17 digits it needs, and its line goes directly behind
  // its parameter.
  EXPECT_NE(saved.find("\nparameter 7  7          \nincrement 7  2.3333333333333335\n"),
            std::string::npos);
}

TEST_F(StateFile, HundredThousandRegions) {
  std::string file;
  // Even numbers are exclude zones and odd ones include zones. Regions have no cap like the 100 of
  // the parameters.
  for (int z = 0; z < 100000; ++z)
    file += (z % 2 ? "include zone " : "exclude zone ") + std::to_string(z) + "  0 0 1 1\n";
  put("state.ini", file);
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  EXPECT_EQ(ws.view.region_ring.count(), 100000);
  // Takes away the newest region, number 99999, so just that line has to go and the other numbers
  // stay as they are.
  remove_last_region(ws);
  ASSERT_TRUE(write(ws).ok());
  const std::string saved = slurp("state.ini");
  EXPECT_EQ(saved.find("zone 99999 "), std::string::npos);
  EXPECT_NE(saved.find("include zone 99997  0 0 1 1\n"), std::string::npos);
}

TEST_F(StateFile, ManyDuplicatedRegionLines) {
  std::string file;
  for (int z = 0; z < 50000; ++z) {
    const std::string line = "exclude zone " + std::to_string(z) + "  0 0 1 1\n";
    // Each region stands twice, 100000 lines in all. Searching the whole file anew for each region
    // would mean about five billion line visits.
    file += line + line;
  }
  put("state.ini", file);
  Workspace ws;
  ASSERT_TRUE(read(ws).ok());
  EXPECT_EQ(ws.view.region_ring.count(), 50000);
  ASSERT_TRUE(write(ws).ok());
  const std::string saved = slurp("state.ini");
  // One line per region is left, plus the 17 lines for options and file names that a workspace
  // without parameters writes.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 50000 + 17);
}

}  // namespace
}  // namespace qvex
