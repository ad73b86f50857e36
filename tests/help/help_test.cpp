// The help file: opening, indexing, loading items, and the Help command's steps.
#include "help/help.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qvex {
namespace {

namespace fs = std::filesystem;

// Tests the help code from the bottom up: folder search and header names, then HelpFile opening,
// indexing and loading items into its ring, then HelpSession and run_help_command on top. Most
// cases write a small help file into a scratch folder made for that test and pass the folder on.
// Loaded texts are turned into plain string vectors for comparison, and the command tests use a
// Recorder in place of a real user interface, so what would be shown can be checked afterwards.
std::vector<std::string> lines_of(const TextList& list) {
  std::vector<std::string> out;
  for (const ListItem* i = list.head(); i != nullptr; i = i->next) out.push_back(i->text);
  return out;
}

// A scratch folder per test, removed afterwards.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qvex_help_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the folder and not the file, because open_help and the session take folders to search.
  // A sub folder is created when needed, which lets one test hold several help files.
  std::string write(const std::string& text, const std::string& sub = "") {
    fs::path folder = sub.empty() ? fs::path(dir_) : fs::path(dir_) / sub;
    fs::create_directories(folder);
    const std::string path = (folder / kHelpFileName).string();
    FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return folder.string();
  }

  std::string dir_;
};

// Topics A and B with two sub-topics each.
constexpr const char* kTwoTopics =
    "lines before the first header are ignored\n"
    "<index>\nA\nB\n"
    "<A>\nA one\nA two\n"
    "<B>\nB one\nB two\n"
    "<A one>\ntext of A one\n"
    "<A two>\nfirst line of A two\n\tindented\n"
    "<B one>\ntext of B one\n"
    "<B two>\ntext of B two\n";

TEST(HelpFolders, CurrentThenProgramThenInstalledData) {
  const std::string data = kHelpDataFolder;  // "../share/quorvex" in the usual layout
  // A relative data folder is joined to the program's folder without being tidied:
  // "../share/quorvex" gives "/opt/q/bin/../share/quorvex". An absolute one is used as it is.
  const std::string installed = data.front() == '/' ? data : "/opt/q/bin/" + data;
  EXPECT_EQ(help_folders("/opt/q/bin"), (std::vector<std::string>{"", "/opt/q/bin", installed}));
  // Without a program folder, only the current folder, written as "", is left to search.
  EXPECT_EQ(help_folders(""), std::vector<std::string>{""});
}

TEST(HelpItemName, TextAfterTheAngleUpToTheLastClosingOne) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"<index>", "index"},
      {"<a>b> trailing", "a>b"},
      {"<no closing", "no closing"},
      {"<>", ""},
      {"<exactly nineteen ch>", "exactly nineteen ch"},
      {"<twenty characters..>", "twenty characters.."},
      {"<a name of twenty-two c>", "a name of twenty-tw"},
      {"not a header", ""},
  };
  // Names are cut to 19 characters: "a name of twenty-two c" has 22 and comes back as "a name of
  // twenty-tw". A line that doesn't start with '<' gives an empty name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(help_item_name(c.line), c.name);
  }
}

TEST_F(HelpTest, MissingFileGivesCannotOpenWithTheFileName) {
  HelpFile help;
  fs::create_directories(fs::path(dir_) / "empty");
  fs::create_directories(fs::path(dir_) / "dir" / kHelpFileName);  // a folder, not a file
  Status s = help.open_help({dir_ + "/empty", dir_ + "/dir"});
  // No folder appears in the message, since none of those searched had a usable file.
  EXPECT_EQ(s.message, "cannot open helpfile qvexhelp.hlp");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(help.path().empty());
}

TEST_F(HelpTest, FileWithoutALineGivesEmptyHelpFile) {
  const std::string folder = write("");
  HelpFile help;
  Status s = help.open_help({folder});
  // Here the file was found and opened, so the message gives its full path.
  EXPECT_EQ(s.message, "empty help file " + folder + "/qvexhelp.hlp");
  EXPECT_TRUE(help.help_index().empty());
}

TEST_F(HelpTest, FirstFolderThatHasTheFileIsUsed) {
  const std::string second = write("<index>\nsecond\n", "second");
  // The first folder exists but has no help file yet, so the search must pass over it.
  fs::create_directories(fs::path(dir_) / "first");
  HelpFile help;
  ASSERT_TRUE(help.open_help({dir_ + "/first", second}).ok());
  EXPECT_EQ(help.path(), second + "/qvexhelp.hlp");
  const std::string first = write("<index>\nfirst\n", "first");
  // Opening again on the same object starts a new search, and the path now follows the earlier
  // folder.
  ASSERT_TRUE(help.open_help({first, second}).ok());
  EXPECT_EQ(help.path(), first + "/qvexhelp.hlp");
}

