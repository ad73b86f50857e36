// Runs every program of tests/interp/cases: each "// expect: text" line is
// one expected line of the output list, in order; "// expect error: text"
// is the error the run must end with (its text without the ". " ending).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp/vector_loop.h"
#include "run_harness.h"

namespace qvex::interp::testing {
namespace {

namespace fs = std::filesystem;

struct CaseFile {
  std::string name;
  std::string source;
  std::vector<std::string> expected_output;
  std::string expected_error;  // empty: the run must succeed
};

void PrintTo(const CaseFile& c, std::ostream* os) {
  *os << c.name;
}

CaseFile load_case(const fs::path& path) {
  CaseFile c;
  c.name = path.stem().string();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  c.source = text.str();
  std::istringstream lines(c.source);
  std::string line;
  const std::string out_tag = "// expect: ";
  const std::string err_tag = "// expect error: ";
  while (std::getline(lines, line)) {
    size_t at = line.find(err_tag);
    if (at != std::string::npos) {
      c.expected_error = line.substr(at + err_tag.size()) + ". ";
      continue;
    }
    at = line.find(out_tag);
    if (at != std::string::npos) c.expected_output.push_back(line.substr(at + out_tag.size()));
  }
  return c;
}

std::vector<CaseFile> all_cases() {
  std::vector<CaseFile> cases;
  for (const auto& entry : fs::directory_iterator(QVEX_INTERP_CASES)) {
    if (entry.path().extension() == ".c") cases.push_back(load_case(entry.path()));
  }
  std::sort(cases.begin(), cases.end(),
            [](const CaseFile& a, const CaseFile& b) { return a.name < b.name; });
  return cases;
}

class InterpCase : public ::testing::TestWithParam<CaseFile> {};

void expect_outcome(const CaseFile& c, const RunOutcome& o) {
  if (c.expected_error.empty()) {
    EXPECT_TRUE(o.ok) << o.error;
  } else {
    EXPECT_EQ(o.error, c.expected_error);
  }
  EXPECT_EQ(o.output, c.expected_output);
}

// Every loop token by token.
TEST_P(InterpCase, RunsAsExpected) {
  Program p(GetParam().source);
  p.runtime().vector_loop = nullptr;
  expect_outcome(GetParam(), p.run());
}

// The vector fast path may take over counting loops; the results must not change.
TEST_P(InterpCase, RunsAlikeWithTheVectorFastPath) {
  Program p(GetParam().source);
  p.runtime().vector_loop = &vector_loop;
  expect_outcome(GetParam(), p.run());
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpCase, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<CaseFile>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(InterpCases, TheFolderHoldsCases) {
  EXPECT_GE(all_cases().size(), 10u);
}

}  // namespace
}  // namespace qvex::interp::testing
