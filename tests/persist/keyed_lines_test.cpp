/*
 * Checks a text file kept as lines of key and value, from the raw lookup up to typed reads with
 * defaults. Helpers pass text through a temporary file on the way in and out, so the reader's and
 * writer's handling of tabs, line ends and empty lists is tested along with KeyedLines. The lookup
 * tests fix which line belongs to a key and where its value ends and its comment starts; the set,
 * remove and replace tests compare the whole written text, which also shows that the other lines
 * keep their place. The last tests cover number conversion and defaults.
 */
#include "persist/keyed_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qvex {
namespace {

KeySet test_keys() {
  // Keys end in a blank, which belongs to the key. Those in the first group are complete, while
  // those in the second are followed by a number and another blank, as in "parameter 12 ". Because
  // the set knows "standard deviation column ", such a line is not taken for "standard deviation "
  // with a value starting with "column".
  return KeySet{
      {"fit tolerance ", "standard deviation ", "standard deviation column ", "data file name "},
      {"parameter ", "exclude zone "}};
}

// Lines built from `file` as read_text_file reads a file.
KeyedLines lines_of(const std::string& file) {
  FILE* f = std::tmpfile();
  std::fwrite(file.data(), 1, file.size(), f);
  std::rewind(f);
  std::string msg;
  std::optional<TextList> list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  KeyedLines lines(test_keys());
  // If reading fails, the result simply has no lines, and the lookups of the calling test then
  // fail.
  if (list) lines.assign(std::move(*list));
  return lines;
}

std::string written(KeyedLines& lines) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(write_text_file(lines.lines(), f).ok());
  std::rewind(f);
  std::string out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

struct LookupCase {
  const char* name;
  const char* file;
  const char* key;
  bool found;
  const char* value;
  const char* comment;
};

TEST(KeyedLinesLookup, FollowsTheLineAndCommentRules) {
  // Without a comment the white space before the value is skipped, but with one the value keeps
  // it: behind the key "fit tolerance " the text " 1e-3 // tight" splits into " 1e-3" and " //
  // tight". Slashes start a comment only after white space, and the comment is returned with one
  // blank in front even where the file has a form feed or a carriage return.
  const LookupCase cases[] = {
      {"value after two blanks", "fit tolerance  1e-3\n", "fit tolerance ", true, "1e-3", ""},
      {"leading white space skipped", "fit tolerance     7\n", "fit tolerance ", true, "7", ""},
      {"comment splits the value unchanged", "fit tolerance  1e-3 // tight\n", "fit tolerance ",
       true, " 1e-3", " // tight"},
      {"comment right after the key", "fit tolerance //x\n", "fit tolerance ", true, "", " //x"},
      {"a slash pair without blank is no comment", "data file name  a//b.dat\n", "data file name ",
       true, "a//b.dat", ""},
      {"slashes after a form feed start a comment too", "data file name \f//x.dat\n",
       "data file name ", true, "", " //x.dat"},
      {"and after a carriage return", "parameter 1 \r//width\n", "parameter 1 ", true, "",
       " //width"},
      {"however many comments follow", "data file name \f//a //b\n", "data file name ", true, "",
       " //a //b"},
      {"first line wins", "fit tolerance  1\nfit tolerance  2\n", "fit tolerance ", true, "1", ""},
      {"case matters", "Fit tolerance  1\n", "fit tolerance ", false, "", ""},
      {"must start the line", " fit tolerance  1\n", "fit tolerance ", false, "", ""},
      {"the longer key owns its line", "standard deviation column  3\nstandard deviation  2\n",
       "standard deviation ", true, "2", ""},
      {"longer key found itself", "standard deviation column  3\n", "standard deviation column ",
       true, "3", ""},
      {"numbered key", "parameter 12  4.5\n", "parameter 12 ", true, "4.5", ""},
      {"number is not a prefix of a longer one", "parameter 12  4.5\n", "parameter 1 ", false, "",
       ""},
      {"a number with a leading zero is another key", "parameter 01  4.5\n", "parameter 1 ", false,
       "", ""},
      {"key outside the key set", "win x pos  5\n", "win x pos ", true, "5", ""},
      {"tab expanded before matching", "fit tolerance\t3\n", "fit tolerance ", true, "3", ""},
      {"a CR ending the line (CR LF) is no part of the value", "data file name  decay.dat\r\n",
       "data file name ", true, "decay.dat", ""},
      {"nor of the comment", "parameter 1  0 //start\r\n", "parameter 1 ", true, " 0", " //start"},
      {"a CR inside the line stays", "data file name  a\rb\r\n", "data file name ", true, "a\rb",
       ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyedLines lines = lines_of(c.file);
    std::optional<KeyValue> kv = lines.lookup(c.key);
    // Stops the test on a mismatch, because the lines below would read a value that is not there.
    ASSERT_EQ(kv.has_value(), c.found);
    if (!kv) continue;
    EXPECT_EQ(kv->value, c.value);
    EXPECT_EQ(kv->comment, c.comment);
  }
}

TEST(KeyedLinesLookup, BoundsValueAndCommentTexts) {
  // Three megabytes are far above the bound, so this also shows that a long line is cut and not
  // refused. Value and comment are each bounded on their own.
  const std::string huge(3 * 1024 * 1024, 'v');
  KeyedLines lines = lines_of("data file name  " + huge + "\nfit tolerance  1 //" + huge + "\n");
  std::optional<KeyValue> name = lines.lookup("data file name ");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->value, std::string(kMaxValueText, 'v'));
  std::optional<KeyValue> tol = lines.lookup("fit tolerance ");
  ASSERT_TRUE(tol);
  EXPECT_EQ(tol->value, " 1");
  EXPECT_EQ(tol->comment.size(), kMaxValueText);
  EXPECT_EQ(tol->comment.substr(0, 4), " //v");
}

TEST(KeyedLinesLookup, BoundDoesNotSplitACharacter) {
  // 254 ASCII characters, then a two-byte character that would straddle the bound.
  std::string value = std::string(254, 'a') + "\xc3\xa9" + "tail";
  KeyedLines lines = lines_of("data file name  " + value + "\n");
  // The cut falls back to the end of the last whole character, giving 254 bytes instead of 255
  // with half a character at the end.
  EXPECT_EQ(lines.lookup("data file name ")->value, std::string(254, 'a'));
}

TEST(KeyedLinesSet, ReplacesTheWholeLineAndDropsItsComment) {
  KeyedLines lines = lines_of("# head\nfit tolerance  1e-3 // tight\nfit tolerance  5\n");
  // Only the first line with the key is rewritten, the same one that a lookup finds; the later
  // duplicate with 5 stays as it was.
  lines.set("fit tolerance ", "1.000000e-03");
  EXPECT_EQ(written(lines), "# head\nfit tolerance  1.000000e-03\nfit tolerance  5\n");
}

TEST(KeyedLinesSet, NewKeysFollowTheLastLineInTheOrderSet) {
  KeyedLines lines = lines_of("# head\n");
  lines.set("fit tolerance ", "1");
  lines.set("parameter 1 ", "2");
  // This key belongs to the first group of the key set and still lands behind "parameter 1 ": the
  // order of the calls counts, not that of the set.
  lines.set("data file name ", "x.dat");
  EXPECT_EQ(written(lines), "# head\nfit tolerance  1\nparameter 1  2\ndata file name  x.dat\n");
}

TEST(KeyedLinesSet, InsertsAfterAnAnchorLine) {
  KeyedLines lines = lines_of("parameter 1  1\n# tail\n");
  ListItem* anchor = lines.find("parameter 1 ");
  // set returns the line it wrote, which serves as the anchor for the next one. Without an anchor
  // both new lines would end up behind "# tail".
  ListItem* second = lines.set("parameter 2 ", "2", anchor);
  lines.set("parameter 3 ", "3", second);
  EXPECT_EQ(written(lines), "parameter 1  1\nparameter 2  2\nparameter 3  3\n# tail\n");
  EXPECT_EQ(lines.lookup("parameter 3 ")->value, "3");
}

TEST(KeyedLinesSet, IntoAMissingFileWritesOnlyTheNewLines) {
  KeyedLines lines(test_keys());
  // An empty list must be written as nothing at all, without an empty first line that would later
  // stand above the new key.
  lines.assign(TextList());
  EXPECT_EQ(written(lines), "");
  lines.set("fit tolerance ", "2");
  EXPECT_EQ(written(lines), "fit tolerance  2\n");
}

TEST(KeyedLinesRemove, RemovesTheFirstLineOnlyOrAllOnRequest) {
  KeyedLines lines = lines_of("parameter 4  1\nx\nparameter 4  2\nparameter 4  3\n");
  EXPECT_TRUE(lines.remove("parameter 4 "));
  // Once the first line is gone, the key has to lead to the next duplicate, so removal must update
  // the index and not just drop the key from it.
  EXPECT_EQ(lines.lookup("parameter 4 ")->value, "2");
  // Two lines are left at this point, and the return value counts those removed. The later remove
  // finds none and returns false.
  EXPECT_EQ(lines.remove_all("parameter 4 "), 2);
  EXPECT_FALSE(lines.remove("parameter 4 "));
  EXPECT_EQ(written(lines), "x\n");
}

TEST(KeyedLinesRemove, DuplicatesGoTheFirstStays) {
  KeyedLines lines = lines_of("exclude zone 0  1\nexclude zone 0  2\nkeep\nexclude zone 0  3\n");
  // Duplicates need not be neighbours: the one behind "keep" goes as well.
  lines.remove_duplicates("exclude zone 0 ");
  EXPECT_EQ(written(lines), "exclude zone 0  1\nkeep\n");
}

TEST(KeyedLinesReplace, MovesALineToAnotherKey) {
  KeyedLines lines = lines_of("exclude zone 0  1 2 3 4\n");
  ListItem* line = lines.find("exclude zone 0 ");
  // The line item itself is reused, so a pointer held by the caller stays good and is found under
  // the new key, while the old key no longer leads to it.
  lines.replace(line, "parameter 9 ", "7");
  EXPECT_EQ(lines.find("exclude zone 0 "), nullptr);
  EXPECT_EQ(lines.find("parameter 9 "), line);
  EXPECT_EQ(written(lines), "parameter 9  7\n");
}

TEST(KeyedLinesIndex, ManyLinesAndManyKeys) {
  std::string file;
  // The numbers run downwards in the file while the removal below runs upwards, so the line to
  // remove is the last one each time. Scanning from the head would take about 5 billion steps for
  // 100000 lines; the test is only practical with an index by key.
  for (int i = 100000; i >= 1; --i) file += "exclude zone " + std::to_string(i) + "  0 0 1 1\n";
  KeyedLines lines = lines_of(file);
  for (int i = 1; i <= 100000; i += 997) {
    ASSERT_NE(lines.find("exclude zone " + std::to_string(i) + " "), nullptr) << i;
  }
  EXPECT_EQ(lines.find("exclude zone 0 "), nullptr);
  for (int i = 1; i <= 100000; ++i) lines.remove("exclude zone " + std::to_string(i) + " ");
  EXPECT_EQ(written(lines), "");
}

struct ConversionCase {
  const char* text;
  bool converts;
  double as_double;
  int32_t as_int;
  int16_t as_short;
};

TEST(KeyedValueConversion, ReadsAsTheScanningFormats) {
  // Integer reading stops at the first character that does not fit, so "1e-3" gives 1. Too large a
  // number is held at the limit for 32 bits, but the 16-bit result takes the low bits of the full
  // number: 99999999999 is 0x174876E7FF and gives 0xE7FF, whereas the low bits of INT32_MAX would
  // give -1.
  const ConversionCase cases[] = {
      {"12", true, 12, 12, 12},
      {"  -7 // x", true, -7, -7, -7},
      {"+3abc", true, 3, 3, 3},
      {"40000", true, 40000, 40000, -25536},  // %hd keeps the low 16 bits
      {"65537", true, 65537, 65537, 1},
      {"99999999999", true, 99999999999.0, INT32_MAX, static_cast<int16_t>(0xE7FF)},
      {"-99999999999", true, -99999999999.0, INT32_MIN, static_cast<int16_t>(0x1801)},
      {"1e-3", true, 1e-3, 1, 1},
      {"abc", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"-", false, 0, 0, 0},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Start values that no case produces, so a failed conversion that still wrote a 0 would be
    // noticed.
    double d = -1.5;
    int32_t i = -15;
    int16_t s = -150;
    EXPECT_EQ(convert_double(c.text, d), c.converts);
    EXPECT_EQ(convert_int(c.text, i), c.converts);
    EXPECT_EQ(convert_short(c.text, s), c.converts);
    EXPECT_EQ(d, c.converts ? c.as_double : -1.5);
    EXPECT_EQ(i, c.converts ? c.as_int : -15);
    EXPECT_EQ(s, c.converts ? c.as_short : -150);
  }
}

TEST(KeyedLookupWithDefault, MissingKeyConvertsTheDefaultText) {
  KeyedLines lines = lines_of("fit tolerance  junk\n");
  double tol = 42;
  // The result tells whether the key was found, not whether its text was a number. The default is
  // for a missing key only, so "junk" leaves 42 in place and does not bring in 1e-6.
  EXPECT_TRUE(lookup_double(lines, "fit tolerance ", tol, "1e-6"));
  EXPECT_EQ(tol, 42);  // found but nothing converts: unchanged
  int32_t n = 0;
  EXPECT_FALSE(lookup_int(lines, "param update ", n, "10"));
  EXPECT_EQ(n, 10);
  std::string name;
  EXPECT_FALSE(lookup_text(lines, "data file name ", name, "data.dat"));
  EXPECT_EQ(name, "data.dat");
}

TEST(KeyedLookupWithDefault, TextLosesItsSeparatingBlanksOnly) {
  KeyedLines lines = lines_of(
      "data file name  my data.dat   // where it lives\n"
      "exclude zone 0    1 2 3 4  \n");
  std::string name, comment;
  EXPECT_TRUE(lookup_text(lines, "data file name ", name, "", &comment));
  // Three blanks stand before the slashes: one goes with the comment and the other two are dropped
  // from the end of the value.
  EXPECT_EQ(name, "my data.dat");
  EXPECT_EQ(comment, " // where it lives");
  std::string zone;
  EXPECT_TRUE(lookup_text(lines, "exclude zone 0 ", zone, "", &comment));
  // With no comment on the line, the blanks at the end count as part of the value and are kept.
  EXPECT_EQ(zone, "1 2 3 4  ");
  // The string still held the comment of the previous call, so a line without one has to clear it.
  EXPECT_EQ(comment, "");
}

}  // namespace
}  // namespace qvex
