#include "workspace/data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {
namespace {

class DataFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    std::string path = (dir_ / ("d" + std::to_string(n_++) + ".dat")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qvex_data_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  int n_ = 0;
};

std::vector<double> column(const DataSet& d, int c) {
  return std::vector<double>(d.column(c), d.column(c) + d.npoints);
}

struct ReadCase {
  const char* name;
  const char* content;
  int npoints;
  int ncols;
  std::vector<std::vector<double>> columns;  // file columns (x, y, ...)
};

TEST_F(DataFileTest, ReadsNumericRowsByTheFirstRowsColumns) {
  const ReadCase cases[] = {
      {"commas act as blanks", "1, 2, 3\n4,5,6\n", 2, 6, {{1, 4}, {2, 5}, {3, 6}}},
      {"header, blank lines and trailing comment",
       "x y\n1 10\n\n2 20\n   \n3 30\n# end\n", 3, 5, {{1, 2, 3}, {10, 20, 30}}},
      {"letter line in the middle is skipped", "1 1\nNA 5\n2 4\n", 2, 5, {{1, 2}, {1, 4}}},
      {"one column gives generated x", "5\n7\n9\n", 3, 5, {{1, 2, 3}, {5, 7, 9}}},
      {"longer rows are cut", "1 2\n3 4 5 6\n", 2, 5, {{1, 3}, {2, 4}}},
      {"signs and leading dots", "-.5e1 +3\n.25 -1\n", 2, 5, {{-5, 0.25}, {3, -1}}},
      {"tabs and CRLF", "1\t2\r\n3\t4\r\n", 2, 5, {{1, 3}, {2, 4}}},
      {"short row leaves zero", "1 2 3\n4 5\n", 2, 6, {{1, 4}, {2, 5}, {3, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status s;
    auto d = read_data_file(write(c.content), s);
    ASSERT_TRUE(d) << s.message;
    EXPECT_EQ(d->npoints, c.npoints);
    EXPECT_EQ(d->ncols, c.ncols);
    for (size_t k = 0; k < c.columns.size(); ++k)
      EXPECT_EQ(column(*d, static_cast<int>(k)), c.columns[k]) << "column " << k;
  }
}

TEST_F(DataFileTest, FailureMessages) {
  Status s;
  EXPECT_FALSE(read_data_file(write("1 2 3\n"), s));
  EXPECT_EQ(s.message, "not an ascii file");
  EXPECT_FALSE(read_data_file(write("just words\nmore words\n"), s));
  EXPECT_EQ(s.message, "not an ascii file");
  EXPECT_FALSE(read_data_file(write(""), s));
  EXPECT_EQ(s.message, "not an ascii file");
  std::string missing = (dir_ / "missing.dat").string();
  EXPECT_FALSE(read_data_file(missing, s));
  EXPECT_EQ(s.message, "Cannot open file " + missing);
  // only regular files are read: a device's lines might never end
  for (std::string path : {std::string("/dev/zero"), dir_.string()}) {
    EXPECT_FALSE(read_data_file(path, s));
    EXPECT_EQ(s.message, "Cannot open file " + path);
  }
}

TEST_F(DataFileTest, BinaryJunkDoesNotCrash) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) % 256));
  Status s;
  auto d = read_data_file(write(junk), s);
  if (d) {
    EXPECT_GE(d->npoints, 2);
    EXPECT_GE(d->ncols, 5);
  } else {
    EXPECT_FALSE(s.message.empty());
  }
}

TEST_F(DataFileTest, HostileShapesLoadOrFailCleanly) {
  Status s;
  // a NUL byte ends its line's text; the next line is still read
  auto d = read_data_file(write(std::string("1 2\n3 4\0 junk\n5 6\n", 19)), s);
  ASSERT_TRUE(d) << s.message;
  EXPECT_EQ(column(*d, 1), (std::vector<double>{2, 4, 6}));

  // a single line of megabytes: the first row decides, a megabyte row is cut
  std::string huge = "1 2\n3 4 " + std::string(3 << 20, '7') + "\n";
  d = read_data_file(write(huge), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ncols, 5);
  EXPECT_EQ(column(*d, 1), (std::vector<double>{2, 4}));

  // numbers of hundreds of digits
  std::string digits = "1" + std::string(400, '0');
  d = read_data_file(write("1 " + digits + "\n2 0." + digits + "\n"), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(column(*d, 1)[0], HUGE_VAL);
  EXPECT_DOUBLE_EQ(column(*d, 1)[1], 0.1);

  // rows of thousands of columns
  std::string row;
  for (int k = 0; k < 5000; ++k) row += std::to_string(k) + " ";
  d = read_data_file(write(row + "\n" + row + "\n"), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ncols, 5003);
  EXPECT_EQ(d->column(4999)[1], 4999.0);

  // more columns than a data set can hold
  std::string wide;
  for (int k = 0; k < 40000; ++k) wide += "1 ";
  EXPECT_FALSE(read_data_file(write(wide + "\n" + wide + "\n"), s));
  EXPECT_EQ(s.message, "out of memory");
}

// Every word converts as strtod converts it, bit for bit.
TEST_F(DataFileTest, NumbersConvertAsStrtodDoes) {
  const char* words[] = {"1", "-0", "+3", "+-3", "-+3", ".5", "-.5e1", "1e400", "-1e400",
                         "1e-400", "4.9e-324", "2.2250738585072011e-308", "0x1p3", "-0X10",
                         "+0x8", "inf", "-Infinity", "nan", "1e", "1e+", "1.2.3", "12abc", "+.e1",
                         "0.1000000000000000055511151231257827", "123456789012345678901234567890",
                         "1_000", "\f3", "\r-2", "9007199254740993", "-", "+", "."};
  std::string content;
  for (const char* w : words) content += std::string("1 ") + w + "\n";
  Status s;
  auto d = read_data_file(write(content), s);
  ASSERT_TRUE(d) << s.message;
  ASSERT_EQ(d->npoints, static_cast<int>(std::size(words)));
  for (size_t i = 0; i < std::size(words); ++i) {
    SCOPED_TRACE(words[i]);
    char* end = nullptr;
    double want = std::strtod(words[i], &end);
    if (end == words[i]) want = 0.0;  // no conversion: the cell stays 0
    double got = d->column(1)[i];
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
    }
  }
}

class CountingFrontend : public SilentFrontend {
 public:
  void data_loaded() override { ++loaded; }
  int loaded = 0;
};

TEST_F(DataFileTest, LoadReplacesDataSetAndCopiesAxisOptions) {
  CountingFrontend fe;
  Workspace ws(&fe);
  ws.options.y_axis_log = 1;
  ASSERT_TRUE(load_data_file(ws, write("1 2 3 4\n5 6 7 8\n")).ok());
  ASSERT_TRUE(ws.data);
  EXPECT_EQ(ws.data->ncols, 7);
  EXPECT_EQ(ws.data->nadd(), 2);
  EXPECT_FALSE(ws.data->x_log);
  EXPECT_TRUE(ws.data->y_log);
  EXPECT_EQ(fe.loaded, 1);

  Status s = load_data_file(ws, write("only one line 1\n"));
  EXPECT_EQ(s.message, "not an ascii file");
  EXPECT_FALSE(ws.data);
  EXPECT_EQ(fe.loaded, 1);
}

}  // namespace
}  // namespace qvex
