/*
 * Keeps two views of the parameters in step: the 1-based arrays of the table and the text lines of
 * the parameter list, where line k belongs to entry k. Insertion and deletion change both, then
 * renumber the lines. Cloning is built on insertion at the end, and the marks that mark_selection
 * sets decide what deletion and cloning act on.
 */
#include "params/param_ops.h"

#include <algorithm>
#include <cstdio>

#include "fit/simplex.h"
#include "text/number_text.h"

namespace qvex {
namespace {

int param_count(const Workspace& ws) {
  return std::clamp(ws.params.nparams, 0, MAX_PARAMS);
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The line text of a new parameter: "%-15g   %s".
std::string new_line_text(double value, const std::string& label) {
  return format_double("%-15g", value) + "   " + label;
}

void renumber(TextList& list) {
  uint32_t k = 1;
  for (ListItem* line = list.head(); line != nullptr; line = line->next) line->number = k++;
}

// The line of parameter k (list position k), or null past the end.
ListItem* line_at(const TextList& list, int k) {
  ListItem* line = list.head();
  for (int i = 1; line != nullptr && i < k; ++i) line = line->next;
  return line;
}

// Entry `to` takes entry `from` of every per-parameter array. A marked parameter
// keeps its simplex row; an unmarked one reads its own value cell again.
void move_entry(ParamTable& p, int to, int from) {
  p.value[to] = p.value[from];
  p.increment[to] = p.increment[from];
  p.lower_limit[to] = p.lower_limit[from];
  p.upper_limit[to] = p.upper_limit[from];
  p.label[to] = std::move(p.label[from]);
  p.saved_value[to] = p.saved_value[from];
  // A copied pointer to the old cell would follow whichever parameter moves in there next.
  p.marks.value_ref[to] =
      p.marks.value_ref[from] == &p.value[from] ? &p.value[to] : p.marks.value_ref[from];
}

// Adds `n` (>= 0) to a decimal digit string, exactly.
std::string add_decimal(std::string digits, int n) {
  // Leading zeros go first, and an empty string counts as 0. The whole of n starts as the carry:
  // for "99" and 1 both digits become 0 and the last loop puts a 1 in front, giving "100".
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  unsigned carry = static_cast<unsigned>(n);
  for (size_t i = digits.size(); i-- > 0 && carry != 0;) {
    const unsigned d = static_cast<unsigned>(digits[i] - '0') + carry;
    digits[i] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  while (carry != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return digits;
}

}  // namespace

void refresh_param_texts(Workspace& ws) {
  rewrite_param_lines(ws.params, ws.params.value);
}

bool insert_param(Workspace& ws, int position, const NewParam& np, Status* status) {
  ParamTable& p = ws.params;
  const int n = param_count(ws);
  if (n >= MAX_PARAMS || position < 1 || position > n + 1) return false;
  std::string label = "//" + np.label_text;
  const std::string text = new_line_text(np.value, label);
  // the line first: a memory failure then leaves the table as it was
  Status s;
  if (ListItem* before = line_at(ws.params.param_list, position)) {
    s = ws.params.param_list.add_item(before, text, false);
  } else {
    ListItem* cursor = ws.params.param_list.last();
    s = ws.params.param_list.add_item(cursor, text, true);
  }
  if (status) *status = s;
  if (!s.ok()) return false;
  p.nparams = n + 1;
  // Runs from the top down so that no entry is overwritten before it has moved: with 3 parameters
  // and position 2, entry 3 goes to 4, then 2 to 3, and slot 2 is free.
  for (int i = n + 1; i > position; --i) move_entry(p, i, i - 1);
  p.value[position] = np.value;
  p.increment[position] = np.increment;
  p.lower_limit[position] = np.lower;
  p.upper_limit[position] = np.upper;
  p.label[position] = std::move(label);
  p.saved_value[position] = np.value;
  p.marks.value_ref[position] = &p.value[position];
  renumber(ws.params.param_list);
  return true;
}

void delete_marked(Workspace& ws) {
  ParamTable& p = ws.params;
  int k = 1;
  // k stays put after a deletion because the next parameter slides into its slot. With 2 and 3 of
  // 4 marked, both are removed at k = 2 and the old 4 ends up there.
  for (ListItem* line = ws.params.param_list.head(); line != nullptr && k <= param_count(ws);) {
    if (line->mark == 0) {
      line = line->next;
      ++k;
      continue;
    }
    // k is the parameter's number now, after the deletions before it
    ListItem* cursor = line;
    line = line->next;
    ws.params.param_list.rem_item(cursor);
    const int n = param_count(ws);
    p.label[k].reset();
    for (int i = k; i < n; ++i) move_entry(p, i, i + 1);
    // A moved-from optional still holds a string, so the vacated last slot is emptied explicitly.
    p.label[n].reset();
    p.marks.value_ref[n] = &p.value[n];
    p.nparams = n - 1;
  }
  renumber(ws.params.param_list);
  ws.params.marks.unmark_all();  // every marked line is gone: the rows of the simplex are free
}

std::string clone_label(std::string_view label, int copy) {
  size_t start = 0;
  while (start < label.size() && !is_ascii_alnum(label[start])) ++start;
  // Skipping the leading "//" matters for clones, since insert_param puts it in front again.
  // "//peak09 b" with copy 1 splits into "peak", "09" and " b", and gives "peak10b".
  const std::string_view t = label.substr(start, 78);
  size_t d = 0;
  while (d < t.size() && !is_ascii_digit(t[d])) ++d;
  size_t end = d;
  while (end < t.size() && is_ascii_digit(t[end])) ++end;
  const std::string_view after = t.substr(end);
  const std::string_view suffix = after.empty() ? after : after.substr(1);
  return std::string(t.substr(0, d)) + add_decimal(std::string(t.substr(d, end - d)), copy) +
         std::string(suffix);
}

int clone_multiplier_max(const Workspace& ws) {
  const int marked = ws.params.marks.marked_count;
  if (marked <= 0) return 0;
  // Whole division: with 10 free places and 3 marked, the answer is 3 and one place stays free.
  return std::max(0, (MAX_PARAMS - param_count(ws)) / marked);
}

std::vector<int> marked_params(const Workspace& ws) {
  std::vector<int> out;
  int k = 1;
  for (const ListItem* line = ws.params.param_list.head(); line != nullptr; line = line->next, ++k)
    if (line->mark != 0) out.push_back(k);
  return out;
}

int clone_marked(Workspace& ws, int multiplier) {
  // The numbers are taken once and stay valid because copies go only to the end. Sources 2 and 5
  // with multiplier 2 append copies of 2, 5, 2, 5. Labels count from the original, so "peak1"
  // gives "peak2", then "peak3".
  const std::vector<int> sources = marked_params(ws);
  const ParamTable& p = ws.params;
  int added = 0;
  for (int copy = 1; copy <= multiplier; ++copy) {
    for (int src : sources) {
      NewParam np{p.value[src], p.increment[src], p.lower_limit[src], p.upper_limit[src],
                  clone_label(p.label[src] ? *p.label[src] : std::string(), copy)};
      if (!insert_param(ws, param_count(ws) + 1, np)) return added;
      ++added;
    }
  }
  return added;
}

Status mark_selection(Workspace& ws, const std::vector<int>& chosen) {
  ws.params.marks.unmark_all();
  for (int k : chosen) {
    // For 3, 3, 7 the second 3 already has a row and is passed over, so 7 takes row 2.
    if (k < 1 || k > param_count(ws) || ws.params.marks.row_of(k) != 0) continue;
    Status s = ws.params.marks.mark(k);
    if (!s.ok()) return s;
  }
  return Status::success();
}

}  // namespace qvex
