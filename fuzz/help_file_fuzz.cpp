// Fuzz target: the help file on arbitrary bytes, as the Help command reads it:
// index, topics, every sub-topic chosen in turn. A topic is listed once, and
// what is loaded stays in proportion to the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "help/help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qvex_fuzz_help_" + std::to_string(getpid()) + ".hlp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);  // an empty input may come without data
  std::fclose(f);

  qvex::HelpSession session;
  if (!session.start_path(path).ok()) {
    if (session.topic_names().size() != 0) __builtin_trap();
    return 0;
  }
  const std::vector<std::string> topics = session.topic_names();
  if (std::set<std::string>(topics.begin(), topics.end()).size() != topics.size()) __builtin_trap();
  if (topics.size() > static_cast<size_t>(qvex::kHelpIndexLimit)) __builtin_trap();
  if (session.file().help_index().size() > static_cast<size_t>(qvex::kHelpIndexLimit))
    __builtin_trap();
  size_t lines = 0;
  for (size_t t = 0; t < topics.size(); ++t) {
    for (const std::string& line : session.sub_items(static_cast<int>(t))) {
      lines += line.size() + 1;
      // Each tab becomes eight blanks; beyond that the topics hold no more
      // than the file does (a topic named twice is loaded once).
      if (lines > 8 * size + 64 * topics.size() + 64) __builtin_trap();
      if (!session.choose(line)) continue;
      std::optional<qvex::TextList> text = session.take_chosen();
      if (!text || text->count() < 2) __builtin_trap();
    }
  }
  if (!session.sub_items(-1).empty() || !session.sub_items(static_cast<int>(topics.size())).empty())
    __builtin_trap();
  session.finish();
  return 0;
}
