// qvex-fit over many data files: one table, a row per file, in worker processes or in turn.
#include "qvex_fit_fixture.h"

namespace {

using namespace qvex_fit_test;

class QvexFitSeriesTest : public QvexFitTest {
 protected:
  // Three decays of different amplitude and decay constant, a missing file and
  // a file of three columns, which decay1 refuses.
  void series() {
    decay_workspace();
    const double amplitude[] = {10, 9, 8}, decay[] = {2.5, 2.4, 2.3};
    for (int f = 0; f < 3; ++f) {
      std::string text;
      for (int i = 0; i < 40; ++i) {
        double x = 0.25 * i;
        char row[80];
        std::snprintf(row, sizeof row, "%g %.12g\n", x,
                      amplitude[f] * std::exp(-x / decay[f]) + 0.001 * ((i * 7) % 5 - 2));
        text += row;
      }
      write("s" + std::to_string(f + 1) + ".dat", text);
    }
    write("three.dat", "1 2 3\n2 3 4\n3 4 5\n");
  }
};

TEST_F(QvexFitSeriesTest, OneRowPerFileTheSameInWorkersAndInTurn) {
  series();
  const std::string files =
      "--data s1.dat --data nosuch.dat --data s2.dat --data three.dat --data s3.dat";
  Outcome in_turn = run("--vary 2,3 " + files);
  EXPECT_EQ(in_turn.status, 1) << in_turn.err;  // two files failed
  auto rows = lines(in_turn.out);
  ASSERT_EQ(rows.size(), 6u) << in_turn.out;
  EXPECT_EQ(rows[0], "file\tstatus\titerations\terror\tP1\tP2\tP3");
  EXPECT_EQ(rows[1].rfind("s1.dat\tconverged\t", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2], "nosuch.dat\tfailed: Cannot open file nosuch.dat\t\t\t\t\t");
  EXPECT_EQ(rows[3].rfind("s2.dat\tconverged\t", 0), 0u) << rows[3];
  EXPECT_EQ(rows[4].rfind("three.dat\tfailed: Wrong number of data", 0), 0u) << rows[4];
  EXPECT_EQ(rows[5].rfind("s3.dat\tconverged\t", 0), 0u) << rows[5];
  // each good file gets its own amplitude
  const double want[] = {10, 9, 8};
  for (int f : {0, 1, 2}) {
    std::vector<std::string> cells;
    std::stringstream ss(rows[f == 0 ? 1 : f == 1 ? 3 : 5]);
    for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_NEAR(std::strtod(cells[5].c_str(), nullptr), want[f], 0.05);
  }
  for (const char* jobs : {"--jobs 3", "-j 2", "--jobs=0"}) {
    SCOPED_TRACE(jobs);
    Outcome parallel = run(std::string("--vary 2,3 ") + jobs + " " + files);
    EXPECT_EQ(parallel.status, 1);
    EXPECT_EQ(parallel.out, in_turn.out);
  }
  Outcome good = run("--vary 2,3 --jobs 2 --data s1.dat --data s2.dat --table t.tsv");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(lines(slurp(dir_ / "t.tsv")).size(), 3u);
}

TEST_F(QvexFitSeriesTest, StatsAddTheStandardErrorsAndTheReducedChiSquare) {
  series();
  Outcome r = run("--vary 2,3 --stats --data s1.dat --data nosuch.dat");
  auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[0], "file\tstatus\titerations\terror\tP1\tP2\tP3\tE2\tE3\treduced-chi-square");
  std::vector<std::string> cells;
  std::stringstream ss(rows[1]);
  for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_GT(std::strtod(cells[7].c_str(), nullptr), 0);
  EXPECT_LT(std::strtod(cells[7].c_str(), nullptr), 0.05);
  EXPECT_EQ(std::count(rows[2].begin(), rows[2].end(), '\t'), 9);
}

// A chain starts each fit where the last one ended: the same as separate runs
// from a state holding the previous result.
TEST_F(QvexFitSeriesTest, ChainStartsFromThePreviousResult) {
  series();
  Outcome chain = run("--vary 2,3 --chain --jobs 4 --data s1.dat --data s2.dat --data s3.dat");
  ASSERT_EQ(chain.status, 0) << chain.err;
  auto rows = lines(chain.out);
  ASSERT_EQ(rows.size(), 4u);
  const std::string state = slurp(dir_ / "qvex.ini");
  std::string previous_state = state;
  for (int f = 1; f <= 3; ++f) {
    SCOPED_TRACE(f);
    write("step.ini", previous_state);
    Outcome one = run("--vary 2,3 --data s" + std::to_string(f) + ".dat step.ini");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(lines(one.out)[1], rows[static_cast<size_t>(f)]);
    std::vector<std::string> cells;
    std::stringstream ss(rows[static_cast<size_t>(f)]);
    for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
    previous_state = "parameter 1  " + cells[4] + "\nparameter 2  " + cells[5] + "\nparameter 3  " +
                     cells[6] + "\n" + state;
  }
}

