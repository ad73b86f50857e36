// qvex-fit --profile: its lines, notes and JSON, alike for any number of worker processes.
#include "qvex_fit_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace qvex_fit_test {
namespace {

std::map<std::string, std::string> keyed_lines(const std::string& text) {
  std::map<std::string, std::string> k;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) k[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return k;
}

class QvexFitProfile : public QvexFitTest {};

// The decay example: every varied parameter profiled, the same bytes with one
// process or three, each interval around its value and near the covariance's.
TEST_F(QvexFitProfile, LinesAlikeForAnyJobs) {
  decay_workspace();
  const Outcome one = run("--quiet --vary 2,3 --stats --profile --jobs 1");
  ASSERT_EQ(one.status, 0) << one.err;
  const Outcome three = run("--quiet --vary 2,3 --stats --profile -j3");
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(one.out, three.out);
  EXPECT_EQ(one.err, three.err);
  auto k = keyed_lines(one.out);
  for (const char* p : {"2", "3"}) {
    SCOPED_TRACE(p);
    double lo = 0, hi = 0, clo = 0, chi = 0;
    ASSERT_EQ(std::sscanf(k[std::string("PL") + p].c_str(), "%lf %lf", &lo, &hi), 2) << one.out;
    ASSERT_EQ(std::sscanf(k[std::string("CI") + p].c_str(), "%lf %lf", &clo, &chi), 2);
    const double v = value_of("P " + k[std::string("P") + p]);
    EXPECT_LT(lo, v);
    EXPECT_GT(hi, v);
    // 101 points, nearly linear: within 10% of the covariance's width
    EXPECT_NEAR(hi - lo, chi - clo, 0.1 * (chi - clo));
  }
  // a list, and a parameter that is not varied
  const Outcome listed = run("--quiet --vary 2,3 --profile=3");
  ASSERT_EQ(listed.status, 0) << listed.err;
  k = keyed_lines(listed.out);
  EXPECT_TRUE(k.count("PL3"));
  EXPECT_FALSE(k.count("PL2"));
  const Outcome refused = run("--quiet --vary 2,3 --profile=1");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "qvex-fit: --profile: P1 is not varied\n");
}

// A limit inside the interval: the note, the open end in the JSON, and the curve table.
TEST_F(QvexFitProfile, OpenAtALimitWithNoteJsonAndCurve) {
  decay_workspace("upper limit 3  2.5005\n");
  const Outcome r = run("--quiet --vary 2,3 --profile=3 --json --profile-curve curve.tsv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: P3: no upper bound below its limit\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\"profile\": {\"confidence\": 0.94999999999999996"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"lower\": \"found\", \"upper\": \"limit\""), std::string::npos) << r.out;
  const std::string curve = slurp(dir_ / "curve.tsv");
  EXPECT_EQ(curve.rfind("P3\trise\n", 0), 0u) << curve;
  EXPECT_NE(curve.find("\n2.5005"), std::string::npos) << curve;  // the limit
  // usage: the level is 68 or 95, the curve needs a profile
  EXPECT_EQ(run("--profile --profile-level 90").status, 2);
  EXPECT_EQ(run("--profile-curve c.tsv").status, 2);
  EXPECT_EQ(run("--profile --evaluate").status, 2);
}

// The bootstrap: the same bytes for any --jobs with one seed, another seed
// another draw, standard errors near the covariance's for this nearly linear fit.
TEST_F(QvexFitProfile, BootstrapReproducibleAcrossJobs) {
  decay_workspace();
  for (const char* how : {"", " --bootstrap-cases"}) {
    SCOPED_TRACE(how);
    const std::string args = std::string("--quiet --vary 2,3 --stats --bootstrap 200") + how;
    const Outcome one = run(args + " --seed 5 -j1");
    ASSERT_EQ(one.status, 0) << one.err;
    const Outcome four = run(args + " --seed 5 -j4");
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(one.err, four.err);
    const Outcome other = run(args + " --seed 6 -j2");
    ASSERT_EQ(other.status, 0) << other.err;
    auto k = keyed_lines(one.out), k6 = keyed_lines(other.out);
    EXPECT_NE(k["BS2"], k6["BS2"]);
    for (const char* p : {"2", "3"}) {
      SCOPED_TRACE(p);
      const double e = value_of("E " + k[std::string("E") + p]);
      const double be = value_of("B " + k[std::string("BSE") + p]);
      EXPECT_NEAR(be, e, 0.25 * e);
      double lo = 0, hi = 0;
      ASSERT_EQ(std::sscanf(k[std::string("BS") + p].c_str(), "%lf %lf", &lo, &hi), 2);
      const double v = value_of("P " + k[std::string("P") + p]);
      EXPECT_LT(lo, v);
      EXPECT_GT(hi, v);
    }
  }
  EXPECT_EQ(run("--seed 3").status, 2);  // it needs --bootstrap
  const Outcome sad = run("--quiet --vary 2,3 --objective sad --bootstrap 10 --json");
  ASSERT_EQ(sad.status, 0) << sad.err;
  EXPECT_NE(sad.err.find("note: no bootstrap for the absolute-difference objective\n"),
            std::string::npos)
      << sad.err;
  EXPECT_NE(sad.out.find("\"bootstrap\": {\"replicates\": 0"), std::string::npos) << sad.out;
}

}  // namespace
}  // namespace qvex_fit_test
