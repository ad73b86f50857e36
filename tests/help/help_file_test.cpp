// The delivered help file keeps the format the Help command reads, and every
// topic and sub-topic it names can be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "help/help.h"

namespace qvex {
namespace {

// Checks the delivered help file in two ways. The helpers here split the file into raw items with
// their own small parser, and the format tests use them to check line shape, names and the chain
// from index to topic to sub-topic. The last test instead goes through HelpSession, as the Help
// command does. Each test reads the file anew and keeps nothing for the next, so they can run in
// any order.
const std::string kHelpPath = std::string(QVEX_SOURCE_DIR) + "/docs/qvexhelp.hlp";

// The raw items of the file, in order: name and text lines.
struct RawItem {
  std::string header;
  std::vector<std::string> lines;
};

std::vector<std::string> file_lines() {
  std::ifstream in(kHelpPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A header starts a new item and the lines after it belong to that item. Lines before the first
// header are dropped, and a header followed directly by another leaves an item with no lines.
std::vector<RawItem> raw_items() {
  std::vector<RawItem> items;
  for (const std::string& line : file_lines()) {
    if (!line.empty() && line[0] == '<')
      items.push_back({line, {}});
    else if (!items.empty())
      items.back().lines.push_back(line);
  }
  return items;
}

// The last '>' ends the name, so a name may itself hold one. In "<index>" it is at 6, and 6 - 1 =
// 5 characters from position 1 give "index"; "<>" gives an empty name.
std::string name_of(const RawItem& item) {
  const size_t close = item.header.rfind('>');
  return item.header.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

TEST(HelpFileFormat, LinesFitAndNothingBreaksTheReader) {
  const std::vector<std::string> lines = file_lines();
  // A file that can't be opened yields no lines, and the loop below would then pass without
  // checking anything.
  ASSERT_GT(lines.size(), 100u) << kHelpPath;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    EXPECT_LE(lines[i].size(), 79u);
    EXPECT_EQ(lines[i].find('\t'), std::string::npos) << "tabs are expanded to 8 blanks";
    EXPECT_EQ(lines[i].find('\r'), std::string::npos);
    if (!lines[i].empty() && lines[i][0] == '<') {
      EXPECT_EQ(lines[i].back(), '>') << "a header line ends with its >";
    }
  }
}

TEST(HelpFileFormat, AtMost200ItemsWithShortUniqueNames) {
  const std::vector<RawItem> items = raw_items();
  EXPECT_LE(items.size(), static_cast<size_t>(kHelpIndexLimit));
  std::set<std::string> names;
  for (const RawItem& item : items) {
    const std::string name = name_of(item);
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), kHelpNameLength);
    // name_of never shortens a name, so equality shows that the program's own reader keeps the
    // whole of it.
    EXPECT_EQ(name, help_item_name(item.header));
    EXPECT_TRUE(names.insert(name).second) << "a second item of this name is never found";
  }
}

TEST(HelpFileFormat, IndexNamesTopicsAndTopicsNameSubTopicsThatAllExist) {
  std::map<std::string, std::vector<std::string>> text;
  for (const RawItem& item : raw_items()) text[name_of(item)] = item.lines;
  // The lookups by [] below would quietly add an empty item for a missing name, so presence is
  // asserted first, here and for each topic and sub-topic.
  ASSERT_TRUE(text.count("index"));
  // Holds the names met on the way down from the index. "index" is put in at the start because no
  // topic names it.
  std::set<std::string> reached{"index"};
  for (const std::string& topic : text["index"]) {
    SCOPED_TRACE("topic " + topic);
    ASSERT_TRUE(text.count(topic)) << "the topic list would end here";
    reached.insert(topic);
    EXPECT_FALSE(text[topic].empty()) << "a topic without sub-topics";
    for (const std::string& sub : text[topic]) {
      SCOPED_TRACE("sub-topic " + sub);
      ASSERT_TRUE(text.count(sub)) << "choosing this line would show nothing";
      EXPECT_TRUE(reached.insert(sub).second) << "named twice, or also a topic";
      // Counts lines holding something other than blanks, not single words.
      size_t words = 0;
      for (const std::string& line : text[sub])
        if (line.find_first_not_of(' ') != std::string::npos) ++words;
      EXPECT_GE(words, 1u) << "a sub-topic without text";
    }
  }
  // The reverse check: an item in the file that the walk never met could not be opened by a user.
  for (const auto& [name, lines] : text) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(reached.count(name)) << "no topic names this item";
  }
}

// The whole path of the Help command over the delivered file: every topic is
// listed and every sub-topic line opens.
TEST(HelpFileFormat, HelpCommandOpensEverySubTopic) {
  HelpSession session;
  ASSERT_TRUE(session.start_path(kHelpPath).ok());
  const std::vector<std::string> topics = session.topic_names();
  ASSERT_GE(topics.size(), 15u);
  EXPECT_EQ(topics.front(), "Getting started");
  for (size_t t = 0; t < topics.size(); ++t) {
    for (const std::string& sub : session.sub_items(static_cast<int>(t))) {
      SCOPED_TRACE(topics[t] + " / " + sub);
      ASSERT_TRUE(session.choose(sub));
      auto text = session.take_chosen();
      ASSERT_TRUE(text.has_value());
      // The loaded text has a blank line above and below, so 3 means at least one line between
      // them.
      EXPECT_GE(text->count(), 3);
    }
  }
}

}  // namespace
}  // namespace qvex
