// Help file: the index of qvexhelp.hlp, loading its items, and the Help command's steps.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/ring.h"
#include "text/status.h"
#include "text/text_list.h"

namespace qvex {

inline constexpr const char* kHelpFileName = "qvexhelp.hlp";
// At most this many items are indexed; the rest of the file is ignored.
inline constexpr int kHelpIndexLimit = 200;
// Item names are cut to this many characters.
inline constexpr size_t kHelpNameLength = 19;
// The installed data folder (share/quorvex), relative to the folder of the
// installed programs (absolute when installed so).
extern const char* const kHelpDataFolder;

// One item of the help file.
struct HelpIndexEntry {
  std::string name;
  long position = 0;   // file offset of the line after the item's header
  int line_count = 1;  // 1 + the number of the item's text lines
};

// Where the help file is looked for, in order: the current directory (""), the
// program's directory, and the installed data folder beside the program's.
std::vector<std::string> help_folders(const std::string& program_dir);

// The name an item header line gives: the text after its "<" up to the last
// ">" (the rest of the line when there is none), cut to kHelpNameLength.
std::string help_item_name(const std::string& header_line);

// An open help file with its index (help_index) and the ring of the items loaded
// from it (help_ring, the handle on the newest). Closing frees both.
class HelpFile {
 public:
  HelpFile() = default;
  HelpFile(const HelpFile&) = delete;
  HelpFile& operator=(const HelpFile&) = delete;
  ~HelpFile() { close(); }

  // open_help: opens kHelpFileName in the first of `folders` where it opens as a
  // regular file and indexes at most `limit` items. "cannot open helpfile " or
  // "empty help file " followed by the file name.
  Status open_help(const std::vector<std::string>& folders, int limit = kHelpIndexLimit);
  // The same for one file given by its path.
  Status open_path(const std::string& path, int limit = kHelpIndexLimit);

  const std::vector<HelpIndexEntry>& help_index() const { return index_; }
  // The path of the open file ("" when none is open).
  const std::string& path() const { return path_; }

  // find_help: the position of the entry named `name` in the index, or the
  // failure "no help found for <name>". Names are compared exactly.
  Status find_help(const std::string& name, int& position) const;
  // load_help: a new newest ring entry named `name` holding the item's text read
  // from the file (framed by two " " lines, tabs expanded) and, in its
  // message_count, the number of lines of that text. A failed load leaves the
  // ring as it was.
  Status load_help(const std::string& name);

  Ring& help_ring() { return ring_; }
  const Ring& help_ring() const { return ring_; }

  // Frees every ring entry and closes the file.
  void close();

 private:
  struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  Status index_file(int limit);

  std::unique_ptr<FILE, FileCloser> file_;
  std::string path_;
  std::vector<HelpIndexEntry> index_;
  Ring ring_;
};

// One use of the Help command once its topics are loaded: what the "Select Help
// Item" chooser shows and what it does with a choice.
class HelpSession {
 public:
  // Steps 1 to 3: open and index the help file, load "index" and, in its order,
  // every topic it names up to the first line that names no item (a topic
  // named twice is loaded and listed once); then the
  // index entry is dropped and the ring's handle is the first topic. A failure
  // carries the message to show; the help file is then closed.
  Status start(const std::vector<std::string>& folders);
  Status start_path(const std::string& path);

  // The topics in ring order from the handle.
  std::vector<std::string> topic_names() const;
  // The sub-topic lines of topic `topic` (0-based, ring order), without the
  // blank first and last lines of its text; empty for a position out of range.
  std::vector<std::string> sub_items(int topic) const;
  // A sub-topic line chosen: load_help of that line. True when it loaded (the
  // chooser closes with OK), false when it names no item (the chooser closes
  // with Cancel and nothing is shown).
  bool choose(const std::string& line);
  // Step 5: the text of the item chosen last (with its blank first and last
  // lines); its ring entry is removed. Empty when nothing was chosen.
  std::optional<TextList> take_chosen();

  // Step 6: frees every remaining entry and closes the help file.
  void finish();

  const HelpFile& file() const { return file_; }

 private:
  Status load_topics();

  HelpFile file_;
  std::vector<RingItem*> topics_;  // in ring order from the handle
  RingItem* chosen_ = nullptr;
};

// What the Help command needs from the window.
struct HelpCommandUi {
  std::function<void(const std::string&)> show_message;
  // Runs the chooser over the session; true when it closed with OK.
  std::function<bool(HelpSession&)> choose;
  // The Information window on a text.
  std::function<void(const TextList&)> show_text;
};

// The "~Help" command, steps 1 to 6, with the help file looked for in `folders`.
void run_help_command(const std::vector<std::string>& folders, const HelpCommandUi& ui);

}  // namespace qvex
