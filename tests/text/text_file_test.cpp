/*
 * Checks that text files turn into item lists and back without losing or inventing lines. The
 * helpers put bytes in a temporary file, read it into a TextList and write the list out again for
 * comparison. A list read from a file has a blank sentinel item at each end, so real lines are
 * numbered from 1 and head()->next is the first of them. Writing leaves the sentinels out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/text_list.h"

namespace qvex {
namespace {

// A temporary file holding `content`, open for reading.
FILE* file_with(const std::string& content) {
  FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  // Rewinding moves the position back to the start, or the reader would find the end of the file
  // at once. The caller closes the file.
  std::rewind(f);
  return f;
}

// The list is not const because a write also clears the changed marks of its items.
std::string written(TextList& list) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(write_text_file(list, f).ok());
  std::rewind(f);
  std::string out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

struct Line {
  std::string text;
  uint32_t number;
};

std::vector<Line> lines_of(const TextList& list) {
  std::vector<Line> out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back({i->text, i->number});
  return out;
}

void expect_lines(const TextList& list, const std::vector<Line>& want) {
  auto got = lines_of(list);
  // ASSERT leaves this helper on a size mismatch, so the loop never indexes past the shorter
  // vector.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << "item " << i;
    EXPECT_EQ(got[i].number, want[i].number) << "item " << i;
  }
}

// Even an empty file yields one blank line between the sentinels. The message holds the number of
// the last item, one less than the count: three items give "2".
TEST(ReadTextFile, EmptyFileGivesThreeSentinels) {
  FILE* f = file_with("");
  std::string msg;
  auto list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  ASSERT_TRUE(list);
  expect_lines(*list, {{" ", 0}, {" ", 1}, {" ", 2}});
  EXPECT_EQ(msg, "2");
}

TEST(ReadTextFile, AbsentFileGivesThreeSentinels) {
  std::string msg;
  auto list = read_text_file(msg, nullptr, 0, 0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->count(), 3);
}

TEST(ReadTextFile, TwoLinesRoundTrip) {
  FILE* f = file_with("a\nb\n");
  std::string msg;
  auto list = read_text_file(msg, f, 1, 0);
  std::fclose(f);
  ASSERT_TRUE(list);
  expect_lines(*list, {{" ", 0}, {"a", 1}, {"b", 2}, {" ", 3}});
  EXPECT_EQ(msg, "3");
  // The third argument of the read, 1 here, comes back as the origin of the item.
  EXPECT_EQ(list->head()->next->origin, 1);
  EXPECT_EQ(written(*list), "a\nb\n");
}

TEST(ReadTextFile, LastLineWithoutLineEndAndLongLines) {
  std::string long_line(600, 'q');
  FILE* f = file_with(long_line + "\nend");
  std::string msg;
  auto list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  ASSERT_TRUE(list);
  expect_lines(*list, {{" ", 0}, {long_line, 1}, {"end", 2}, {" ", 3}});
}

// Files from systems that end lines with CR LF read as their LF copies; only
// the pair is a line end, a CR elsewhere is text.
TEST(ReadTextFile, CrLfEndsALineAsLfDoes) {
  std::string long_line(300, 'x');
  // The last CR has no LF after it, so it stays in the text as "d\r", just as the CR inside "b\rc"
  // does.
  FILE* f = file_with("a\r\n\r\nb\rc\n" + long_line + "\r\nd\r");
  std::string msg;
  auto list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  ASSERT_TRUE(list);
  expect_lines(*list,
               {{" ", 0}, {"a", 1}, {"", 2}, {"b\rc", 3}, {long_line, 4}, {"d\r", 5}, {" ", 6}});
}

// Whatever a file holds, what is written after reading it reads back and is
// written again byte for byte: CRs at a line's end would otherwise vanish only
// on the second reading (as part of a CR LF line end).
TEST(WriteTextFile, WhatIsWrittenOnceIsWrittenAgainTheSame) {
  // The write drops CRs at the end of a line: "a\r\r\n" reads as "a\r" and is written as "a". In
  // the case with a NUL, the text from the NUL on is not written, which leaves the CR before it at
  // the end, so that goes too. The length of 6 keeps the NUL in the string.
  struct Case {
    std::string file, first_write;
  } cases[] = {
      {"\r", "\n"},
      {"a\r", "a\n"},
      {"a\r\r\nb\r\n", "a\nb\n"},
      {std::string("a\r\0x\nb", 6), "a\nb\n"},
      {"a\rb\n", "a\rb\n"},  // a CR inside a line is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string msg;
    FILE* f = file_with(c.file);
    auto once = read_text_file(msg, f, 0, 0);
    std::fclose(f);
    ASSERT_TRUE(once);
    const std::string first = written(*once);
    EXPECT_EQ(first, c.first_write);
    f = file_with(first);
    auto twice = read_text_file(msg, f, 0, 0);
    std::fclose(f);
    ASSERT_TRUE(twice);
    EXPECT_EQ(written(*twice), first);
  }
}

// A tab becomes eight blanks wherever it stands, not a jump to the next tab stop: "a\tb" gets all
// eight. On writing only the leading blanks are packed, so ten of them become a tab and two
// blanks, while the run inside "a        b" stays.
TEST(ReadTextFile, TabsBecomeEightBlanksAndCompressBack) {
  FILE* f = file_with("\tx\n          y\na\tb\n");
  std::string msg;
  auto list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->head()->next->text, "        x");
  EXPECT_EQ(list->head()->next->next->next->text, "a        b");
  EXPECT_EQ(written(*list), "\tx\n\t  y\na        b\n");
}

// The limit bounds the item numbers, closing sentinel included: with 30, the last line read is 29
// and the sentinel takes 30.
TEST(ReadTextFile, LineLimitStopsBelowLimit) {
  std::string content;
  for (int i = 1; i <= 40; ++i) content += "line\n";
  FILE* f = file_with(content);
  std::string msg;
  auto list = read_text_file(msg, f, 0, 30);
  std::fclose(f);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->count(), 31);  // sentinel, lines 1..29, sentinel
  EXPECT_EQ(list->last()->prev->number, 29u);
  EXPECT_EQ(msg, "30");
}

TEST(WriteTextFile, RejectsAbsentOrSingleItemListAndSkipsTwoSentinels) {
  TextList empty;
  FILE* f = std::tmpfile();
  Status s = write_text_file(empty, f);
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(s.message, "null list pointer");
  TextList one;
  one.append(" ");
  EXPECT_EQ(write_text_file(one, f).message, "null list pointer");
  TextList two;
  two.append(" ");
  two.append(" ");
  EXPECT_TRUE(write_text_file(two, f).ok());
  // Position 0 shows that the two sentinels alone produce no output, though the write succeeds.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST(WriteTextFile, ClearsChangedAndReportsFailedWrite) {
  TextList list;
  list.append(" ");
  list.append("x")->changed = 1;
  list.append(" ");
  FILE* ro = std::fopen("/dev/full", "w");
  if (ro != nullptr) {
    // Without a buffer each write reaches the device and fails there; a buffered write could look
    // successful until the file is closed.
    std::setvbuf(ro, nullptr, _IONBF, 0);
    Status s = write_text_file(list, ro);
    EXPECT_EQ(s.code, 255);
    EXPECT_EQ(s.message, "unable to write to file");
    std::fclose(ro);
  }
  written(list);
  EXPECT_EQ(list.head()->next->changed, 0);
}

}  // namespace
}  // namespace qvex
