// Matching of brackets and comment delimiters across the lines of a text list.
#include "text/text_list.h"

namespace qvex {
namespace {

struct Cursor {
  ListItem* item;
  long pos;  // may run to -1 or to the text size while stepping
};

// Steps one character; crosses to the neighbouring line at either end of a text.
// Returns false when the walk runs off the list.
bool step(Cursor& c, int dir) {
  c.pos += dir;
  while (c.pos < 0 || c.pos >= static_cast<long>(c.item->text.size())) {
    ListItem* next = dir > 0 ? c.item->next : c.item->prev;
    if (next == nullptr) return false;
    c.item = next;
    c.pos = dir > 0 ? 0 : static_cast<long>(next->text.size()) - 1;
  }
  return true;
}

bool at_pair(const std::string& t, long p, char a, char b) {
  return p >= 0 && p + 1 < static_cast<long>(t.size()) && t[p] == a && t[p + 1] == b;
}

// Skips a character or string constant within its own line. `c.pos` is on the
// quote; afterwards it is on the partner quote, or on the last character of the
// line in the scan direction when the constant is not closed.
void skip_quoted(Cursor& c, int dir) {
  const std::string& t = c.item->text;
  char q = t[c.pos];
  long p = c.pos + dir;
  while (p >= 0 && p < static_cast<long>(t.size()) && t[p] != q) p += dir;
  if (p < 0) p = 0;
  if (p >= static_cast<long>(t.size())) p = static_cast<long>(t.size()) - 1;
  c.pos = p;
}

bool match_brackets(Cursor& c, char open, char close, int dir) {
  int depth = 1;
  while (step(c, dir)) {
    char ch = c.item->text[c.pos];
    if (ch == '\'' || ch == '"') {
      skip_quoted(c, dir);
      continue;
    }
    if (ch == open)
      ++depth;
    else if (ch == close && --depth == 0)
      return true;
  }
  return false;
}

// Comments nest. Forward, a pair starts at the current position; backward, it
// ends there. The result is the first character of the matching delimiter.
bool match_comment(Cursor& c, int dir) {
  int depth = 1;
  // move past the delimiter we start on
  if (dir > 0 && !step(c, dir)) return false;
  while (step(c, dir)) {
    const std::string& t = c.item->text;
    long first = dir > 0 ? c.pos : c.pos - 1;
    bool opener = at_pair(t, first, '/', '*');
    bool closer = at_pair(t, first, '*', '/');
    bool raise = dir > 0 ? opener : closer;
    bool lower = dir > 0 ? closer : opener;
    if (!raise && !lower) continue;
    if (lower && --depth == 0) {
      c.pos = first;
      return true;
    }
    if (raise) ++depth;
    // skip the second character of the pair
    if (!step(c, dir)) return false;
  }
  return false;
}

}  // namespace

void match_bracket(ListItem*& item, size_t& pos) {
  if (item == nullptr || pos >= item->text.size()) return;
  const std::string& t = item->text;
  long p = static_cast<long>(pos);
  Cursor c{item, p};
  bool found = false;
  switch (t[pos]) {
    case '(':
      found = match_brackets(c, '(', ')', 1);
      break;
    case '[':
      found = match_brackets(c, '[', ']', 1);
      break;
    case '{':
      found = match_brackets(c, '{', '}', 1);
      break;
    case '<':
      found = match_brackets(c, '<', '>', 1);
      break;
    case ')':
      found = match_brackets(c, ')', '(', -1);
      break;
    case ']':
      found = match_brackets(c, ']', '[', -1);
      break;
    case '}':
      found = match_brackets(c, '}', '{', -1);
      break;
    case '>':
      found = match_brackets(c, '>', '<', -1);
      break;
    case '/':
      if (!at_pair(t, p, '/', '*')) return;
      found = match_comment(c, 1);
      break;
    case '*':
      if (!at_pair(t, p, '*', '/')) return;
      found = match_comment(c, -1);
      break;
    default:
      return;
  }
  if (!found) return;
  item = c.item;
  pos = static_cast<size_t>(c.pos);
}

}  // namespace qvex
