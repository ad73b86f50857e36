// End-to-end runs of the built qvex-fit on small workspaces.
#include "qvex_fit_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace qvex_fit_test;

TEST_F(QvexFitTest, FitsTheDecayAndPrintsTheResult) {
  decay_workspace();
  Outcome r = run("--quiet --vary 2,3");
  ASSERT_EQ(r.status, 0) << r.err;
  auto out = lines(r.out);
  // The size is asserted before the lines are used by index: iterations, error, then P1 to P3 at 2
  // to 4.
  ASSERT_EQ(out.size(), 5u) << r.out;
  EXPECT_EQ(out[0].rfind("iterations ", 0), 0u);
  EXPECT_GT(value_of(out[0]), 10);
  EXPECT_EQ(out[1].rfind("error ", 0), 0u);
  EXPECT_LT(value_of(out[1]), 1e-3);
  // P1 is not in --vary 2,3, so its start value must come out untouched and can be compared as
  // text. A label follows its value after a tab.
  EXPECT_EQ(out[2], "P1 0\tstart");
  EXPECT_NEAR(value_of(out[3]), 10.0, 0.05);
  EXPECT_NE(out[3].find("\tamplitude"), std::string::npos);
  EXPECT_NEAR(value_of(out[4]), 2.5, 0.02);
  EXPECT_EQ(out[4].find('\t'), std::string::npos);  // no label
  EXPECT_EQ(r.err, "");                             // --quiet: not even "fit done"
}

// How a fit ended is said in words; --quiet keeps the endings a user must know of.
TEST_F(QvexFitTest, TheEndOfEveryFitIsSaidInWords) {
  decay_workspace();
  // The text is the whole of stderr and is compared for equality, so an extra note or progress
  // line fails the case.
  struct Ending {
    const char* args;
    std::string err;
  } endings[] = {
      {"--vary 2,3", "fit done\n"},
      {"--vary 2,3 --quiet", ""},
      {"--vary 2,3 --max-iterations 7", "iteration limit reached after 7 iterations\n"},
      {"--vary 2,3 --max-iterations 7 --quiet", "iteration limit reached after 7 iterations\n"},
  };
  // A refresh interval of 1000 keeps progress lines out of these short fits, which leaves the
  // ending alone on stderr. It is put in front so that it stands before the rest of the state.
  write("qvex.ini", "param update  1000\n" + slurp(dir_ / "qvex.ini"));
  for (const auto& e : endings) {
    SCOPED_TRACE(e.args);
    Outcome r = run(e.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, e.err);
  }
}

TEST_F(QvexFitTest, EvaluateReportsIterationsZeroAndTheCurrentError) {
  decay_workspace();
  Outcome r = run("--evaluate --objective sad");
  ASSERT_EQ(r.status, 0) << r.err;
  auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "iterations 0");
  EXPECT_GT(value_of(out[1]), 0.1);
  EXPECT_EQ(out[3], "P2 8\tamplitude");
}

// Into a file, progress is a line at most once a second: a quick fit prints the
// first refresh only, however often the status is refreshed.
TEST_F(QvexFitTest, ProgressLinesGoToStderrAtMostOnceASecond) {
  // With a refresh at every iteration the clock alone holds the lines back, and 20 iterations
  // would otherwise give 20 lines.
  decay_workspace("param update  1\n");
  Outcome r = run("--vary 2,3 --max-iterations 20");
  ASSERT_EQ(r.status, 0) << r.err;
  auto err = lines(r.err);
  // One progress line, from the first iteration, and the line that tells how the fit ended.
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0].rfind("iteration 1  best ", 0), 0u);
  EXPECT_NE(err[0].find(" worst "), std::string::npos);
  EXPECT_EQ(err[1], "iteration limit reached after 20 iterations");
  EXPECT_EQ(lines(r.out)[0], "iterations 20");
}

