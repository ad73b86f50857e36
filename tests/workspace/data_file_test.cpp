/*
 * Checks how text files become data sets, by writing small or generated files into a private
 * folder, reading them back and comparing cells, messages and memory use. Tables of cases cover
 * the line rules, header and nan warnings, refusals and the choice of columns. Number conversion
 * is held against strtod, and large random files against plain_read, a second, simpler reading of
 * the same rules. A read takes two numeric rows or more, and its data set has three columns beyond
 * those taken from the file, so the expected ncols is that count plus 3.
 */
#include "workspace/data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {
namespace {

class DataFileTest : public ::testing::Test {
 protected:
  // Gives each file a new name from n_, so one test can write many without overwriting an earlier
  // one. Binary mode and the explicit size put the bytes on disk as given, which the cases with
  // CRLF and NUL bytes depend on. The folder must exist already, which SetUp sees to.
  std::string write(const std::string& content) {
    std::string path = (dir_ / ("d" + std::to_string(n_++) + ".dat")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qvex_data_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));  // a private folder: other builds may run the same test
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  int n_ = 0;
};

// Copies one column out for comparison with a vector. It relies on a column's npoints cells lying
// next to each other, and c must be below ncols.
std::vector<double> column(const DataSet& d, int c) {
  return std::vector<double>(d.column(c), d.column(c) + d.npoints);
}

// One file and what it must read as. ncols counts the three added columns, so the three columns of
// "1, 2, 3" give 6, and a single file column gives 5 because an x column is generated beside it.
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
       "x y\n1 10\n\n2 20\n   \n3 30\n# end\n",
       3,
       5,
       {{1, 2, 3}, {10, 20, 30}}},
      {"letter line in the middle is skipped", "1 1\nNA 5\n2 4\n", 2, 5, {{1, 2}, {1, 4}}},
      {"one column gives generated x", "5\n7\n9\n", 3, 5, {{1, 2, 3}, {5, 7, 9}}},
      {"longer rows are cut", "1 2\n3 4 5 6\n", 2, 5, {{1, 3}, {2, 4}}},
      {"signs and leading dots", "-.5e1 +3\n.25 -1\n", 2, 5, {{-5, 0.25}, {3, -1}}},
      {"tabs and CRLF", "1\t2\r\n3\t4\r\n", 2, 5, {{1, 3}, {2, 4}}},
      {"short row leaves zero", "1 2 3\n4 5\n", 2, 6, {{1, 4}, {2, 5}, {3, 0}}},
      // strtod skips the carriage return and the blanks after it
      {"word of a carriage return", "1 \r 5 6\n2 3 4\n", 2, 6, {{1, 2}, {5, 3}, {5, 4}}},
      {"comma before the first number makes a header", ",1 2\n1 2\n3 4\n", 2, 5, {{1, 3}, {2, 4}}},
      {"no line feed after the last line", "1,2\n3\t4", 2, 5, {{1, 3}, {2, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status s;
    auto d = read_data_file(write(c.content), s);
    ASSERT_TRUE(d) << s.message;
    EXPECT_EQ(d->npoints, c.npoints);
    EXPECT_EQ(d->ncols, c.ncols);
    // Compares the columns listed in the case; the three after them are covered by ncols alone.
    for (size_t k = 0; k < c.columns.size(); ++k)
      EXPECT_EQ(column(*d, static_cast<int>(k)), c.columns[k]) << "column " << k;
  }
}

TEST_F(DataFileTest, FailureMessages) {
  Status s;
  // The row is numeric, but one point is too few, so it gets the same message as a file of words
  // or an empty one.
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

// What a user's own file may hold beyond the plain rules: a header that starts
// like a number, decimal commas, cells of "nan"; each load says what it left out.
TEST_F(DataFileTest, HeadersDecimalCommasAndNanRowsAreSkippedOrRefusedWithAWarning) {
  // One file with its columns or its refusal. Empty columns mark a read that must fail, and
  // warnings then holds the single failure message instead of the notes' texts.
  struct Case {
    const char* name;
    const char* content;
    std::vector<std::vector<double>> columns;  // x, y; empty: the read fails
    std::vector<std::string> warnings;         // or the failure message
    std::vector<std::string> header_fields;
  };
  const Case cases[] = {
      {"a header that starts with a digit",
       "2theta,intensity\n10,5\n20,7\n",
       {{10, 20}, {5, 7}},
       {"f.dat: line 1 \"2theta,intensity\" holds no number: skipped as a header"},
       {"2theta", "intensity"}},
      {"the header after comment lines, with one data column",
       "# scan 4\n1st\n5\n7\n",
       {{1, 2}, {5, 7}},
       {"f.dat: line 2 \"1st\" holds no number: skipped as a header"},
       {"1st"}},
      {"a header of words is kept as fields, silently",
       "x y sigma\n1 2 0.1\n2 3 0.2\n",
       {{1, 2}, {2, 3}},
       {},
       {"x", "y", "sigma"}},
      {"a first line with one number is data",
       "2theta 5\n1 2\n3 4\n",
       {{2, 1, 3}, {5, 2, 4}},
       {},
       {}},
      {"a header and one row are too few",
       "2theta,intensity\n1 2\n",
       {},
       {"not an ascii file"},
       {}},
      {"decimal commas",
       "1,5;2,7\n2,5;3,1\n",
       {},
       {"decimal commas are not read (line 1 \"1,5;2,7\"): write numbers with a decimal "
        "point, 1.5 not 1,5"},
       {}},
      {"decimal commas further down",
       "x;y\n1;2\n2,25;3\n",
       {},
       {"decimal commas are not read (line 3 \"2,25;3\"): write numbers with a decimal "
        "point, 1.5 not 1,5"},
       {}},
      {"commas between columns are no decimal commas", "1,5\n2,7\n", {{1, 2}, {5, 7}}, {}, {}},
      {"rows with nan are left out and counted",
       "0 1\n1 nan\n2 4\n3 -NaN\n4 9\n",
       {{0, 2, 4}, {1, 4, 9}},
       {"f.dat: 2 rows have a cell that is not a number (nan) and were skipped (first on "
        "line 2)"},
       {}},
      {"a nan row with generated x",
       "5\n-nan\n7\n",
       {{1, 2}, {5, 7}},
       {"f.dat: 1 row has a cell that is not a number (nan) and was skipped (first on line 2)"},
       {}},
      {"nan beyond the columns read does not count", "1 2\n3 4 nan\n", {{1, 3}, {2, 4}}, {}, {}},
      {"nan rows leaving one point", "1 2\n3 nan\n", {}, {"not an ascii file"}, {}},
      {"every warning at once",
       "2theta,intensity\n1 2\n2 nan\n3 x\n4\n5 6\n",
       {{1, 3, 4, 5}, {2, 0, 0, 6}},
       {"f.dat: line 1 \"2theta,intensity\" holds no number: skipped as a header",
        "f.dat: 1 row has a cell that is not a number (nan) and was skipped (first on line 3)",
        "f.dat: 1 cell is not a number and was read as 0 (first on line 4)",
        "f.dat: 1 row is short and was filled with 0 (first on line 5)"},
       {"2theta", "intensity"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s;
    DataFileNotes notes;
    // The notes gather what the read left out. data_file_warnings turns them into text later, with
    // the name it is given, which is why the expected texts say f.dat and not the path of the
    // written file.
    auto d = read_data_file(write(c.content), s, &notes);
    if (c.columns.empty()) {
      EXPECT_FALSE(d);
      // The message is wrapped in a vector so that it compares with the case's one-element list.
      EXPECT_EQ(std::vector<std::string>{s.message}, c.warnings);
      continue;
    }
    ASSERT_TRUE(d) << s.message;
    ASSERT_EQ(d->npoints, static_cast<int>(c.columns[0].size()));
    for (size_t k = 0; k < c.columns.size(); ++k)
      EXPECT_EQ(column(*d, static_cast<int>(k)), c.columns[k]) << "column " << k;
    EXPECT_EQ(data_file_warnings("f.dat", notes), c.warnings);
    EXPECT_EQ(notes.header_fields, c.header_fields);
  }
}

TEST_F(DataFileTest, BinaryJunkDoesNotCrash) {
  std::string junk;
  // 7919 % 256 is 239, an odd number, so the products run through all 256 byte values before
  // repeating: 4096 bytes hold each value 16 times, line feeds and NULs among them.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) % 256));
  Status s;
  auto d = read_data_file(write(junk), s);
  // Either outcome is accepted, but a data set must meet the minimum of two points and 2 + 3
  // columns, and a refusal must say why.
  if (d) {
    EXPECT_GE(d->npoints, 2);
    EXPECT_GE(d->ncols, 5);
  } else {
    EXPECT_FALSE(s.message.empty());
  }
}

TEST_F(DataFileTest, HostileShapesLoadOrFailCleanly) {
  // The strings with NUL bytes below are built with an explicit length, as a std::string made from
  // a bare literal would end at the first NUL.
  Status s;
  // a NUL byte ends its line's text; the next line is still read
  auto d = read_data_file(write(std::string("1 2\n3 4\0 junk\n5 6\n", 19)), s);
  ASSERT_TRUE(d) << s.message;
  EXPECT_EQ(column(*d, 1), (std::vector<double>{2, 4, 6}));
  // a NUL before the first number leaves a blank line
  const char nul_first[] = "1 2\n\0 3 4\n5 6\n";
  // sizeof counts the literal's closing NUL too; the - 1 drops that one and keeps the NUL inside
  // the text.
  d = read_data_file(write(std::string(nul_first, sizeof nul_first - 1)), s);
  ASSERT_TRUE(d) << s.message;
  EXPECT_EQ(column(*d, 1), (std::vector<double>{2, 6}));

  // a single line of megabytes: the first row decides, a megabyte row is cut
  std::string huge = "1 2\n3 4 " + std::string(3 << 20, '7') + "\n";
  d = read_data_file(write(huge), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ncols, 5);
  EXPECT_EQ(column(*d, 1), (std::vector<double>{2, 4}));

  // numbers of hundreds of digits
  std::string digits = "1" + std::string(400, '0');
  // The first number is 1e400 written out, beyond the range of a double, so it reads as HUGE_VAL.
  // The second is 0.1 followed by 400 zeros, which must not change its value.
  d = read_data_file(write("1 " + digits + "\n2 0." + digits + "\n"), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(column(*d, 1)[0], HUGE_VAL);
  EXPECT_DOUBLE_EQ(column(*d, 1)[1], 0.1);

  // rows of thousands of columns
  std::string row;
  // Each cell holds its own column number, so a shifted column would show: column 4999 must read
  // 4999. The blank after the last number adds no column.
  for (int k = 0; k < 5000; ++k) row += std::to_string(k) + " ";
  d = read_data_file(write(row + "\n" + row + "\n"), s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ncols, 5003);
  EXPECT_EQ(d->column(4999)[1], 4999.0);

  // more columns than a data set can hold
  std::string wide;
  for (int k = 0; k < 40000; ++k) wide += "1 ";
  EXPECT_FALSE(read_data_file(write(wide + "\n" + wide + "\n"), s));
  EXPECT_EQ(s.message, "too many data columns");
}

// Every word converts as strtod converts it, bit for bit.
TEST_F(DataFileTest, NumbersConvertAsStrtodDoes) {
  const char* words[] = {"1",
                         "-0",
                         "+3",
                         "+-3",
                         "-+3",
                         ".5",
                         "-.5e1",
                         "1e400",
                         "-1e400",
                         "1e-400",
                         "4.9e-324",
                         "2.2250738585072011e-308",
                         "0x1p3",
                         "-0X10",
                         "+0x8",
                         "inf",
                         "-Infinity",
                         "1e",
                         "1e+",
                         "1.2.3",
                         "12abc",
                         "+.e1",
                         "0.1000000000000000055511151231257827",
                         "123456789012345678901234567890",
                         "1_000",
                         "\f3",
                         "\r-2",
                         "9007199254740993",
                         "-",
                         "+",
                         "."};
  std::string content;
  // The leading 1 fills x and puts the word under test in column 1. It also keeps every line
  // numeric, even where the word starts with a letter, as inf does.
  for (const char* w : words) content += std::string("1 ") + w + "\n";
  Status s;
  auto d = read_data_file(write(content), s);
  ASSERT_TRUE(d) << s.message;
  ASSERT_EQ(d->npoints, static_cast<int>(std::size(words)));
  for (size_t i = 0; i < std::size(words); ++i) {
    SCOPED_TRACE(words[i]);
    char* end = nullptr;
    double want = std::strtod(words[i], &end);
    // strtod leaves end at the start when it can't convert, as for "+-3" or "-". For "12abc" it
    // stops after 12, which counts as a conversion.
    if (end == words[i]) want = 0.0;  // no conversion: the cell stays 0
    double got = d->column(1)[i];
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      // Comparing bytes tells -0 from 0, which == would treat as equal, and catches a difference
      // in the last bit.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
    }
  }
}

// Every word converts as strtod converts it, bit for bit: plain decimals of
// every length and exponent around the quick conversion's limits (19 digits,
// 2^53, exponents of +-22), with leading zeros, signs and the separators.
TEST_F(DataFileTest, GeneratedDecimalsConvertAsStrtodDoes) {
  // A fixed seed gives the same words on every run, so a failure can be repeated. The modulo in
  // pick keeps that true across standard libraries, whose distributions may differ.
  std::mt19937_64 rng(23);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  std::vector<std::string> words;
  const char* fixed[] = {"9007199254740992",
                         "9007199254740993",
                         "9007199254740991e22",
                         "9007199254740993e-22",
                         "1e22",
                         "1e23",
                         "1e-22",
                         "1e-23",
                         "1234567890123456789",
                         "12345678901234567890",
                         "0.0000000000000000000001",
                         "00000000000000000000000123",
                         "-0.0e5",
                         "0e999999999",
                         "1.",
                         "-.0",
                         "8.98846567431158e307",
                         "0.30000000000000004",
                         "2.2250738585072014e-308",
                         "123456789012345678.9e-3",
                         "18446744073709551617",
                         "18446744073709551616.5e-3",
                         "99999999999999999999"};
  for (const char* w : fixed) words.emplace_back(w);
  for (int n = 0; n < 20000; ++n) {
    std::string w;
    // Form 0 is a plain integer, 1 has no digits before the point, 2 may have digits on both
    // sides, and 3 adds an exponent. An integer that drew no digits is given a point and a
    // fraction instead.
    int form = pick(4);
    if (pick(3) == 0) w += pick(2) ? "-" : "+";
    // Up to 24 leading zeros make a word longer than 19 characters without adding significant
    // digits, so length and precision vary apart from each other.
    if (pick(4) == 0) w.append(static_cast<size_t>(pick(25)), '0');
    int int_digits = form == 1 ? 0 : pick(22);
    for (int k = 0; k < int_digits; ++k) w.push_back(static_cast<char>('0' + pick(10)));
    if (form != 0 || int_digits == 0) {
      w.push_back('.');
      int frac = pick(24);
      // At least one digit must follow when none came before, or the word could be a lone point,
      // which is no number.
      if (int_digits == 0 && frac == 0) frac = 1;
      for (int k = 0; k < frac; ++k) w.push_back(static_cast<char>('0' + pick(10)));
    }
    if (form == 3) {
      w += pick(2) ? "e" : "E";
      if (pick(2)) w += pick(2) ? "-" : "+";
      // Exponents run from 0 to 39 with either sign, so they fall on both sides of 22.
      w += std::to_string(pick(40));
    }
    words.push_back(w);
  }
  const char* seps[] = {" ", "\t", ",", " , ", "  "};
  std::string content;
  // The separators take turns by index, so word 5 uses the first one again. Neighbouring lines
  // therefore differ in how their two cells are parted.
  for (size_t i = 0; i < words.size(); ++i)
    content += "1" + std::string(seps[i % std::size(seps)]) + words[i] + "\n";
  Status s;
  auto d = read_data_file(write(content), s);
  ASSERT_TRUE(d) << s.message;
  ASSERT_EQ(d->npoints, static_cast<int>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    // No end pointer is needed here, since every word has a digit and so converts.
    double want = std::strtod(words[i].c_str(), nullptr);
    double got = d->column(1)[i];
    // An ASSERT stops at the first mismatch; with 20,023 words a general error would otherwise
    // flood the output.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << words[i] << ": " << got << " vs " << want;
  }
}

// The rules of the format, line by line with strtod, as plainly as they can be
// written: the file's lines split at line feeds, each cut at its first NUL, tabs
// as blanks, then classified; commas in numeric lines as blanks; every word read
// with strtod at its position in the rest of the line; a row with a cell that
// reads as not-a-number left out.
struct PlainRead {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;  // (cols + 3) x rows, column-major
};

// Works on the whole content in memory and shares no code with read_data_file, so a mistake in the
// reader's handling of blocks or quick conversions can't repeat itself here. It first collects the
// numeric lines, then counts columns in the first of them, then fills rows. It has no minimum
// number of rows and reports no errors.
PlainRead plain_read(const std::string& bytes) {
  auto white = [](char c) { return c == ' ' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  std::vector<std::string> numeric;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) nl = bytes.size();
    std::string line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    // Without a NUL, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    for (char& c : line)
      if (c == '\t') c = ' ';
    size_t i = 0;
    while (i < line.size() && white(line[i])) ++i;
    // A line is judged by its first character that isn't white, and before its commas turn into
    // blanks. The order matters: ",1 2" must count as a header, but would look numeric once the
    // comma was gone. "-." passes and yields a 0 cell.
    if (i == line.size() || !std::strchr("0123456789.+-", line[i])) continue;
    for (char& c : line)
      if (c == ',') c = ' ';
    numeric.push_back(line.substr(i));
  }
  PlainRead r;
  r.rows = static_cast<int>(numeric.size());
  // With no numeric line there is no numeric[0] to count columns in.
  if (r.rows == 0) return r;
  bool in_word = false;
  for (char c : numeric[0]) {
    if (!white(c) && !in_word) ++r.cols;
    // A column starts where white space gives way to something else, so repeated blanks and a
    // trailing carriage return add none.
    in_word = !white(c);
  }
  bool generated_x = r.cols == 1;
  if (generated_x) r.cols = 2;
  std::vector<std::vector<double>> kept;
  for (const std::string& line : numeric) {
    std::vector<double> row(static_cast<size_t>(r.cols), 0.0);
    const char* p = line.c_str();
    int k = 0;
    if (generated_x) {
      // Counts the rows kept so far, so a dropped nan row leaves no gap: "5", "-nan", "7" give x
      // values 1 and 2.
      row[0] = static_cast<double>(kept.size()) + 1.0;
      k = 1;
    }
    bool nan_cell = false;
    // Steps from blank to blank, while strtod also skips other white space. For "1 \r 5 6" the
    // columns count as three: the first cell is 1, the second starts at the carriage return and
    // reads 5, and the third starts at the 5 itself and reads 5 again. The 6 is cut.
    while (*p && k < r.cols) {
      char* end = nullptr;
      double v = std::strtod(p, &end);
      // A word that doesn't convert leaves the cell at 0 but still uses up its column, so later
      // cells keep their places.
      if (end != p) row[static_cast<size_t>(k)] = v;
      if (end != p && std::isnan(v)) nan_cell = true;
      while (*p && *p != ' ') ++p;
      while (*p == ' ') ++p;
      ++k;
    }
    // The row is dropped whole. Columns past r.cols are not looked at, so a nan there doesn't
    // count.
    if (!nan_cell) kept.push_back(row);
  }
  r.rows = static_cast<int>(kept.size());
  // Cells are stored column after column: with 3 rows, point 1 of column 2 is at 2 * 3 + 1 = 7.
  // The three columns after the file's own stay 0, as they must in the data set compared with
  // this.
  r.values.assign(static_cast<size_t>(r.cols + 3) * static_cast<size_t>(r.rows), 0.0);
  for (int i = 0; i < r.rows; ++i)
    for (int k = 0; k < r.cols; ++k) r.values[static_cast<size_t>(k) * r.rows + i] = kept[i][k];
  return r;
}

// Files of several megabytes, so that lines cross the reader's block
// boundaries, with a line longer than a block, built from the forms that
// decide a rule: separators, white space that strtod skips, NUL bytes, CRLF,
// header and blank lines, hexadecimal, infinite and overlong numbers.
TEST_F(DataFileTest, LargeFilesReadAsTheLineRulesSay) {
  const char* tokens[] = {"1",
                          "-2.5",
                          "+3e2",
                          "0x1p4",
                          "-0X8",
                          "1e400",
                          "inf",
                          "nan",
                          ".5",
                          "-.",
                          "+-1",
                          "12abc",
                          "x",
                          "1e",
                          "1.2.3",
                          "\r",
                          "\r5",
                          "\f-7",
                          "\v",
                          ",",
                          "9007199254740993",
                          "0.1000000000000000055511151231257827",
                          "\0",
                          "4\0 5",
                          "1,2",
                          "\t",
                          "7\r",
                          "#",
                          "3.14159265358979323846"};
  const char* seps[] = {" ", "  ", "\t", ",", ", ", " \r ", "\r,"};
  std::mt19937 rng(22);
  auto pick = [&](size_t n) { return rng() % n; };
  // Each file starts differently: the first with a row of four columns, the second with a header
  // and blank line before that row, the third with a single number, which fixes two columns with a
  // generated x. The random lines after it are cut or filled to that width.
  for (int file = 0; file < 3; ++file) {
    SCOPED_TRACE(file);
    std::string content = file == 1 ? "x y z\n\n" : "";
    content += file == 2 ? "5\n" : "1 2, 3\t4\r\n";
    bool long_line = false;
    while (content.size() < (size_t{5} << 20)) {
      int kind = static_cast<int>(pick(20));
      if (kind == 0) {
        content += pick(2) ? "   \r\n" : "# a comment, 1 2\n";
        continue;
      }
      std::string line = pick(8) == 0 ? std::string(1, " \t\r\f\v"[pick(5)]) : "";
      // Starting with a number keeps the line numeric whatever tokens follow, even after the white
      // character that one line in eight begins with.
      line += std::to_string(pick(1000));
      size_t words = pick(7);
      // One line per file gets this length, once more than 2 MiB have been written, so it lies
      // between ordinary lines and not at the start of the file.
      if (!long_line && content.size() > (size_t{2} << 20)) {
        words = 300000;  // about two blocks
        long_line = true;
      }
      for (size_t w = 0; w < words; ++w) {
        line += seps[pick(std::size(seps))];
        const char* t = tokens[pick(std::size(tokens))];
        line.append(t, std::strlen(t) == 0 ? 1 : std::strlen(t));  // "\0" is one NUL byte
      }
      content += line + (pick(10) == 0 ? "\r\n" : "\n");
    }
    if (file == 1) content += "1 2";  // no line feed at the end
    PlainRead want = plain_read(content);
    Status s;
    auto d = read_data_file(write(content), s);
    ASSERT_TRUE(d) << s.message;
    ASSERT_EQ(d->npoints, want.rows);
    ASSERT_EQ(d->ncols, want.cols + 3);
    // The loop below indexes both arrays with one counter, so their sizes must agree first.
    ASSERT_EQ(d->values.size(), want.values.size());
    for (size_t c = 0; c < want.values.size(); ++c) {
      double got = d->values[c];
      double exp = want.values[c];
      if (std::isnan(exp)) {
        ASSERT_TRUE(std::isnan(got)) << "cell " << c;
      } else {
        ASSERT_EQ(std::memcmp(&got, &exp, sizeof got), 0)
            << "column " << c / want.rows << " point " << c % want.rows << ": " << got << " vs "
            << exp;
      }
    }
  }
}

// How much the resident set grows (KiB) while `load` runs in a child process:
// what the test process touched before does not count. -1 when the child fails.
long resident_growth_kib(const std::function<void()>& load) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    load();
    getrusage(RUSAGE_SELF, &after);
    long growth = after.ru_maxrss - before.ru_maxrss;
    ssize_t n = ::write(fds[1], &growth, sizeof growth);
    // _exit leaves at once, without running the test program's exit handlers or flushing its
    // buffers a second time.
    _exit(n == static_cast<ssize_t>(sizeof growth) ? 0 : 1);
  }
  // The parent must close its write end before reading. If load leaves early through _exit,
  // nothing is written, and read returns only because no open write end remains.
  close(fds[1]);
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A load that exits with a code such as 2 ends up here as -1, so callers must check for a
  // negative result before they compare sizes.
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 ? growth : -1;
}

std::string numbers_line(int n) {
  std::string line;
  for (int k = 0; k < n; ++k) line += "1 ";
  return line + "\n";
}

// Each line has one cell, so after a wide first line the rest of its row must be filled with
// zeros: two bytes of file become thousands of cells.
std::string short_lines(int n) {
  std::string lines;
  for (int k = 0; k < n; ++k) lines += "2\n";
  return lines;
}

// A wide first line makes every point as wide: the data set is the one copy of
// the numbers, and one too large for the bound is refused before anything is
// allocated.
TEST_F(DataFileTest, MemoryFollowsTheDataSet) {
  // 2000 columns by 3001 points: 48 MB of cells and nothing else of that size
  std::string wide = write(numbers_line(2000) + short_lines(3000));
  size_t cells = 0;
  long growth = resident_growth_kib([&] {
    Status s;
    auto d = read_data_file(wide, s);
    // Checks made in the child can't reach the test's own results, so a wrong data set leaves with
    // code 2 and the growth becomes -1. Equal capacity and size mean that the vector holds no
    // spare room.
    if (!d || d->npoints != 3001 || d->ncols != 2003 || d->column(1)[3000] != 0.0 ||
        d->column(0)[3000] != 2.0 || d->values.capacity() != d->values.size())
      _exit(2);
  });
  // 3001 x 2003 is 6,011,003 cells, or 46,960 KiB. The bounds below are then 42,264 and 75,084
  // KiB: the lower one shows that the measurement saw the data, and a second copy, near 93,920
  // KiB, would break the upper one.
  cells = size_t{3001} * 2003;
  long cells_kib = static_cast<long>(cells * sizeof(double) / 1024);
  ASSERT_GE(growth, 0);
  EXPECT_GE(growth, cells_kib * 9 / 10);
  EXPECT_LE(growth, cells_kib * 5 / 4 + 16 * 1024) << "a second copy of the numbers";

  struct Refused {
    const char* name;
    std::string content;
    const char* message;
  };
  // The bound counts the three added columns too. At 4096 points the second case would have
  // 134,213,632 cells, just under 2^27 = 134,217,728; one more point makes 134,246,399. The last
  // case breaks both limits and must name the columns, so that check comes first.
  const Refused refused[] = {
      // 30,000 columns by 5001 points: 150 million cells
      {"wide first line, short lines after it", numbers_line(30000) + short_lines(5000),
       "out of memory"},
      // 32,767 x 4097 cells: just above 2^27
      {"just above the cell bound", numbers_line(kMaxDataColumns) + short_lines(4096),
       "out of memory"},
      {"one column too many", numbers_line(kMaxDataColumns + 1) + short_lines(1),
       "too many data columns"},
      {"too many columns and cells", numbers_line(40000) + short_lines(100000),
       "too many data columns"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    std::string path = write(r.content);
    Status s;
    EXPECT_FALSE(read_data_file(path, s));
    EXPECT_EQ(s.message, r.message);
    // The read is repeated in a child because the first one yields the message and this one the
    // memory. The file is written beforehand, so building its content isn't measured.
    long refused_growth = resident_growth_kib([&] {
      Status st;
      if (read_data_file(path, st)) _exit(2);
    });
    ASSERT_GE(refused_growth, 0);
    // 16 MiB leaves room for the reader's own buffers, while the cells of the smallest data set
    // refused for its size would take over 1,000 MB.
    EXPECT_LE(refused_growth, 16 * 1024);
  }

  // the widest file a data set holds
  Status s;
  auto d = read_data_file(write(numbers_line(kMaxDataColumns) + numbers_line(kMaxDataColumns)), s);
  ASSERT_TRUE(d) << s.message;
  // The three added columns are included, so kMaxDataColumns itself is 32764.
  EXPECT_EQ(d->ncols, 32767);
  EXPECT_EQ(d->column(kMaxDataColumns - 1)[1], 1.0);
}

// Counts data_loaded calls, so a test can tell a load that was announced from one that failed.
class CountingFrontend : public SilentFrontend {
 public:
  void data_loaded() override { ++loaded; }
  int loaded = 0;
};

TEST_F(DataFileTest, LoadReplacesDataSetAndCopiesAxisOptions) {
  CountingFrontend fe;
  Workspace ws(&fe);
  // Must be set before the load, which copies the axis options into the new data set; x is left
  // alone to show that the two are copied separately.
  ws.settings.options.y_axis_log = 1;
  ASSERT_TRUE(load_data_file(ws, write("1 2 3 4\n5 6 7 8\n")).ok());
  ASSERT_TRUE(ws.data);
  EXPECT_EQ(ws.data->ncols, 7);
  EXPECT_EQ(ws.data->nadd(), 2);
  EXPECT_FALSE(ws.data->x_log);
  EXPECT_TRUE(ws.data->y_log);
  EXPECT_EQ(fe.loaded, 1);

  // The line starts with a letter, so it is no data row despite its number. The failed load also
  // drops the data set from before and announces nothing, so the count stays at 1.
  Status s = load_data_file(ws, write("only one line 1\n"));
  EXPECT_EQ(s.message, "not an ascii file");
  EXPECT_FALSE(ws.data);
  EXPECT_EQ(fe.loaded, 1);
}

// The column choice as the data set is built: which file columns become x, y,
// the extra columns and the deviation column, by number or header name.
struct ColumnCase {
  const char* name;
  const char* x;
  const char* y;
  const char* extras;
  int16_t objective;  // OBJ_CHI_SD_COLUMN reads std_dev_column
  int32_t sd;
  std::vector<int32_t> file_columns;  // empty: the load fails with `error`
  const char* error;
};

TEST_F(DataFileTest, ChosenColumnsBuildTheDataSet) {
  // four file columns; every cell is 10 * column + row so a column shows where it came from
  const std::string headed = "t,sig,energy,counts\n0 10 20 30\n1 11 21 31\n2 12 22 32\n";
  // Once a column is chosen, the file's other columns are left out unless listed: x 2 and y 3 give
  // {2, 3}. The sd column is appended if it isn't there yet, so extras "0" with sd 1 give {2, 3,
  // 0, 1}, but sd 1 as x adds none. Names must match in case.
  const ColumnCase cases[] = {
      {"nothing chosen is the file's layout", "", "", "", OBJ_SUM_ABS_DIFF, 3, {0, 1, 2, 3}, ""},
      {"numbers", "2", "3", "", OBJ_SUM_ABS_DIFF, 3, {2, 3}, ""},
      {"header names", "energy", "counts", "", OBJ_SUM_ABS_DIFF, 3, {2, 3}, ""},
      {"y alone keeps x at 0", "", "3", "", OBJ_SUM_ABS_DIFF, 3, {0, 3}, ""},
      {"extra columns listed", "2", "3", "1, t", OBJ_SUM_ABS_DIFF, 3, {2, 3, 1, 0}, ""},
      {"extras alone", "", "", "3", OBJ_SUM_ABS_DIFF, 3, {0, 1, 3}, ""},
      {"an extra twice", "", "", "3 3", OBJ_SUM_ABS_DIFF, 3, {0, 1, 3, 3}, ""},
      {"sigma alone after x and y", "3", "2", "", OBJ_CHI_SD_COLUMN, 0, {3, 2, 0}, ""},
      {"sigma among the extras", "energy", "counts", "sig", OBJ_CHI_SD_COLUMN, 1, {2, 3, 1}, ""},
      {"sigma added after the extras", "2", "3", "0", OBJ_CHI_SD_COLUMN, 1, {2, 3, 0, 1}, ""},
      {"sigma is x", "1", "3", "2", OBJ_CHI_SD_COLUMN, 1, {1, 3, 2}, ""},
      {"x beyond the file", "4", "3", "", OBJ_SUM_ABS_DIFF, 3, {}, "data file has only 4 columns"},
      {"y beyond the file",
       "",
       "99999999999",
       "",
       OBJ_SUM_ABS_DIFF,
       3,
       {},
       "data file has only 4 columns"},
      {"extra beyond the file",
       "",
       "",
       "1 7",
       OBJ_SUM_ABS_DIFF,
       3,
       {},
       "data file has only 4 columns"},
      {"sigma beyond the file",
       "2",
       "3",
       "",
       OBJ_CHI_SD_COLUMN,
       4,
       {},
       "data file has only 4 columns"},
      {"unknown name", "Energy", "3", "", OBJ_SUM_ABS_DIFF, 3, {}, "no column named \"Energy\""},
      {"negative number", "-1", "3", "", OBJ_SUM_ABS_DIFF, 3, {}, "no column named \"-1\""},
  };
  const std::string path = write(headed);
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    SilentFrontend fe;
    // A new workspace for each case keeps one choice of columns from leaking into the next; the
    // file itself is shared.
    Workspace ws(&fe);
    FitOptions& o = ws.settings.options;
    o.x_column = c.x;
    o.y_column = c.y;
    o.extra_columns = c.extras;
    o.residual_type = c.objective;
    o.std_dev_column = c.sd;
    Status s = load_data_file(ws, path);
    if (c.file_columns.empty()) {
      EXPECT_EQ(s.message, c.error);
      EXPECT_FALSE(ws.data);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_TRUE(ws.data);
    const DataSet& d = *ws.data;
    ASSERT_EQ(d.ncols, static_cast<int>(c.file_columns.size()) + 3);
    ASSERT_EQ(d.npoints, 3);
    // The cell values name their source: file column 3 at point 2 must read 10 * 3 + 2 = 32,
    // wherever that column ends up.
    for (size_t k = 0; k < c.file_columns.size(); ++k)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.column(static_cast<int>(k))[i], 10.0 * c.file_columns[k] + i) << k;
    EXPECT_EQ(d.nadd(), static_cast<int>(c.file_columns.size()) - 2);
    // The data set records where its columns came from when a choice was made; with the file's own
    // layout the list stays empty.
    if (columns_chosen(o)) {
      EXPECT_EQ(d.file_columns, c.file_columns);
    } else {
      EXPECT_TRUE(d.file_columns.empty());
    }
  }
}

}  // namespace
}  // namespace qvex
