/*
 * Turns a help file into one Markdown guide. Control starts in help_file_to_guide, which reads the
 * "index" item for the topics, a topic's item for its sub-topics and a sub-topic's item for its
 * text. These reads go through load_lines and the ring of a single HelpFile; escape_prose,
 * help_text_to_markdown and Anchors then shape what was read. The contents list and the body grow
 * side by side, so one anchor value serves both the link and its heading.
 */
#include "help/help_guide.h"

#include <cctype>
#include <map>

#include "help/help.h"

namespace qvex {
namespace {

bool is_blank(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

bool is_code(const std::string& line) {
  return line.compare(0, 4, "    ") == 0;
}

// Markdown reads these as markup in running text.
std::string escape_prose(const std::string& line) {
  static const std::string kSpecial = "\\`*_[]<>|#";
  std::string out;
  size_t start = 0;
  // Keep the marker of a list item: "- " and "12. " start one.
  const size_t text = line.find_first_not_of(' ');
  if (text != std::string::npos) {
    if (line.compare(text, 2, "- ") == 0) {
      start = text + 2;
    } else {
      // For "12. Fit" the digits end at d = 2 and ". " follows, so start becomes 4 and the number
      // stays unescaped. Without a digit, or without ". " after the digits, start stays 0 and the
      // whole line is escaped.
      size_t d = text;
      while (d < line.size() && std::isdigit(static_cast<unsigned char>(line[d]))) ++d;
      if (d > text && line.compare(d, 2, ". ") == 0) start = d + 2;
    }
  }
  out.append(line, 0, start);
  for (size_t i = start; i < line.size(); ++i) {
    if (kSpecial.find(line[i]) != std::string::npos) out.push_back('\\');
    out.push_back(line[i]);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text lines of an item between its framing lines, without leading and
// trailing blank lines.
std::vector<std::string> item_lines(const RingItem& item) {
  std::vector<std::string> lines;
  const ListItem* first = item.lines.head();
  // Starting at the second line and stopping at the one without a successor leaves out both
  // framing lines; an item with fewer than three lines gives an empty result.
  for (const ListItem* l = first ? first->next : nullptr; l && l->next; l = l->next)
    lines.push_back(l->text);
  while (!lines.empty() && is_blank(lines.back())) lines.pop_back();
  size_t lead = 0;
  while (lead < lines.size() && is_blank(lines[lead])) ++lead;
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(lead));
  return lines;
}

// Loads `name` and returns its lines; the ring entry is dropped again.
Status load_lines(HelpFile& help, const std::string& name, std::vector<std::string>& lines) {
  Status s = help.load_help(name);
  // A failed load adds no ring entry, so there is nothing to remove on this path.
  if (!s.ok()) return s;
  lines = item_lines(*help.help_ring().current());
  help.help_ring().ring_rem_item();
  return Status::success();
}

// Anchors as a renderer numbers repeated titles: "x", "x-1", "x-2" ...
class Anchors {
 public:
  std::string next(const std::string& title) {
    const std::string base = markdown_anchor(title);
    // Counting by anchor rather than by title makes "Plot" and "plot" share a counter: the first
    // gets "plot", the second "plot-1".
    const int n = seen_[base]++;
    return n == 0 ? base : base + "-" + std::to_string(n);
  }

 private:
  std::map<std::string, int> seen_;
};

}  // namespace

std::string markdown_anchor(const std::string& title) {
  std::string out;
  for (char ch : title) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The character goes through unsigned char because isalnum and tolower are undefined for
    // negative values. Dropped characters leave their neighbours in place: "Fit & Plot" becomes
    // "fit--plot".
    if (std::isalnum(c) || ch == '-' || ch == '_')
      out.push_back(static_cast<char>(std::tolower(c)));
    else if (ch == ' ')
      out.push_back('-');
  }
  return out;
}

std::string help_text_to_markdown(const std::vector<std::string>& lines) {
  std::string out;
  size_t i = 0;
  while (i < lines.size()) {
    if (!is_code(lines[i])) {
      out += is_blank(lines[i]) ? std::string() : escape_prose(lines[i]);
      out += "\n";
      ++i;
      continue;
    }
    // A code block runs over blank lines as long as more code follows.
    out += "```\n";
    while (i < lines.size()) {
      size_t next = i;
      while (next < lines.size() && is_blank(lines[next])) ++next;
      // Looking past the blank lines decides where they belong: between two code lines they stay
      // inside the fence, but before prose or the end of the text the fence closes first.
      if (next == lines.size() || !is_code(lines[next])) break;
      for (; i < next; ++i) out += "\n";
      // Here i equals next, a line known to begin with four blanks, so the cut stays within the
      // string.
      std::string code = lines[i].substr(4);
      while (!code.empty() && code.back() == ' ') code.pop_back();
      out += code + "\n";
      ++i;
    }
    out += "```\n";
  }
  return out;
}

Status help_file_to_guide(const std::string& help_path, std::string& guide) {
  HelpFile help;
  Status s = help.open_path(help_path);
  if (!s.ok()) return s;
  std::vector<std::string> topics;
  s = load_lines(help, "index", topics);
  if (!s.ok()) return s;

  struct Topic {
    std::string name;
    std::vector<std::string> subs;
  };
  std::vector<Topic> contents;
  for (const std::string& name : topics) {
    Topic topic{name, {}};
    // The Help command lists the topics up to the first name without an item.
    if (!load_lines(help, name, topic.subs).ok()) break;
    contents.push_back(std::move(topic));
  }

  Anchors anchors;
  // The two fixed headings take their anchors first because they stand first in the document; a
  // topic named "Contents" therefore gets "contents-1". Later calls must follow heading order too,
  // each topic before its sub-topics, or links would lead to the wrong heading.
  anchors.next("Quorvex user guide");
  anchors.next("Contents");
  std::string toc, body;
  for (const Topic& topic : contents) {
    const std::string topic_anchor = anchors.next(topic.name);
    toc += "- [" + escape_prose(topic.name) + "](#" + topic_anchor + ")";
    body += "\n## " + escape_prose(topic.name) + "\n";
    const char* sep = ": ";
    for (const std::string& sub : topic.subs) {
      std::vector<std::string> text;
      s = load_lines(help, sub, text);
      // Unlike a topic name without an item, which just ends the list, a sub-topic that cannot be
      // loaded fails the whole guide.
      if (!s.ok()) return s;
      const std::string anchor = anchors.next(sub);
      toc += sep + ("[" + escape_prose(sub) + "](#" + anchor + ")");
      sep = ", ";
      body += "\n### " + escape_prose(sub) + "\n\n" + help_text_to_markdown(text);
    }
    toc += "\n";
  }
  // The caller's string is assigned only here, so every earlier failure return leaves it
  // unchanged.
  guide =
      "# Quorvex user guide\n\n"
      "<!-- Generated from docs/qvexhelp.hlp by \"make guide\"; edit the help file. -->\n\n"
      "This guide holds the same text as the program's Help command (menu bar\n"
      "item Help), one section per help topic.\n\n"
      "## Contents\n\n" +
      toc + body;
  return Status::success();
}

}  // namespace qvex