TEST_F(QvexFitTest, WritesReportsAndSavesTheState) {
  decay_workspace();
  Outcome r =
      run("--quiet --vary 2,3 --results r.txt --params p.txt --ardex a.adx --save-as saved.ini");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(slurp(dir_ / "r.txt")).size(), 101u);
  auto params = lines(slurp(dir_ / "p.txt"));
  // One line per parameter in their order, without the two heading lines of standard output, so
  // the amplitude P2 is at index 1.
  ASSERT_EQ(params.size(), 3u);
  EXPECT_NEAR(std::strtod(params[1].c_str(), nullptr), 10.0, 0.05);
  EXPECT_EQ(slurp(dir_ / "a.adx").rfind("// Qvex output file for Ardex \n\n", 0), 0u);
  std::string saved = slurp(dir_ / "saved.ini");
  // The saved state must still carry the names of the plug-in and of the output file, not just the
  // fitted numbers.
  EXPECT_NE(saved.find("custom dll file name  decay1.so"), std::string::npos);
  EXPECT_NE(saved.find("output file name  out.adx"), std::string::npos);
  // the saved workspace evaluates to the fitted error
  Outcome again = run("--evaluate saved.ini");
  ASSERT_EQ(again.status, 0) << again.err;
  // Only the first six characters are compared, "P2 " and three of the value: 9.9987 and 9.9991
  // both give "P2 9.9".
  EXPECT_EQ(lines(again.out)[3].substr(0, 6), lines(r.out)[3].substr(0, 6));

  // "-" writes the state to standard output after the result lines, as the new
  // file would have it, and writes no file
  fs::remove(dir_ / "saved.ini");
  // The reference for the next run. --save-as leaves qvex.ini as it is, so both fits begin from
  // the same state and must print the same lines.
  Outcome file = run("--quiet --vary 2,3 --save-as saved.ini");
  Outcome to_stdout = run("--quiet --vary 2,3 --save-as -");
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  // The output has to be the result lines followed directly by the state, byte for byte, with
  // nothing between them.
  EXPECT_EQ(to_stdout.out, file.out + slurp(dir_ / "saved.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

TEST_F(QvexFitTest, FailuresReportTheirMessageAndExitOne) {
  // The state is written to qvex.ini, which args may pass over by naming another file. The message
  // needs to be only a part of stderr.
  struct Case {
    const char* name;
    std::string state;
    std::string args;
    std::string message;
  } cases[] = {
      {"missing data",
       "data file name  nosuch.dat\ncustom dll file name  decay1.so\nparameter 1  1\n", "--quiet",
       "Cannot open file nosuch.dat"},
      {"missing plug-in",
       "data file name  d.dat\ncustom dll file name  nosuch.so\nparameter 1  1\n", "--quiet",
       "cannot load dll nosuch.so"},
      {"wrong parameter count",
       "data file name  d.dat\ncustom dll file name  decay1.so\nparameter 1  1\n", "--quiet",
       "Wrong number of parameters"},
      {"nothing to vary", "data file name  d.dat\ncustom dll file name  decay1.so\n", "--quiet",
       "no parameters marked"},
      {"missing state file", "", "--quiet nosuch.ini", "Cannot open file nosuch.ini"},
      {"a device as data file",
       "data file name  /dev/zero\ncustom dll file name  decay1.so\nparameter 1  1\n", "--quiet",
       "Cannot open file /dev/zero"},
      {"a device as state file", "", "--quiet /dev/zero", "Cannot open file /dev/zero"},
  };
  // The /dev/zero cases need the refusal to come on opening: the device delivers bytes without
  // end, so a reader that waits for the end of the file would hang.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.dat", "1 2\n2 3\n3 4\n");
    write("qvex.ini", c.state);
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A failed run prints no result lines, so a script that reads standard output cannot take half
    // a result for a whole one.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(QvexFitTest, APlugInThatCannotBeLoadedSaysWhy) {
  write("d.dat", "1 2\n2 3\n3 4\n");
  write("decay.dat", std::string(200, 'x') + "\n");  // long enough to be read as a header
  write("qvex.ini", "data file name  d.dat\ncustom dll file name  decay.dat\nparameter 1  1\n");
  Outcome r = run("--quiet");
  EXPECT_EQ(r.status, 1);
  auto err = lines(r.err);
  ASSERT_GE(err.size(), 2u) << r.err;
  // The first line is the program's own message; the second is the reason given by the system's
  // loader, so it is searched for two words and not compared whole.
  EXPECT_EQ(err[0], "cannot load dll decay.dat");
  EXPECT_NE(err[1].find("decay.dat"), std::string::npos) << err[1];
  EXPECT_NE(err[1].find("ELF"), std::string::npos) << err[1];

  // --check says why as well, a finding a line
  Outcome check = run("--check");
  EXPECT_EQ(check.status, 1);
  auto out = lines(check.out);
  // With --check the findings go to standard output, each with the name of the state file in
  // front, and the loader's reason is a finding of its own.
  auto at = std::find(out.begin(), out.end(),
                      "qvex.ini: the fit function does not load: cannot load dll decay.dat");
  ASSERT_NE(at, out.end()) << check.out;
  // Makes sure there is a line after the finding before at[1] reads it.
  ASSERT_NE(at + 1, out.end()) << check.out;
  EXPECT_EQ(at[1], "qvex.ini: " + err[1]);
}

TEST_F(QvexFitTest, ListsTheDeliveredPlugIns) {
  Outcome r = run("--list-plugins");
  ASSERT_EQ(r.status, 0) << r.err;
  auto out = lines(r.out);
  // The count is exact: a plug-in added to the delivered ones needs a new number here, even if it
  // is not in the table below.
  ASSERT_EQ(out.size(), 11u) << r.out;
  struct Want {
    const char* start;
  } wants[] = {
      {"cauchy1.so\t4 parameters\t0 additional columns\tThis function calculates a cauchian."},
      {"decay1.so\t3 parameters\t0 additional columns\tThis function calculates an exponential"},
      {"gaussian5.so\t16 parameters\t0 additional columns\t"},
      {"gaussian9.so\t28 parameters\t0 additional columns\t"},
      {"mtpool.so\t6 parameters\t2 additional columns\t"},
      {"gaasrho.so\t5 parameters\t4 additional columns\t"},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.start);
    bool found = false;
    // Each entry is the beginning of a line, so a description may change behind the part given
    // here. The order of the plug-ins does not matter.
    for (const auto& line : out) found = found || line.rfind(w.start, 0) == 0;
    EXPECT_TRUE(found) << r.out;
  }
  Outcome info = run("--plugin-info decay1.so");
  ASSERT_EQ(info.status, 0) << info.err;
  auto text = lines(info.out);
  ASSERT_EQ(text.size(), 5u) << info.out;
  EXPECT_EQ(text[1], "It requires 3 parameters as follows:");
  Outcome bare = run("--plugin-info decay1");  // the name as --list-plugins shows it, less .so
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out, info.out);
  EXPECT_EQ(run("--plugin-info nosuch.so").status, 1);
}

