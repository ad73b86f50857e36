// qvex-fit refuses what it cannot do as asked, and says so: command lines that
// would lose an output or write nothing, lists it cannot read whole, state
// lines that are never used, libraries that are no plug-ins.
#include "qvex_fit_fixture.h"

namespace {

using namespace qvex_fit_test;

class QvexFitUsageTest : public QvexFitTest {
 protected:
  // Runs a shell command line in the test's folder, `qvex-fit` standing for the program.
  Outcome shell(const std::string& line) {
    const std::string program = "'" QVEX_BINARY_DIR "/bin/qvex-fit' ";
    std::string cmd = line;
    for (size_t at = 0; (at = cmd.find("qvex-fit ", at)) != std::string::npos; at += program.size())
      cmd.replace(at, 9, program);
    cmd = "cd '" + dir_.string() + "' && { " + cmd + "; } >out.txt 2>err.txt";
    Outcome r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    return r;
  }

  std::vector<std::string> files_here() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Bad usage: exit status 2, one line saying why, nothing fitted or written.
TEST_F(QvexFitUsageTest, CommandLinesThatWouldLoseAnOutputAreRefused) {
  decay_workspace();
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"--save-as ''", "--save-as needs a value"},
      {"--results-tsv ''", "--results-tsv needs a value"},
      {"--results ''", "--results needs a value"},
      {"--params ''", "--params needs a value"},
      {"--ardex ''", "--ardex needs a value"},
      {"--results-tsv t.tsv --gnuplot ''", "--gnuplot needs a value"},
      {"--data-list ''", "--data-list needs a value"},
      {"--plugin-info ''", "--plugin-info needs a value"},
      {"--data decay.dat --table ''", "--table needs a value"},
      {"--save --save-as b.ini",
       "--save cannot go with --save-as: --save-as FILE writes the state only there"},
      {"--results-tsv same.out --gnuplot same.out",
       "--results-tsv and --gnuplot name the same file: same.out"},
      {"--results r.txt --params ./r.txt", "--results and --params name the same file: r.txt"},
      {"--ardex a/../p.txt --save-as p.txt",
       "--ardex and --save-as name the same file: a/../p.txt"},
      {"--json --results-tsv -",
       "--json cannot go with --results-tsv -: the JSON object is all that goes to standard "
       "output"},
      {"--json --save-as -",
       "--json cannot go with --save-as -: the JSON object is all that goes to standard output"},
      {"--json --results=-",
       "--json cannot go with --results -: the JSON object is all that goes to standard output"},
      {"--null --data decay.dat", "--null needs --data-list"},
  };
  write("out.txt", "");
  write("err.txt", "");
  const std::vector<std::string> before = files_here();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvex-fit: " + c.message + "\nTry 'qvex-fit --help'.\n");
    EXPECT_EQ(r.out, "");
    std::vector<std::string> after = files_here();
    EXPECT_EQ(after, before);
  }
  // What stays allowed: two reports to standard output, and the JSON object alone.
  EXPECT_EQ(run("--quiet --results - --params -").status, 0);
  Outcome json = run("--quiet --json --results-tsv t.tsv");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.front(), '{');
  EXPECT_TRUE(fs::exists(dir_ / "t.tsv"));
}

