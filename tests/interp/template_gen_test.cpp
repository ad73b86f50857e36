/*
 * Checks the C source skeleton that generate_template builds from a data set and a parameter
 * table, comparing it line by line with literal text. The expected list is put together from
 * head(), the lines that depend on columns and labels, and kTail, so a change to the wording or
 * the blanks of the template must be made here too. Later tests send the lines through a file and
 * compare them with a model in the examples directory. The helpers keep no state, and each test
 * makes its own lists.
 */
#include "interp/template_gen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qvex::interp {
namespace {

std::vector<std::string> texts(const TextList& list) {
  std::vector<std::string> out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back(i->text);
  return out;
}

// The set carries three columns beyond those of the file, so tests pass the file's own count: 3
// gives ncols 6 and 18 values for the 3 points.
DataSet data_with_columns(int file_columns) {
  DataSet d;
  d.npoints = 3;
  d.ncols = static_cast<int16_t>(file_columns + 3);
  d.values.assign(static_cast<size_t>(d.ncols) * 3, 0.0);
  return d;
}

const std::vector<std::string> kTail = {
    "",
    "main()",
    "   {",
    "   if (!verify(Ndat,NPARAM,NADD)) exit(1);",
    "   /* do not put anything else in here */",
    "   }",
    "",
    "fitfunc()",
    "   {",
    "   int i;",
    "   if (firsttime)",
    "      {",
    "      /* start up code goes in here */",
    "      firsttime = 0;",
    "      }",
    "   for (i = 0;i < Ndat;i++)",
    "      {",
    "      /* edit the contents of this loop as necessary */",
    "      /* to calculate datt as a function of the data */",
    "      /* and parameters */",
    "      datt[i] = ; ",
    "      }",
    "   }",
    "",
};

// NADD counts the columns after the first two: 3 file columns give 1, and 2 give 0.
std::vector<std::string> head(int nparam, int nadd) {
  return {"",
          "#define NPARAM " + std::to_string(nparam),
          "#define NADD " + std::to_string(nadd),
          "",
          "char firsttime = 1;",
          "int Ndat;",
          "/* consider the data arrays to be datx[Ndat] etc. */",
          "double *datx,*daty,*datt;",
          "",
          "/* Additional data columns as specified by NADD if any */",
          "/* have the format double *dat2,*dat3 etc. */"};
}

TEST(GenerateTemplate, TwoLabelledParametersAndThreeColumns) {
  DataSet d = data_with_columns(3);
  ParamTable p;
  p.nparams = 2;
  // Labels are numbered from 1, like P1 and P2, and bring their own // marks, since the generator
  // adds none.
  p.label[1] = "//amplitude";
  p.label[2] = "//width";
  TextList lines;
  ASSERT_TRUE(generate_template(lines, &d, p).ok());
  std::vector<std::string> expected = head(2, 1);
  expected.push_back("double *dat2;");
  expected.push_back("");
  expected.push_back("/* The Parameters */");
  expected.push_back("double *P1;    //amplitude ");
  expected.push_back("double *P2;    //width ");
  expected.insert(expected.end(), kTail.begin(), kTail.end());
  EXPECT_EQ(texts(lines), expected);
  // Items are numbered from 0 without gaps, and the empty first line counts as 0.
  uint32_t n = 0;
  for (ListItem* i = lines.head(); i; i = i->next) EXPECT_EQ(i->number, n++);
}

TEST(GenerateTemplate, TwoColumnsNoParametersNoLabel) {
  DataSet d = data_with_columns(2);
  ParamTable p;
  TextList lines;
  ASSERT_TRUE(generate_template(lines, &d, p).ok());
  std::vector<std::string> expected = head(0, 0);
  expected.push_back("");
  expected.push_back("/* The Parameters */");
  expected.insert(expected.end(), kTail.begin(), kTail.end());
  EXPECT_EQ(texts(lines), expected);

  p.nparams = 1;  // an absent label counts as empty
  // Generating into a filled list replaces its lines. Were the new ones appended, the second line
  // would still read NPARAM 0.
  ASSERT_TRUE(generate_template(lines, &d, p).ok());
  EXPECT_EQ(lines.head()->next->text, "#define NPARAM 1");
  bool found = false;
  // Four blanks, an empty label and the closing blank leave five blanks after the semicolon.
  for (ListItem* i = lines.head(); i; i = i->next) found = found || i->text == "double *P1;     ";
  EXPECT_TRUE(found);
}

// A refused call must leave the caller's text alone, so the check for data has to come before the
// list is emptied.
TEST(GenerateTemplate, WithoutDataChangesNothing) {
  ParamTable p;
  TextList lines;
  lines.append("keep me");
  Status st = generate_template(lines, nullptr, p);
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(st.message, "no data loaded");
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"keep me"}));
}

TEST(GenerateTemplate, SavedAndLoadedGivesTheSameLines) {
  DataSet d = data_with_columns(5);
  ParamTable p;
  // Parameter 2 gets no label, so its line ends in blanks, and the round trip must keep them.
  p.nparams = 3;
  p.label[1] = "//a";
  p.label[3] = "//c";
  TextList lines;
  ASSERT_TRUE(generate_template(lines, &d, p).ok());
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(write_text_file(lines, f).ok());
  // Writing leaves the file position at the end, so without this the read would find no lines.
  std::rewind(f);
  std::string message;
  auto back = read_text_file(message, f, 0, 30000);
  std::fclose(f);
  ASSERT_TRUE(back.has_value());
  std::vector<std::string> a = texts(lines), b = texts(*back);
  // the file list has " " sentinels where the template has empty ones
  a.front() = a.back() = " ";
  EXPECT_EQ(a, b);
  uint32_t n = 0;
  for (ListItem* i = back->head(); i; i = i->next) EXPECT_EQ(i->number, n++);
}

}  // namespace
}  // namespace qvex::interp

namespace qvex::interp {
namespace {

// The example's interpreted decay model is the template of its workspace with
// the model written into the loop.
TEST(GenerateTemplate, DecayExampleIsTheCompletedTemplate) {
  DataSet d = data_with_columns(2);
  ParamTable p;
  p.nparams = 3;
  p.label[1] = "//start position";
  p.label[2] = "//amplitude";
  p.label[3] = "//decay constant";
  TextList lines;
  ASSERT_TRUE(generate_template(lines, &d, p).ok());
  std::vector<std::string> expected = texts(lines);
  // The first and last items are sentinels, empty in the template but a blank in a list read from
  // a file, so both sides drop them before comparing.
  expected.erase(expected.begin());
  expected.pop_back();
  // Only the loop line is swapped. Everything else in the example, labels and trailing blanks
  // included, has to equal the generated text.
  for (auto& l : expected)
    if (l == "      datt[i] = ; ") l = "      datt[i] = *P2 * exp(-(datx[i] - *P1) / *P3); ";
  // QVEX_SOURCE_DIR must be a string literal, as it is joined to the path at compile time.
  FILE* f = std::fopen(QVEX_SOURCE_DIR "/examples/decay/fitfunc.c", "r");
  ASSERT_NE(f, nullptr);
  std::string message;
  auto file = read_text_file(message, f, 0, 30000);
  std::fclose(f);
  ASSERT_TRUE(file.has_value());
  std::vector<std::string> got = texts(*file);
  got.erase(got.begin());
  got.pop_back();
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace qvex::interp