TEST_F(QvexFitTest, ResultsTsvAndGnuplotScript) {
  decay_workspace();
  // The zone is given as two corners, x and y of each: from x = -1 to 2 over a y range wide enough
  // for the data. Points up to x = 2 must therefore be marked 0 in the last column.
  write("qvex.ini", slurp(dir_ / "qvex.ini") + "exclude zone 0  -1 -1e9 2 1e9\n");
  Outcome r = run("--quiet --vary 2,3 --results-tsv=r.tsv --gnuplot plot.gp");
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = lines(slurp(dir_ / "r.tsv"));
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], "x\ty\tfit\tresidual\tused");
  int used = 0, unused = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    double x, y, fit, residual;
    int flag;
    ASSERT_EQ(
        std::sscanf(rows[i].c_str(), "%lf\t%lf\t%lf\t%lf\t%d", &x, &y, &fit, &residual, &flag), 5)
        << rows[i];
    // Exact equality of doubles is meant: it holds only if the table prints enough digits for y,
    // fit and residual to be read back as the values they were.
    EXPECT_EQ(residual, fit - y);
    EXPECT_EQ(flag, x <= 2 ? 0 : 1) << rows[i];
    (flag ? used : unused)++;
  }
  // Both counts must be above zero; otherwise a table with the same flag in all rows could pass if
  // the data lay on one side of x = 2.
  EXPECT_GT(used, 0);
  EXPECT_GT(unused, 0);
  std::string script = slurp(dir_ / "plot.gp");
  EXPECT_NE(script.find("'r.tsv'"), std::string::npos) << script;
  // gnuplot is optional. The shell's "command -v" gives 0 if it is installed, and without it just
  // this part is left out.
  if (std::system("command -v gnuplot >/dev/null 2>&1") == 0) {
    // The dumb terminal draws with characters, so the script runs on a machine without a display.
    std::string cmd =
        "cd '" + dir_.string() + "' && gnuplot -e \"set terminal dumb\" plot.gp >gp.out 2>gp.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(dir_ / "gp.err");
    EXPECT_EQ(slurp(dir_ / "gp.err"), "");
  }
  // "-" writes to standard output, after the result lines
  Outcome to_stdout = run("--quiet --evaluate --results-tsv -");
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  // The line end in front of the heading shows that something was printed before the table, which
  // is the result lines.
  EXPECT_NE(to_stdout.out.find("\nx\ty\tfit\tresidual\tused\n"), std::string::npos);
}

