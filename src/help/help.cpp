/*
 * Reads a help file made of items, each a header line starting with '<' followed by its text, and
 * serves those texts to a help dialogue. HelpFile indexes the headers once, then load_help seeks
 * to an item and puts its text into a ring. HelpSession loads the item called "index" first, uses
 * its lines to load the topics, and keeps pointers to their ring items. A chosen text is loaded
 * the same way, then moved out to the caller. Those pointers refer to the ring, so finish drops
 * them before the file is closed.
 */
#include "help/help.h"

#include <new>
#include <set>
#include <utility>

namespace qvex {
namespace {

// Reads one line of any length without its line end; false at the end of the
// file when nothing was read.
bool read_help_line(FILE* file, std::string& line) {
  // An empty line returns true with an empty string, and a last line without a newline still
  // counts. Only the return value therefore tells a blank line from the end of the file.
  line.clear();
  int ch = 0;
  bool any = false;
  while ((ch = getc_unlocked(file)) != EOF) {
    any = true;
    if (ch == '\n') break;
    line.push_back(static_cast<char>(ch));
  }
  return any;
}

bool is_header(const std::string& line) {
  return !line.empty() && line[0] == '<';
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

#ifndef QVEX_DATA_FROM_BINDIR
#define QVEX_DATA_FROM_BINDIR "../share/quorvex"
#endif
const char* const kHelpDataFolder = QVEX_DATA_FROM_BINDIR;

// The order is the search order of open_help: the bare file name, the program's folder, then the
// data folder. A relative data folder is taken from the program's folder, an absolute one as it
// stands.
std::vector<std::string> help_folders(const std::string& program_dir) {
  std::vector<std::string> folders{""};
  if (program_dir.empty()) return folders;
  folders.push_back(program_dir);
  const std::string data = kHelpDataFolder;
  folders.push_back(data.front() == '/' ? data : join_path(program_dir, data));
  return folders;
}

std::string help_item_name(const std::string& header_line) {
  if (!is_header(header_line)) return {};
  // The last '>' closes the name, so "<a>b>" gives "a>b" and text after it is ignored. Without a
  // '>' the rest of the line is the name.
  const size_t close = header_line.rfind('>');
  std::string name = close == std::string::npos || close == 0 ? header_line.substr(1)
                                                              : header_line.substr(1, close - 1);
  if (name.size() > kHelpNameLength) name.resize(kHelpNameLength);
  return name;
}

Status HelpFile::open_help(const std::vector<std::string>& folders, int limit) {
  close();
  for (const std::string& folder : folders) {
    const std::string path = join_path(folder, kHelpFileName);
    FILE* f = open_text_file(path);
    if (f == nullptr) continue;
    file_.reset(f);
    path_ = path;
    // The first file that opens decides the result: if indexing it fails, the later folders are
    // not tried.
    return index_file(limit);
  }
  return Status::failure(std::string("cannot open helpfile ") + kHelpFileName);
}

Status HelpFile::open_path(const std::string& path, int limit) {
  close();
  FILE* f = open_text_file(path);
  if (f == nullptr) return Status::failure("cannot open helpfile " + path);
  file_.reset(f);
  path_ = path;
  return index_file(limit);
}

Status HelpFile::index_file(int limit) {
  FILE* f = file_.get();
  try {
    std::string line;
    bool have = read_help_line(f, line);
    if (!have) {
      // The name is copied because close() clears path_ before the message is built.
      const std::string name = path_;
      close();
      return Status::failure("empty help file " + name);
    }
    // The line variable carries over between passes: the inner loop stops on the next header,
    // which the next pass handles without reading again. Lines before the first header are
    // skipped, and items beyond the limit are left out. For the lines "<a>", "one", "two", "<b>"
    // the index gets a with 2 lines and b with 0.
    while (have && static_cast<int>(index_.size()) < limit) {
      if (!is_header(line)) {
        have = read_help_line(f, line);
        continue;
      }
      HelpIndexEntry entry;
      entry.name = help_item_name(line);
      // The header has just been read, so this is the offset of the item's first text line, where
      // load_help seeks.
      entry.position = std::ftell(f);
      while ((have = read_help_line(f, line)) && !is_header(line)) ++entry.line_count;
      index_.push_back(std::move(entry));
    }
  } catch (const std::bad_alloc&) {
    close();
    return Status::failure("out of dynamic memory");
  }
  return Status::success();
}

// A linear search in file order, so the first of several items with the same name wins. On failure
// the position is left untouched.
Status HelpFile::find_help(const std::string& name, int& position) const {
  for (size_t i = 0; i < index_.size(); ++i) {
    if (index_[i].name == name) {
      position = static_cast<int>(i);
      return Status::success();
    }
  }
  return Status::failure("no help found for " + name);
}

Status HelpFile::load_help(const std::string& name) {
  int position = 0;
  Status status = find_help(name, position);
  if (!status.ok()) return status;
  const HelpIndexEntry& entry = index_[static_cast<size_t>(position)];
  if (file_ == nullptr || std::fseek(file_.get(), entry.position, SEEK_SET) != 0)
    return Status::failure("cannot open helpfile " + path_);
  // The current item is remembered so that a failed read can take the new item out again and leave
  // the ring at the place it had.
  RingItem* before = ring_.current();
  status = ring_.ring_add_item(name);
  if (!status.ok()) return status;
  std::string message;
  std::optional<TextList> text =
      read_text_file(message, file_.get(), 1, static_cast<uint32_t>(entry.line_count));
  if (!text) {
    ring_.ring_rem_item();
    ring_.set_current(before);
    return Status::failure(message);
  }
  RingItem* item = ring_.current();
  item->message_count = text->count();
  item->lines = std::move(*text);
  return Status::success();
}

void HelpFile::close() {
  ring_.clear();
  index_.clear();
  file_.reset();
  path_.clear();
}

Status HelpSession::start(const std::vector<std::string>& folders) {
  finish();
  Status status = file_.open_help(folders);
  if (!status.ok()) return status;
  return load_topics();
}

Status HelpSession::start_path(const std::string& path) {
  finish();
  Status status = file_.open_path(path);
  if (!status.ok()) return status;
  return load_topics();
}

// A failure to load the index ends the session, but a topic that fails to load only ends the list,
// and the topics loaded before it are kept.
Status HelpSession::load_topics() {
  Status status = file_.load_help("index");
  if (!status.ok()) {
    finish();
    return status;
  }
  Ring& ring = file_.help_ring();
  RingItem* index = ring.current();
  // Every text line of the index, between its two framing lines, names a
  // topic; the first line that names no item ends the list. A topic named
  // again is loaded once (and listed once), so memory stays in proportion to
  // the file whatever its index repeats.
  const ListItem* first = index->lines.head();
  std::set<std::string> loaded;
  for (const ListItem* line = first ? first->next : nullptr; line && line->next;
       line = line->next) {
    // The position itself is not needed here; the lookup only tests whether the line names an
    // item.
    int position = 0;
    if (!file_.find_help(line->text, position).ok()) break;
    if (!loaded.insert(line->text).second) continue;
    if (!file_.load_help(line->text).ok()) break;
  }
  // The index item has served its purpose and is removed so that it does not show up among the
  // topics. This must wait until the loop above is done, because that loop walks the item's own
  // lines.
  ring.set_current(index);
  ring.ring_rem_item();
  topics_.clear();
  for (RingItem* item = ring.current(); item != nullptr;) {
    topics_.push_back(item);
    item = item->next;
    // The ring is circular, so coming back to the starting item ends the walk.
    if (item == ring.current()) break;
  }
  return Status::success();
}

std::vector<std::string> HelpSession::topic_names() const {
  std::vector<std::string> names;
  names.reserve(topics_.size());
  for (const RingItem* item : topics_) names.push_back(item->text);
  return names;
}

std::vector<std::string> HelpSession::sub_items(int topic) const {
  std::vector<std::string> lines;
  if (topic < 0 || topic >= static_cast<int>(topics_.size())) return lines;
  const ListItem* first = topics_[static_cast<size_t>(topic)]->lines.head();
  // The first and last lines are framing and are left out: four lines give the middle two, and a
  // text of two lines or fewer gives none.
  for (const ListItem* line = first ? first->next : nullptr; line && line->next; line = line->next)
    lines.push_back(line->text);
  return lines;
}

// Loading makes the new item current, so the previous current item is put back afterwards. A
// failed load leaves any earlier choice in place.
bool HelpSession::choose(const std::string& line) {
  Ring& ring = file_.help_ring();
  RingItem* handle = ring.current();
  if (!file_.load_help(line).ok()) return false;
  chosen_ = ring.current();
  ring.set_current(handle);
  return true;
}

std::optional<TextList> HelpSession::take_chosen() {
  if (chosen_ == nullptr) return std::nullopt;
  Ring& ring = file_.help_ring();
  RingItem* handle = ring.current();
  // The text is moved out before its ring item is removed, so the caller owns it independently of
  // the session.
  TextList text = std::move(chosen_->lines);
  ring.set_current(chosen_);
  ring.ring_rem_item();
  // The old current item is restored unless it was the chosen one, which has just been removed.
  if (handle != chosen_) ring.set_current(handle);
  chosen_ = nullptr;
  return text;
}

void HelpSession::finish() {
  topics_.clear();
  chosen_ = nullptr;
  file_.close();
}

void run_help_command(const std::vector<std::string>& folders, const HelpCommandUi& ui) {
  HelpSession session;
  Status status = session.start(folders);
  if (!status.ok()) {
    if (ui.show_message) ui.show_message(status.message);
    return;
  }
  // If the callback returns true without a successful choose() on the session, take_chosen() has
  // nothing to give and no text is shown.
  if (ui.choose && ui.choose(session)) {
    std::optional<TextList> text = session.take_chosen();
    if (text && ui.show_text) ui.show_text(*text);
  }
  session.finish();
}

}  // namespace qvex