TEST_F(QvexFitSeriesTest, ListFromStandardInputAndUsage) {
  series();
  write("list.txt", "s1.dat\r\n\ns2.dat\n");
  Outcome from_file = run("--vary 2,3 --data-list list.txt");
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(lines(from_file.out).size(), 3u);
  Outcome from_stdin = run("--vary 2,3 --data-list - <list.txt");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, from_file.out);
  EXPECT_EQ(run("--data-list nosuch.txt").status, 1);
  EXPECT_EQ(run("--jobs -1 --data s1.dat").status, 2);
  EXPECT_EQ(run("--jobs x --data s1.dat").status, 2);
  EXPECT_EQ(run("--data").status, 2);
}

// A list names its files as seen from its own folder (as a state file does),
// else from the current one; the table shows the name that was read.
TEST_F(QvexFitSeriesTest, AListInAnotherFolderFindsItsFiles) {
  series();
  fs::create_directories(dir_ / "sub");
  fs::copy_file(dir_ / "s1.dat", dir_ / "sub/s1.dat");
  fs::copy_file(dir_ / "s2.dat", dir_ / "sub/s2.dat");
  write("sub/list.txt", "s1.dat\ns2.dat\ns3.dat\n");
  Outcome r = run("--vary 2,3 --data-list sub/list.txt");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[1].substr(0, 21), "sub/s1.dat\tconverged\t");
  EXPECT_EQ(rows[2].substr(0, 21), "sub/s2.dat\tconverged\t");
  EXPECT_EQ(rows[3].substr(0, 17), "s3.dat\tconverged\t");
}

// The Slurm example's tasks split the list into chunks that, joined, name every
// file once in the order of the list, also when its last line has no line end.
// A stand-in qvex-fit writes each task's list as its table.
TEST_F(QvexFitSeriesTest, TheSlurmTasksCoverTheWholeList) {
  fs::create_directories(dir_ / "bin");
  write("bin/qvex-fit",
        "#!/bin/sh\n"
        "while [ $# -gt 0 ]; do case $1 in --data-list) l=$2;; --table) t=$2;; esac; shift; done\n"
        "{ echo header; cat \"$l\"; } > \"$t\"\n");
  fs::permissions(dir_ / "bin/qvex-fit", fs::perms::owner_all);
  for (const char* list : {"f1\nf2\nf3\nf4\nf5\nf6\nf7\n", "f1\nf2\nf3\nf4\nf5\nf6\nf7"}) {
    SCOPED_TRACE(list);
    write("files.txt", list);
    fs::remove_all(dir_ / "tables");
    std::string tasks;
    for (int task = 0; task < 3; ++task)
      tasks += "SLURM_ARRAY_TASK_COUNT=3 SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
               " PATH=\"$PWD/bin:$PATH\" bash '" QVEX_SOURCE_DIR
               "/examples/cluster/slurm-array.sh' && ";
    std::string cmd = "cd '" + dir_.string() + "' && " + tasks +
                      "sh '" QVEX_SOURCE_DIR
                      "/examples/cluster/join-tables.sh' tables/part-0.tsv tables/part-1.tsv "
                      "tables/part-2.tsv > all.tsv";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(dir_ / "all.tsv"), "header\nf1\nf2\nf3\nf4\nf5\nf6\nf7\n");
  }
}

// Ctrl-C: the rows done so far, the fits under way aborted with their best
// point, nothing more started.
TEST_F(QvexFitSeriesTest, InterruptKeepsTheRowsDoneAndAbortsTheRest) {
  fs::copy_file(QVEX_SOURCE_DIR "/examples/decay/decay.dat", dir_ / "decay.dat");
  fs::copy_file(QVEX_TEST_DATA "/app/slow_fitfunc.c", dir_ / "slow.c");
  write("qvex.ini",
        "data file name  decay.dat\ninterp function file name  slow.c\nfit tolerance  1e-300\n"
        "parameter 1  1\nincrement 1  0.5\n");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    pid_t pid =
        start_qvex_fit(dir_, {"--jobs", jobs, "--data", "nosuch.dat", "--data", "decay.dat",
                              "--data", "decay.dat", "--data", "decay.dat", "--data", "decay.dat"});
    ASSERT_GE(pid, 0);
    // wait for the first row (the missing file), then let the fits get under way
    for (int i = 0; i < 3000 && lines(slurp(dir_ / "out.txt")).size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int raw = 0;
    if (!wait_or_kill(pid, raw)) FAIL() << "the run did not end after the interrupt";
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);  // not every file was fitted
    auto rows = lines(slurp(dir_ / "out.txt"));
    ASSERT_GE(rows.size(), 3u) << slurp(dir_ / "out.txt") << slurp(dir_ / "err.txt");
    EXPECT_LT(rows.size(), 6u);
    EXPECT_EQ(rows[1].rfind("nosuch.dat\tfailed: ", 0), 0u);
    for (size_t i = 2; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].rfind("decay.dat\taborted\t", 0), 0u) << rows[i];
      EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), '\t'), 4) << rows[i];
    }
  }
}

}  // namespace
