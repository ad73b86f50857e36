// Text lists as a field's text and back; the window placement and its y mapping.
#include "session/text_blocks.h"
#include "session/placement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace qvex {
namespace {

// Flattens the linked list so that a test can compare all lines at once and see the full
// difference on failure.
std::vector<std::string> texts(const TextList& list) {
  std::vector<std::string> out;
  for (const ListItem* l = list.head(); l; l = l->next) out.push_back(l->text);
  return out;
}

TEST(TextBlocks, ListTextEndsEveryLine) {
  TextList list;
  list.append(" ");
  list.append("int i;");
  list.append(" ");
  // The last line gets a line end as well, so three lines give three line ends and a blank last
  // line survives being read back.
  EXPECT_EQ(list_text(list), " \nint i;\n \n");
  EXPECT_EQ(list_text(TextList()), "");
}

// A line end closes a line and does not open another, so text with or without a final one gives
// the same lines. Cutting a 300 character line to 255 drops only its tail: the next line is still
// read whole, and the status stays ok.
TEST(TextBlocks, LinesFromTextTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a list read back", " \nint i;\n \n", {" ", "int i;", " "}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"empty lines stay", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"empty field", "", {}},
      {"one line end", "\n", {""}},
      {"long lines are cut to 255",
       std::string(300, 'x') + "\nshort\n",
       {std::string(255, 'x'), "short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new status for each case, so that an error in one cannot show up in the next.
    Status s;
    std::optional<TextList> list = lines_from_text(c.text, s);
    ASSERT_TRUE(list);
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(texts(*list), c.lines);
  }
}

TEST(TextBlocks, LinesAreNumberedFromZeroAsAFileRead) {
  Status s;
  std::optional<TextList> list = lines_from_text(" \nmain()\n \n", s);
  ASSERT_TRUE(list);
  std::vector<uint32_t> numbers;
  for (const ListItem* l = list->head(); l; l = l->next) numbers.push_back(l->number);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2}));
}