TEST_F(HelpTest, IndexHoldsNamesPositionsAndLineCounts) {
  const std::string text = "junk\n<index>\nA\nB\n<A>\n<B>\none\ntwo\nthree";
  HelpFile help;
  ASSERT_TRUE(help.open_help({write(text)}).ok());
  const auto& index = help.help_index();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].name, "index");
  // The count includes the header: "<index>", "A" and "B" make 3. The "junk" line before the first
  // header belongs to no item.
  EXPECT_EQ(index[0].line_count, 3);
  // The position is the byte offset of the first line after the header, here 5 + 8 = 13, past
  // "junk" and "<index>" with their line ends.
  EXPECT_EQ(index[0].position, static_cast<long>(text.find("A\n")));
  EXPECT_EQ(index[1].name, "A");
  EXPECT_EQ(index[1].line_count, 1);
  EXPECT_EQ(index[2].name, "B");
  EXPECT_EQ(index[2].line_count, 4);  // the last line has no line end
  EXPECT_EQ(index[2].position, static_cast<long>(text.find("one")));
}

TEST_F(HelpTest, OnlyTheFirst200ItemsOf250AreIndexed) {
  std::string text;
  for (int i = 1; i <= 250; ++i) text += "<item" + std::to_string(i) + ">\ntext\n";
  HelpFile help;
  ASSERT_TRUE(help.open_help({write(text)}).ok());
  ASSERT_EQ(help.help_index().size(), 200u);
  EXPECT_EQ(help.help_index().back().name, "item200");
  // The 50 items past the limit must not be counted as text of the last indexed one, so it keeps
  // its header and one line.
  EXPECT_EQ(help.help_index().back().line_count, 2);
  int position = -1;
  EXPECT_TRUE(help.find_help("item200", position).ok());
  // Positions count from 0, so the 200th item is at 199.
  EXPECT_EQ(position, 199);
  EXPECT_EQ(help.find_help("item201", position).message, "no help found for item201");
}

TEST_F(HelpTest, FindHelpComparesNamesExactly) {
  HelpFile help;
  ASSERT_TRUE(help.open_help({write(kTwoTopics)}).ok());
  int position = -1;
  EXPECT_TRUE(help.find_help("A two", position).ok());
  // The index follows file order: index 0, A 1, B 2, "A one" 3, "A two" 4. Case and trailing
  // blanks matter in the comparison.
  EXPECT_EQ(position, 4);
  EXPECT_EQ(help.find_help("a two", position).message, "no help found for a two");
  EXPECT_EQ(help.find_help("A two ", position).message, "no help found for A two ");
  EXPECT_EQ(help.find_help("Index", position).message, "no help found for Index");
}

TEST_F(HelpTest, LoadHelpAddsTheItemTextAsTheNewestEntry) {
  HelpFile help;
  ASSERT_TRUE(help.open_help({write(kTwoTopics)}).ok());
  ASSERT_TRUE(help.load_help("A").ok());
  ASSERT_TRUE(help.load_help("A two").ok());
  const RingItem* item = help.help_ring().current();
  EXPECT_EQ(item->text, "A two");
  // A line of one blank frames the text above and below, and the leading tab becomes eight blanks.
  EXPECT_EQ(lines_of(item->lines),
            (std::vector<std::string>{" ", "first line of A two", "        indented", " "}));
  // Two text lines and the two frame lines make 4.
  EXPECT_EQ(item->message_count, 4);
  // The head is the upper frame line, so the next one is the first line of the item's own text,
  // with origin 1.
  EXPECT_EQ(item->lines.head()->next->origin, 1);
  EXPECT_EQ(help.help_ring().count(), 2);
}

TEST_F(HelpTest, FailedLoadLeavesTheRingAsItWas) {
  HelpFile help;
  ASSERT_TRUE(help.open_help({write(kTwoTopics)}).ok());
  ASSERT_TRUE(help.load_help("A").ok());
  ASSERT_TRUE(help.load_help("B").ok());
  RingItem* handle = help.help_ring().current();
  EXPECT_EQ(help.load_help("C").message, "no help found for C");
  EXPECT_EQ(help.help_ring().count(), 2);
  // The same pointer shows that the failed load neither moved the current entry nor replaced it.
  EXPECT_EQ(help.help_ring().current(), handle);
}

TEST_F(HelpTest, ItemWithoutTextLoadsAsOneBlankLineBetweenTheFrame) {
  HelpFile help;
  ASSERT_TRUE(help.open_help({write("<index>\n<empty>\n<next>\nx\n")}).ok());
  ASSERT_TRUE(help.load_help("empty").ok());
  // The item has only its header, yet one blank line stands in for the text, giving three lines
  // and not two.
  EXPECT_EQ(lines_of(help.help_ring().current()->lines), (std::vector<std::string>{" ", " ", " "}));
}