// A script in another folder finds its table whether gnuplot runs in the
// script's folder or in the folder it was written from.
TEST_F(QvexFitTest, AGnuplotScriptFindsItsTableFromAnyFolder) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  decay_workspace();
  // The blank in the folder name is deliberate: the script has to quote the path of its table.
  fs::create_directories(dir_ / "out dir/plots");
  const struct {
    const char* options;
    const char* script;
  } cases[] = {
      {"--results-tsv 'out dir/r.tsv' --gnuplot 'out dir/p.gp'", "out dir/p.gp"},
      {"--results-tsv 'out dir/r.tsv' --gnuplot 'out dir/plots/p.gp'", "out dir/plots/p.gp"},
      {"--results-tsv \"$PWD/out dir/r.tsv\" --gnuplot 'out dir/plots/p.gp'", "out dir/plots/p.gp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(run(std::string("--quiet --evaluate ") + c.options).status, 0);
    const fs::path script = dir_ / c.script;
    // Three places to run from: the folder the script was written from, the script's own folder,
    // and the root, where a relative name of the table leads nowhere.
    for (const fs::path& from : {dir_, script.parent_path(), fs::path("/")}) {
      SCOPED_TRACE(from.string());
      // The script is named as a user would name it from there: relative from the workspace, by
      // its full path from the root. In its own folder the command below uses the bare file name
      // instead.
      const std::string shown = from == dir_ ? std::string(c.script) : script.string();
      std::string cmd = "cd '" + from.string() + "' && gnuplot -e \"set terminal dumb\" '" +
                        (from == script.parent_path() ? script.filename().string() : shown) +
                        "' >'" + (dir_ / "gp.out").string() + "' 2>'" + (dir_ / "gp.err").string() +
                        "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      // The exit status alone is not relied on: a table that is not found would leave a message
      // here, and then the script is shown.
      EXPECT_EQ(slurp(dir_ / "gp.err"), "") << slurp(script);
    }
  }
}

// Files the state names are found beside it, so a workspace folder works from
// anywhere; the state keeps the names as they were written.
TEST_F(QvexFitTest, AStateFileInAnotherFolderFindsItsFiles) {
  decay_workspace();
  fs::create_directories(dir_ / "ws");
  // Moved and not copied: with no decay.dat left in the current folder, the runs can succeed only
  // by looking beside the state file.
  fs::rename(dir_ / "decay.dat", dir_ / "ws/decay.dat");
  fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c", dir_ / "ws/fitfunc.c");
  std::string state = slurp(dir_ / "qvex.ini");
  fs::remove(dir_ / "qvex.ini");
  write("ws/plugin.ini", state);
  // 31 is the length of the text searched for, so the whole plug-in line is swapped for the
  // interpreted function. The same replacement is used in later tests.
  state.replace(state.find("custom dll file name  decay1.so"), 31,
                "interp function file name  fitfunc.c");
  write("ws/interp.ini", state);
  Outcome plugin = run("--quiet --vary 2,3 --save ws/plugin.ini");
  ASSERT_EQ(plugin.status, 0) << plugin.err;
  Outcome interpreted = run("--quiet --vary 2,3 ws/interp.ini");
  ASSERT_EQ(interpreted.status, 0) << interpreted.err;
  // Plug-in and interpreted source compute the same decay from the same start, so the printed text
  // must be equal. interp.ini was written before the first run saved its result into plugin.ini.
  EXPECT_EQ(interpreted.out, plugin.out);
  // The name must still be the bare decay.dat, not ws/decay.dat, or the folder could not be moved
  // as a whole.
  EXPECT_NE(slurp(dir_ / "ws/plugin.ini").find("data file name  decay.dat\n"), std::string::npos);
}