// --check names each state line whose value the reader passes over or corrects.
TEST_F(QvexFitUsageTest, CheckReportsValuesAndRegionsTheReaderPassesOver) {
  decay_workspace();
  const std::string state = slurp(dir_ / "qvex.ini");  // its line 10: increment 3
  struct Case {
    std::string extra;  // lines in front of the state
    std::string finding;
  } cases[] = {
      {"fit method  7\n", "qvex.ini: fit_method must be 0 to 2"},
      {"fit method  -1\n", "qvex.ini: fit_method must be 0 to 2"},
      {"fit method  lm\n", "qvex.ini: line 1: the value of \"fit method\" is not a number: \"lm\""},
      {"exclude zone 1  0 1 0 1\n",
       "qvex.ini: line 1: region \"exclude zone 1\" is never read: regions are numbered from 0 "
       "without a gap, and there is no zone 0"},
      {"exclude zone 0  0 1 0 1\ninclude zone 2  0 1 0 1\n",
       "qvex.ini: line 2: region \"include zone 2\" is never read: regions are numbered from 0 "
       "without a gap, and there is no zone 1"},
      {"include zone 0  0 1 0 1\nexclude zone 0  0 2 0 2\n",
       "qvex.ini: line 1: region \"include zone 0\" is never read: \"exclude zone 0\" holds that "
       "number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    write("qvex.ini", c.extra + state);
    Outcome r = run("--check");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, c.finding + "\n");
  }
  std::string inf_increment = state;
  inf_increment.replace(inf_increment.find("increment 3  0.5"), 16, "increment 3  inf");
  write("qvex.ini", inf_increment);
  Outcome r = run("--check");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "qvex.ini: line 10: P3: its increment inf is not a finite number\n");
  // the regions that are read, and a method in range, are no problem
  write("qvex.ini", "fit method  1\nexclude zone 0  0 1 0 1\ninclude zone 1  0 1 0 1\n" + state);
  EXPECT_EQ(run("--check").out, "qvex.ini: no problems found\n");
}

TEST_F(QvexFitUsageTest, PluginInfoOfALibraryThatIsNoPlugin) {
  Outcome r = run("--plugin-info '" QVEX_NOT_A_PLUGIN "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "not a Quorvex plug-in: " QVEX_NOT_A_PLUGIN "\n");
}

// A list is read from a pipe as from standard input; a device or a folder is
// refused before anything is fitted.
TEST_F(QvexFitUsageTest, DataListsFromPipesAndWhatIsRefused) {
  decay_workspace();
  write("list.txt", "decay.dat\n");
  Outcome from_file = run("--quiet --vary 2,3 --data-list list.txt");
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  ASSERT_EQ(lines(from_file.out).size(), 2u);
  Outcome piped = shell("cat list.txt | qvex-fit --quiet --vary 2,3 --data-list /dev/stdin");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, from_file.out);
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  Outcome fifo = shell("cat list.txt >fifo & qvex-fit --quiet --vary 2,3 --data-list fifo; wait");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(fifo.out, from_file.out);
  for (const char* list : {"/dev/zero", "."}) {
    SCOPED_TRACE(list);
    Outcome r = run(std::string("--quiet --data-list ") + list);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(list) +
                         ": a list of data files must be a regular file, a pipe or \"-\"\n");
  }
}

// Names ended by NUL bytes (find -print0) with --null; without it a name that
// holds one names no file: its row fails, whole, and the run goes on.
TEST_F(QvexFitUsageTest, NamesWithNulBytes) {
  decay_workspace();
  write("nul.txt", std::string("decay.dat\0./decay.dat\0", 22));
  Outcome split = run("--quiet --vary 2,3 --null --data-list nul.txt");
  EXPECT_EQ(split.status, 0) << split.err;
  auto rows = lines(split.out);
  ASSERT_EQ(rows.size(), 3u) << split.out;
  EXPECT_EQ(rows[1].rfind("decay.dat\tconverged\t", 0), 0u);
  EXPECT_EQ(rows[2].rfind("./decay.dat\tconverged\t", 0), 0u);

  write("mixed.txt", std::string("dec\0ay.dat\ndecay.dat\n", 21));
  for (const char* jobs : {"-j 1", "-j 2"}) {
    SCOPED_TRACE(jobs);
    Outcome r = run(std::string("--quiet --vary 2,3 --data-list mixed.txt ") + jobs);
    EXPECT_EQ(r.status, 1);
    auto table = lines(r.out);
    ASSERT_EQ(table.size(), 3u) << r.out;
    EXPECT_EQ(table[1],
              "dec ay.dat\tfailed: the file name holds a NUL byte (--null reads a list of names "
              "ended by NUL bytes)\t\t\t\t\t");
    EXPECT_EQ(table[2].rfind("decay.dat\tconverged\t", 0), 0u);
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
  }
}

}  // namespace