// Records what the Help command shows.
struct Recorder {
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> texts;
  std::vector<std::string> topics;
  std::vector<std::vector<std::string>> subs;
  int chooser_opened = 0;

  // Builds the three callbacks: show a message, run the chooser, show a text. They hold a pointer
  // to this Recorder, so it must outlive the command. The given choose function plays the user,
  // and its result tells the command whether a text was chosen.
  HelpCommandUi ui(std::function<bool(HelpSession&)> choose) {
    return {[this](const std::string& m) { messages.push_back(m); },
            [this, choose](HelpSession& s) {
              ++chooser_opened;
              // Topics and sub-topics are recorded before choosing, so they are known even if the
              // choice fails or is cancelled.
              topics = s.topic_names();
              for (size_t i = 0; i < topics.size(); ++i)
                subs.push_back(s.sub_items(static_cast<int>(i)));
              return choose(s);
            },
            [this](const TextList& t) { texts.push_back(lines_of(t)); }};
  }
};

TEST_F(HelpTest, WithoutAnIndexItemOnlyTheMessageIsShown) {
  Recorder r;
  // The file itself opens, but the session can't start without its index item. The chooser would
  // answer true, yet it must not be reached.
  run_help_command({write("<A>\ntext\n")}, r.ui([](HelpSession&) { return true; }));
  EXPECT_EQ(r.messages, std::vector<std::string>{"no help found for index"});
  EXPECT_EQ(r.chooser_opened, 0);
  EXPECT_TRUE(r.texts.empty());
}

TEST_F(HelpTest, MissingHelpFileShowsItsMessage) {
  Recorder r;
  run_help_command({dir_}, r.ui([](HelpSession&) { return true; }));
  EXPECT_EQ(r.messages, std::vector<std::string>{"cannot open helpfile qvexhelp.hlp"});
  EXPECT_EQ(r.chooser_opened, 0);
}

TEST_F(HelpTest, ChoosingTheSecondSubTopicOfAShowsItsText) {
  Recorder r;
  run_help_command({write(kTwoTopics)},
                   r.ui([](HelpSession& s) { return s.choose(s.sub_items(0)[1]); }));
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.topics, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(r.subs.size(), 2u);
  EXPECT_EQ(r.subs[0], (std::vector<std::string>{"A one", "A two"}));
  EXPECT_EQ(r.subs[1], (std::vector<std::string>{"B one", "B two"}));
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0],
            (std::vector<std::string>{" ", "first line of A two", "        indented", " "}));
}

TEST_F(HelpTest, SubTopicNamingNoItemClosesWithoutShowingAnything) {
  const std::string text = "<index>\nA\n<A>\nnowhere\n";
  Recorder r;
  // Starts as true so that the check for false also proves the chooser ran.
  bool loaded = true;
  run_help_command({write(text)}, r.ui([&](HelpSession& s) {
    loaded = s.choose(s.sub_items(0)[0]);
    return loaded;
  }));
  EXPECT_FALSE(loaded);
  // A failed choice ends the command silently, unlike a failed start, which shows its message.
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.texts.empty());
}

TEST_F(HelpTest, CancelShowsNothing) {
  Recorder r;
  run_help_command({write(kTwoTopics)}, r.ui([](HelpSession&) { return false; }));
  EXPECT_EQ(r.chooser_opened, 1);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.texts.empty());
}

TEST_F(HelpTest, TopicListEndsAtTheFirstIndexLineThatNamesNoItem) {
  HelpSession session;
  ASSERT_TRUE(session.start({write("<index>\nA\nnone\nB\n<A>\n<B>\n")}).ok());
  // "none" has no item, so the list stops there and B is left out although its item exists.
  EXPECT_EQ(session.topic_names(), std::vector<std::string>{"A"});
  EXPECT_EQ(session.file().help_ring().count(), 1);  // the index entry is gone
  // A topic number past the end gives an empty list.
  EXPECT_TRUE(session.sub_items(5).empty());
}

TEST_F(HelpTest, FinishFreesEveryEntryAndClosesTheFile) {
  HelpSession session;
  ASSERT_TRUE(session.start({write(kTwoTopics)}).ok());
  ASSERT_TRUE(session.choose("B one"));
  // The entries for topics A and B stay loaded, and the chosen text is the third.
  EXPECT_EQ(session.file().help_ring().count(), 3);
  // Taking the text also removes its entry from the ring, so the count falls from 3 to 2 and a
  // second take finds nothing.
  auto text = session.take_chosen();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(lines_of(*text), (std::vector<std::string>{" ", "text of B one", " "}));
  EXPECT_EQ(session.file().help_ring().count(), 2);
  EXPECT_EQ(session.topic_names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(session.take_chosen().has_value());
  session.finish();
  EXPECT_TRUE(session.file().help_ring().empty());
  EXPECT_TRUE(session.file().path().empty());
}

}  // namespace
}  // namespace qvex
