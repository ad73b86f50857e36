// Keyed text files: the lines of a state or settings file, looked up, set and removed by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text_list.h"

namespace qvex {

// Value texts and comments taken from a keyed line are cut to this many characters.
inline constexpr size_t kMaxValueText = 255;

// The keys a file uses: plain keys ("fit tolerance ") and numbered families, each
// a stem that "%d " completes ("parameter " gives "parameter 1 ", "parameter 2 ").
// Every key ends with a blank.
struct KeySet {
  std::vector<std::string> plain;
  std::vector<std::string> numbered;
};

// What a keyed line holds after its key.
struct KeyValue {
  std::string value;    // with a comment: the text between the key and the comment, as it is;
                        // without: the rest of the line, leading white space skipped
  std::string comment;  // from the first " //" to the end of the line; empty when none
};

// The lines of one keyed file, framed by the two " " sentinels of a text list.
//
// A line belongs to a key when it begins with that key; the first such line in file
// order is the one used. When a line begins with two keys of the file's KeySet, it
// belongs to the longer one only, so that "standard deviation " does not pick up
// the line of "standard deviation column ". Lines that belong to no key are kept.
//
// Lines are indexed by the KeySet key they belong to, so that looking up a key costs
// no walk over the file however many lines it has. Keys outside the KeySet are
// still served, by a walk.
class KeyedLines {
 public:
  explicit KeyedLines(KeySet keys);

  // Takes the lines of a file as read_text_file gives them (framed by sentinels);
  // an empty TextList stands for a missing file.
  void assign(TextList lines);
  // The lines, for writing them out; edit them only through the members below.
  TextList& lines() { return lines_; }
  const TextList& lines() const { return lines_; }

  // The first line that belongs to `key`, or null.
  ListItem* find(std::string_view key) const;
  std::optional<KeyValue> lookup(std::string_view key) const;

  // Replaces the line that belongs to `key` by key + " " + value (its comment is
  // dropped). Without one, inserts that line after `after` when given, else after
  // the last line of the file. Returns the line, or null when memory runs out.
  ListItem* set(std::string_view key, std::string_view value, ListItem* after = nullptr);
  // Replaces `line` (a line of this file) by key + " " + value, whatever key it had.
  void replace(ListItem* line, std::string_view key, std::string_view value);
  // Deletes the first line that belongs to `key`; false when there is none.
  bool remove(std::string_view key);
  // Deletes every line that belongs to `key`; returns how many there were.
  int remove_all(std::string_view key);
  // Deletes every line of `key` but the first.
  void remove_duplicates(std::string_view key);

  // The KeySet key `text` belongs to, or an empty string.
  std::string key_of(std::string_view text) const;

 private:
  bool indexed(std::string_view key) const;
  void index_line(ListItem* line);
  void unindex_line(ListItem* line);
  void erase_line(ListItem* line);
  // Deletes the lines of `key` after the first `keep` of them.
  int remove_from(std::string_view key, size_t keep);
  ListItem* end_sentinel() const;

  KeySet keys_;
  TextList lines_;
  ListItem* end_ = nullptr;  // the closing sentinel; new lines go before it
  // KeySet key -> its lines in file order.
  std::unordered_map<std::string, std::vector<ListItem*>> index_;
};

// Splits a keyed line after its key into value text and comment, bounding both.
// A carriage return that ends the line (CR LF line ends) belongs to neither.
KeyValue split_keyed_line(std::string_view line, size_t key_length);

// Value conversions of the keyed files, each as the scanning format named beside it
// reads the value text. When nothing converts, `dest` keeps its content and the
// result is false.
bool convert_double(std::string_view text, double& dest);  // "%lf"
bool convert_int(std::string_view text, int32_t& dest);    // "%d", out of range saturates
bool convert_short(std::string_view text, int16_t& dest);  // "%hd", keeps the low 16 bits

// Look up `key` and convert its value text into `dest`; a missing key converts
// `default_text` instead. Returns whether the key was found; `comment`, when given,
// receives the line's comment (empty without one, or for a missing key).
// A text value loses the blanks that separate it from the key and from a comment.
bool lookup_text(const KeyedLines& lines, std::string_view key, std::string& dest,
                 std::string_view default_text, std::string* comment = nullptr);
bool lookup_double(const KeyedLines& lines, std::string_view key, double& dest,
                   std::string_view default_text, std::string* comment = nullptr);
bool lookup_int(const KeyedLines& lines, std::string_view key, int32_t& dest,
                std::string_view default_text);
bool lookup_short(const KeyedLines& lines, std::string_view key, int16_t& dest,
                  std::string_view default_text);

}  // namespace qvex