// What a save writes of a source read from `file_text`, after the Edit Function
// window turned its shown text into `edited` (null: shown text unchanged).
std::string saved_after_edit(const char* file_text, const char* edited) {
  FILE* in = std::tmpfile();
  std::fputs(file_text, in);
  // Writing left the position at the end of the file, and a stream open for both needs a
  // reposition between writing and reading.
  std::rewind(in);
  std::string message;
  std::optional<TextList> source = read_text_file(message, in, 0, 30000);
  std::fclose(in);
  Status s;
  // The body is the source without its blank first and last lines, which is what the editor shows.
  // Framing puts them back before the write.
  std::optional<TextList> body = source_body(*source, s);
  EXPECT_TRUE(body && s.ok());
  // Unchanged text still goes through the conversion to a string and back, so that case tests the
  // round trip too.
  std::optional<TextList> lines = lines_from_text(edited ? edited : list_text(*body), s);
  std::optional<TextList> framed = frame_source(*lines, s);
  EXPECT_TRUE(framed && s.ok());
  FILE* out = std::tmpfile();
  EXPECT_TRUE(write_text_file(*framed, out).ok());
  std::rewind(out);
  std::string written;
  // The character is kept as an int so that a byte of 255 is not taken for the end of the file.
  for (int c; (c = std::fgetc(out)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(out);
  return written;
}

TEST(SourceBody, TheEditorShowsAndSavesExactlyTheLinesOfTheFile) {
  struct Case {
    const char* file;
    const char* edited;
    const char* saved;
  } cases[] = {
      {"a\nb\nc\n", nullptr, "a\nb\nc\n"},
      {"a\nb\nc\n", "b\nc\n", "b\nc\n"},  // the first line deleted: the rest stays
      {"a\nb\nc\n", "a\nb\n", "a\nb\n"},  // the last line deleted
      {"a\n", "x\ny\n", "x\ny\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // In each edited case the saved file equals the edited text, so no framing line leaks into it
    // and no real line is mistaken for one.
    EXPECT_EQ(saved_after_edit(c.file, c.edited), c.saved);
  }
}

TEST(SourceBody, FramingNumbersTheLinesAsAReadDoes) {
  Status s;
  std::optional<TextList> body = lines_from_text("x\ny\n", s);
  std::optional<TextList> framed = frame_source(*body, s);
  std::vector<uint32_t> numbers;
  std::vector<std::string> texts;
  for (const ListItem* l = framed->head(); l; l = l->next) {
    numbers.push_back(l->number);
    texts.push_back(l->text);
  }
  // Framing renumbers the whole list: x and y were 0 and 1 in the body and become 1 and 2 between
  // the blank lines at 0 and 3.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(texts, (std::vector<std::string>{" ", "x", "y", " "}));
  TextList two;
  two.append(" ");
  two.append(" ");
  // A source made of nothing but the two framing lines has an empty body.
  EXPECT_TRUE(source_body(two, s)->empty());
}

TEST(Placement, SettingsCountFromTheBottomOfTheScreen) {
  WindowPlacement p;  // 0, 0, 400 x 300: the lower left corner
  ScreenRect r = placement_rect(p, 768);
  EXPECT_EQ(r.x, 0);
  // The stored y is the gap below the window, while the rectangle's y is its top edge measured
  // downwards: 768 - 0 - 300 = 468.
  EXPECT_EQ(r.y, 468);
  EXPECT_EQ(r.width, 400);
  EXPECT_EQ(r.height, 300);
  // and back: nothing changed
  EXPECT_FALSE(update_placement(p, r, 768, false));
  EXPECT_TRUE(p.placement_unchanged);
}

TEST(Placement, AMoveOrSizeIsStoredUnlessMinimisedOrMaximised) {
  WindowPlacement p;
  // The last argument marks a minimised or maximised window. Its rectangle is ignored, so the
  // stored width stays 400.
  EXPECT_FALSE(update_placement(p, ScreenRect{10, 20, 500, 400}, 768, true));
  EXPECT_TRUE(p.placement_unchanged);
  EXPECT_EQ(p.win_width, 400);

  ASSERT_TRUE(update_placement(p, ScreenRect{10, 20, 500, 400}, 768, false));
  EXPECT_FALSE(p.placement_unchanged);
  EXPECT_EQ(p.win_x, 10);
  // The gap below the window is 348, and mapping it back gives 768 - 348 - 400 = 20, the top edge
  // that went in.
  EXPECT_EQ(p.win_y, 768 - 20 - 400);
  EXPECT_EQ(p.win_width, 500);
  EXPECT_EQ(p.win_height, 400);
  ScreenRect back = placement_rect(p, 768);
  EXPECT_EQ(back.y, 20);

  // values beyond a 16-bit field are kept to it
  ASSERT_TRUE(update_placement(p, ScreenRect{70000, 0, 10, 10}, 768, false));
  // The value stops at the limit of 32767; plain narrowing would wrap 70000 to 4464.
  EXPECT_EQ(p.win_x, INT16_MAX);
}

TEST(Placement, AFirstStartTakesTwoThirdsOfTheScreenCentredAsNoChange) {
  struct Case {
    // Sizes round down and the rest is halved: 1024 gives 682, then (1024 - 682) / 2 = 171. The
    // offset of the available area is added, so on the second screen x is 1920 + 200 = 2120 and y
    // is 30 + 195 = 225.
    ScreenRect available, expected;
  } cases[] = {
      {{0, 0, 1024, 768}, {171, 128, 682, 512}},
      {{0, 0, 1920, 1080}, {320, 180, 1280, 720}},
      {{1920, 30, 1200, 1170}, {2120, 225, 800, 780}},  // a second screen, a panel on top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.available.width);
    const ScreenRect r = first_start_rect(c.available);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
  WindowPlacement p;
  // Stores the rectangle as an update would, but leaves the unchanged mark set.
  set_placement(p, first_start_rect({0, 0, 1024, 768}), 768);
  EXPECT_TRUE(p.placement_unchanged);  // the program's choice writes no settings file
  EXPECT_EQ(p.win_y, 768 - 128 - 512);
  // Feeding the stored placement back in must count as no move, or merely opening and closing the
  // window would mark it as changed.
  EXPECT_FALSE(update_placement(p, placement_rect(p, 768), 768, false));
}

}  // namespace
}  // namespace qvex