TEST_F(QvexFitTest, CheckReportsWhatIsWrongWithoutFitting) {
  decay_workspace();
  Outcome good = run("--check");
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_EQ(good.out, "qvex.ini: no problems found\n");

  const std::string fine = slurp(dir_ / "qvex.ini");
  write("qvex.ini",
        "Fit Tolerance  1e-6\nparam update  often\nresidual type  9\n"
        "fit tolerance  -1\nexclude zone 0  1 2 x\n" +
            fine + "lower limit 3  5\nupper limit 3  9\n");
  Outcome bad = run("--check");
  EXPECT_EQ(bad.status, 1) << bad.err;
  auto out = lines(bad.out);
  std::vector<std::string> want = {
      "qvex.ini: line 1: \"Fit Tolerance\" is not a key; the key is written \"fit tolerance\" "
      "(lower "
      "case, one blank between words)",
      "qvex.ini: line 2: the value of \"param update\" is not a number: \"often\"",
      "qvex.ini: fit_tolerance must be greater than 0",
      "qvex.ini: residual_type must be 0 to 4",
      "qvex.ini: line 5: region \"exclude zone 0\" does not read as four numbers: \"1 2 x\"",
  };
  // The findings are compared as whole lines but in no fixed order, and further findings do not
  // disturb the test. The one about the limits is matched by a part of its text further down.
  for (const auto& w : want) {
    SCOPED_TRACE(w);
    EXPECT_NE(std::find(out.begin(), out.end(), w), out.end()) << bad.out;
  }
  bool limits = false;
  for (const auto& line : out)
    limits = limits || line.find("P3 lies outside its limits") != std::string::npos;
  EXPECT_TRUE(limits) << bad.out;
  // 19 is the length of "Fit Tolerance  1e-6", the first faulty line: --check must leave it as
  // written and not correct the key.
  EXPECT_EQ(slurp(dir_ / "qvex.ini").substr(0, 19), "Fit Tolerance  1e-6");  // nothing written

  write("qvex.ini",
        "data file name  nosuch.dat\ncustom dll file name  decay1.so\nparameter 1  1\n");
  Outcome missing = run("--check");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("the data file does not load: Cannot open file nosuch.dat"),
            std::string::npos)
      << missing.out;
}

// The chi-square objective with a standard deviation column reads a column of
// the data: one beyond the file's columns stops the fit before it starts, and
// --check says so; a column of the file fits.
TEST_F(QvexFitTest, AStandardDeviationColumnBeyondTheDataStopsTheFit) {
  decay_workspace();
  std::string state = slurp(dir_ / "qvex.ini");
  // Type 4 is the chi-square that takes its deviations from a column. Columns count from 0, so a
  // file of x and y has columns 0 and 1 and the default 3 is beyond it.
  state.replace(state.find("residual type  0"), 16, "residual type  4");
  write("qvex.ini", state);  // and the default column 3 of an x, y file
  Outcome r = run("--quiet --save");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "data file has only 2 columns\n");
  // A refused fit must not save, even though --save was given.
  EXPECT_EQ(slurp(dir_ / "qvex.ini"), state);
  Outcome check = run("--check");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(
      lines(check.out),
      std::vector<std::string>{"qvex.ini: the standard deviation column 3 (counted from 0) is "
                               "not a column of the data: data file has only 2 columns"})
      << check.out;

  // x, y and sigma, fitted by a function that takes the extra column: column 2
  // is the sigma column, column 3 is still beyond the data
  std::string source = slurp(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c");
  // The source has to announce one additional column and declare dat2 for it; the next replacement
  // does the second half. The lengths 14 and 6 are those of the texts searched for.
  source.replace(source.find("#define NADD 0"), 14, "#define NADD 1");
  source.replace(source.find("*datt;"), 6, "*datt,*dat2;");
  write("sigma.c", source);
  std::string sigma;
  for (int i = 0; i < 20; ++i) {
    const double x = 0.25 * i;
    char line[64];
    // A decay of amplitude 8 and constant 1.5 with an error of 0.05 that changes sign from row to
    // row, and 0.1 as the deviation in the third column, which is column 2.
    std::snprintf(line, sizeof line, "%g %.6f 0.1\n", x,
                  8.0 * std::exp(-x / 1.5) + (i % 2 ? 0.05 : -0.05));
    sigma += line;
  }
  write("sigma.dat", sigma);
  std::string sigma_state = state;
  sigma_state.replace(sigma_state.find("decay.dat"), 9, "sigma.dat");
  sigma_state.replace(sigma_state.find("custom dll file name  decay1.so"), 31,
                      "interp function file name  sigma.c");
  write("qvex.ini", sigma_state);
  EXPECT_EQ(run("--quiet").err, "data file has only 3 columns\n");
  // The setting is put in front of the state and replaces the default 3. Of the columns 0 to 2,
  // this is the last one the file has.
  write("qvex.ini", "standard deviation column  2\n" + sigma_state);
  Outcome fitted = run("--quiet --vary 2,3");
  EXPECT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(run("--check").out, "qvex.ini: no problems found\n");
  // A column below 0 is refused like one beyond the end. As the setting now stands in the file,
  // the finding names its line, which it could not do for the default above.
  write("qvex.ini", "standard deviation column  -1\n" + sigma_state);
  Outcome negative = run("--check");
  EXPECT_EQ(negative.status, 1);
  EXPECT_NE(negative.out.find("qvex.ini: line 1: the standard deviation column -1 (counted from "
                              "0) is not a column of the data: data file has only 3 columns"),
            std::string::npos)
      << negative.out;
}

// The reader's rules read a word that is no number as 0 and fill short rows;
// the tool says so once per file. A file that is plainly binary is refused.
TEST_F(QvexFitTest, TheUserIsToldWhatTheReaderFilledIn) {
  decay_workspace();
  const std::string state = slurp(dir_ / "qvex.ini");
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL byte. That text is built
    // with its length of 13, as a C string would end at the NUL.
    std::string data;
    int status;
    std::vector<std::string> err;
  } cases[] = {
      {"clean", "# x y\n1 2\n2 3\n3 4\n", 0, {}},
      {"words and short rows",
       "# x y\n1 2\n2 abc\n3\n4 n/a\n5 6 7\n6\n",
       0,
       {"d.dat: 2 cells are not numbers and were read as 0 (first on line 3)",
        "d.dat: 2 rows are short and were filled with 0 (first on line 4)"}},
      {"one word",
       "1 2\n2 x\n",
       0,
       {"d.dat: 1 cell is not a number and was read as 0 (first on line 2)"}},
      {"a header that starts with a digit",
       "2theta,intensity\n1 2\n2 3\n3 4\n",
       0,
       {"d.dat: line 1 \"2theta,intensity\" holds no number: skipped as a header"}},
      {"nan rows",
       "1 2\n2 nan\n3 4\n4 -nan\n5 6\n",
       0,
       {"d.dat: 2 rows have a cell that is not a number (nan) and were skipped (first on line 2)"}},
      {"decimal commas",
       "1,5;2,7\n2,5;3,1\n",
       1,
       {"decimal commas are not read (line 1 \"1,5;2,7\"): write numbers with a decimal point, "
        "1.5 not 1,5"}},
      {"a NUL byte", std::string("1 2\n2 3\0\n3 4\n", 13), 1, {"not an ascii file"}},
      {"control bytes", std::string(40, '\x01') + "1 2\n2 3\n3 4\n", 1, {"not an ascii file"}},
  };
  // in place of the state's own data file line
  write("qvex.ini", "data file name  d.dat\n" + state.substr(state.find('\n') + 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.dat", c.data);
    Outcome r = run("--quiet --evaluate");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(lines(r.err), c.err) << r.err;
    // --check reads the data file as the fit does
    Outcome check = run("--check");
    EXPECT_EQ(check.status, c.status) << check.out;
    // A note about data that could be read goes to stderr, as in the evaluation. A refusal is a
    // finding of the check and goes to standard output with the name of the state file in front.
    if (c.status == 0) {
      EXPECT_EQ(lines(check.err), c.err) << check.err;
    } else {
      EXPECT_NE(check.out.find("qvex.ini: the data file does not load: " + c.err[0]),
                std::string::npos)
          << check.out;
    }
  }
}

TEST_F(QvexFitTest, InterpretedFitFunctionFitsAsThePlugInDoes) {
  decay_workspace();
  fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c", dir_ / "fitfunc.c");
  Outcome plugin = run("--quiet --vary 2,3");
  ASSERT_EQ(plugin.status, 0) << plugin.err;
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("custom dll file name  decay1.so"), 31,
                "interp function file name  fitfunc.c");
  write("interp.ini", state);
  Outcome interpreted = run("--quiet --vary 2,3 interp.ini");
  ASSERT_EQ(interpreted.status, 0) << interpreted.err;
  // Compared as text, so iterations, error and parameters must agree in every printed digit, not
  // just within a tolerance.
  EXPECT_EQ(interpreted.out, plugin.out);
}

TEST_F(QvexFitTest, InterpreterErrorsGoToStderr) {
  decay_workspace();
  write("bad.c", "main() { int x; x = ; }\nfitfunc() {}\n");
  std::string state = slurp(dir_ / "qvex.ini");
  state.replace(state.find("custom dll file name  decay1.so"), 31,
                "interp function file name  bad.c");
  write("qvex.ini", state);
  // The error must come out the same way whether the function is first needed by a fit or by a
  // single evaluation.
  for (const char* args : {"--quiet", "--quiet --evaluate"}) {
    SCOPED_TRACE(args);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("an error occured check error list for details\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("syntax error"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // a header that is a device is not read (its lines would never end)
  write("bad.c", "#include \"/dev/zero\"\nmain() { }\nfitfunc() {}\n");
  Outcome device = run("--quiet");
  EXPECT_EQ(device.status, 1);
  EXPECT_NE(device.err.find("Cannot open header file /dev/zero"), std::string::npos) << device.err;
  // The string still names bad.c, since only the file on disk was rewritten in between. 5 is the
  // length of that name.
  state.replace(state.find("bad.c"), 5, "nosuch.c");
  write("qvex.ini", state);
  Outcome missing = run("--quiet");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nosuch.c"), std::string::npos) << missing.err;
}

// A fit that never converges, of an interpreted function that takes a while.
TEST_F(QvexFitTest, InterruptAbortsTheFitAndPrintsTheBestPoint) {
  fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/decay.dat", dir_ / "decay.dat");
  fs::copy_file(QVEX_TEST_DATA "/app/slow_fitfunc.c", dir_ / "slow.c");
  // The tolerance of 1e-300 keeps the fit from converging, and a refresh at every iteration
  // supplies the "iteration " line that tells the wait below that the fit has begun.
  write("qvex.ini",
        "data file name  decay.dat\ninterp function file name  slow.c\nfit tolerance  1e-300\n"
        "param update  1\nparameter 1  1\nincrement 1  0.5\n");
  pid_t pid = start_qvex_fit(dir_, {});
  // Checked before the pid is used: kill with -1 would send the signal to every process this user
  // may signal.
  ASSERT_GE(pid, 0);
  // wait until the fit is under way
  for (int i = 0; i < 3000 && slurp(dir_ / "err.txt").find("iteration ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The wait gives up after 3000 polls of 20 ms, about a minute, and the signal is then sent
  // anyway; the checks below show if the fit had not begun.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int raw = 0;
  if (!wait_or_kill(pid, raw)) FAIL() << "the fit did not end after the interrupt";
  // The program must end by itself and not be killed by SIGINT. The exit status below has a
  // meaning only if this holds.
  ASSERT_TRUE(WIFEXITED(raw));
  // An aborted single fit still counts as a success with a result, so the best point is printed
  // and the status is 0.
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  std::string err = slurp(dir_ / "err.txt");
  EXPECT_NE(err.find("\nfit aborted\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("fit done"), std::string::npos) << err;
  // Stopping the interpreter in the middle of the function must not be reported as an error in
  // that function.
  EXPECT_EQ(err.find("an error occured"), std::string::npos) << err;
  auto out = lines(slurp(dir_ / "out.txt"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].rfind("iterations ", 0), 0u);
  EXPECT_EQ(out[2], "P1 1.5");  // the best point: the start point moved down by its step
}

TEST_F(QvexFitTest, JunkStateFileFailsCleanly) {
  std::string junk;
  // A fixed sequence, so a failure can be repeated: 7, 138, 13 and so on. As 131 is odd, it runs
  // through all 256 byte values before it repeats, NUL and line ends among them.
  for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) % 256));
  write("qvex.ini", junk);
  Outcome r = run("--quiet");
  EXPECT_EQ(r.status, 1);
  // Nothing in the junk was taken for a data file name, so the run goes on with the default
  // data.dat and fails on that missing file.
  EXPECT_NE(r.err.find("Cannot open file data.dat"), std::string::npos) << r.err;
}

// --columns picks x, y and the deviation from a wider file, by number or header
// name: the fit sees what it sees in a file of those columns alone.
TEST_F(QvexFitTest, ColumnsPickTheFileColumns) {
  decay_workspace();
  // x y sd in the plain file, "w sd y x" in the wide one (w a column no one reads)
  std::string plain, wide = "w sd y x\n";
  int row = 0;
  for (const std::string& line : lines(slurp(dir_ / "decay.dat"))) {
    if (line.empty() || line[0] == '#') continue;
    const std::string x = line.substr(0, line.find(' ')), y = line.substr(line.find(' ') + 1);
    // The deviations run from 0.50 to 0.56 in a cycle of seven. They have to differ, or the
    // weights would be the same for all points. Both files get the same text and so the same
    // numbers.
    const std::string sd = std::to_string(0.5 + 0.01 * (row++ % 7));
    plain += x + " " + y + " " + sd + "\n";
    wide += "-5 " + sd + " " + y + " " + x + "\n";
  }
  write("plain.dat", plain);
  write("wide.dat", wide);
  // The third column is cut off because the decay1 plug-in accepts a file of x and y alone.
  write("xy.dat", [&] {
    std::string xy;
    for (const std::string& line : lines(plain)) xy += line.substr(0, line.rfind(' ')) + "\n";
    return xy;
  }());
  // the decay as an interpreted function that takes the deviation column as its extra one
  std::string source = slurp(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c");
  source.replace(source.find("#define NADD 0"), 14, "#define NADD 1");
  source.replace(source.find("*datt;"), 6, "*datt,*dat2;");
  write("sd.c", source);
  const std::string state = slurp(dir_ / "qvex.ini");
  const std::string interp = "interp function file name  sd.c\n" + state;
  // Puts the given lines before the state, so that they win over its own data file and function,
  // and returns the "error" line of an evaluation. A run that printed less gives "(none)" instead
  // of an index past the end.
  const auto error_line = [&](const std::string& head, const std::string& args) {
    write("qvex.ini", head + state);
    Outcome r = run("--evaluate " + args);
    EXPECT_EQ(r.status, 0) << head << args << ": " << r.err;
    auto out = lines(r.out);
    return out.size() > 1 ? out[1] : std::string("(none)");
  };
  const std::string ssd = error_line("data file name  xy.dat\n", "--objective ssd");
  const std::string sd = error_line(
      "data file name  plain.dat\nstandard deviation column  2\ninterp function file name  sd.c\n",
      "--objective chi-sd-column");
  // If the two errors were equal, the comparisons below could not tell a run that uses the
  // deviations from one that ignores them.
  EXPECT_NE(sd, ssd);
  // Counted from 0, the columns of "w sd y x" put x at 3 and y at 2. The next check picks the same
  // two by their header names.
  EXPECT_EQ(error_line("data file name  wide.dat\n", "--objective ssd --columns 3,2"), ssd);
  EXPECT_EQ(error_line("data file name  wide.dat\n", "--objective ssd --columns x,y"), ssd);
  // Column 1 is sd. No --objective is given here, yet the error must be that of chi-sd-column:
  // naming a third column chooses that objective.
  EXPECT_EQ(
      error_line("data file name  wide.dat\ninterp function file name  sd.c\n", "--columns x,y,1"),
      sd);

  // Status 1 is for requests that only the contents of the file prove wrong, such as a column it
  // lacks; status 2 is for an argument that is malformed whatever the file holds.
  const struct {
    const char* args;
    int status;
    const char* err;
  } refused[] = {
      {"--columns 3,4", 1, "data file has only 4 columns"},
      {"--columns x,y,4", 1, "data file has only 4 columns"},
      {"--columns x,z", 1, "no column named \"z\""},
      {"--columns 3", 2, "--columns needs X,Y or X,Y,SIGMA"},
      {"--columns 3,2,y", 2, "--columns needs X,Y or X,Y,SIGMA"},
      {"--columns 3,,1", 2, "--columns needs X,Y or X,Y,SIGMA"},
      {"--columns x,y,sd", 2, "--columns needs X,Y or X,Y,SIGMA (SIGMA a column number)"},
  };
  write("qvex.ini", "data file name  wide.dat\n" + state);
  const std::string before = slurp(dir_ / "qvex.ini");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    // --save is added so that the comparison with the earlier text means something: a refused run
    // must leave the state file alone.
    Outcome r = run(std::string(c.args) + " --save");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir_ / "qvex.ini"), before);
  }
  // a run's columns are not saved with the state
  ASSERT_EQ(run("--quiet --columns x,y --save").status, 0);
  EXPECT_EQ(slurp(dir_ / "qvex.ini").find("x column"), std::string::npos);
}

TEST_F(QvexFitTest, BadUsageExitsTwo) {
  decay_workspace();
  // Parameters count from 1 and the decay has three, so 0 and 4 are both refused, as are an open
  // range, a tolerance of 0 and a second state file.
  for (const char* args : {"--vary 4", "--vary 0", "--vary 1-", "--objective best", "--tolerance 0",
                           "--frobnicate", "a.ini b.ini"}) {
    SCOPED_TRACE(args);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qvex-fit"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  Outcome help = run("--help");
  // Help that was asked for is no error: it goes to standard output with status 0, whereas the
  // refused arguments above leave standard output empty.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: qvex-fit [OPTIONS] [STATE]"), std::string::npos);
  EXPECT_EQ(run("--version").status, 0);
}

}  // namespace
