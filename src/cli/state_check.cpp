/*
 * Checks a saved state file and returns what is wrong with it as lines of text, in the order
 * found; an empty result means no check objected. The first checks work on the text itself: it is
 * split into keyed lines, a map from list item to line number is built, and misspelt keys, option
 * values and regions are examined. Only then does the session read the state, so that parameters
 * can be checked against their limits, the data and fit function loaded, and the function
 * evaluated once. The checks share one findings vector, to which each appends.
 */
#include "cli/state_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "cli/batch_run.h"
#include "fit/objectives.h"
#include "persist/file_io.h"
#include "persist/keyed_lines.h"
#include "persist/state_file.h"
#include "session/session.h"
#include "workspace/fit_options.h"

namespace qvex {
namespace {

std::string line_prefix(int line) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "line %d: ", line);
  return buf;
}

// Lower case, runs of white space made one blank, leading white space dropped.
std::string normalized(std::string_view text) {
  // A blank is only remembered when seen and written before the next other character, so trailing
  // white space vanishes too: "  Lower \t Limit " gives "lower limit".
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the edit distance table is kept: after pass i, row[j] is the number of insertions,
  // deletions and replacements that turn the first i characters of a into the first j of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] must be saved before it is overwritten, because it is the diagonal
      // neighbour of the next column.
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Only ' ' separates words here, so tabs have to be turned into blanks first, as normalized does.
size_t word_count(std::string_view text) {
  size_t n = 0;
  bool in_word = false;
  for (char c : text) {
    bool blank = c == ' ';
    if (!blank && !in_word) ++n;
    in_word = !blank;
  }
  return n;
}

// The first `words` words of a normalized text.
std::string first_words(const std::string& text, size_t words) {
  // Each pass moves `end` to the next blank. For "lower limit 3 0.5" and 3 words it goes 5, 11,
  // 13, which gives "lower limit 3". A text with fewer words comes back whole.
  size_t end = 0;
  for (size_t w = 0; w < words; ++w) {
    end = text.find(' ', end == 0 ? 0 : end + 1);
    if (end == std::string::npos) return text;
  }
  return text.substr(0, end);
}

// The first `words` words of a line as it is written, blanks between them kept.
std::string leading_words(std::string_view text, size_t words) {
  // Unlike first_words this takes raw text, with tabs and runs of blanks, so that a message can
  // quote the line as the user typed it. A line of white space alone gives an empty string.
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return {};
  const size_t start = i;
  for (size_t w = 0; w < words && i < text.size(); ++w) {
    if (w > 0) i = text.find_first_not_of(" \t", i);
    if (i == std::string_view::npos) return std::string(text.substr(start));
    i = text.find_first_of(" \t", i);
    if (i == std::string_view::npos) i = text.size();
  }
  return std::string(text.substr(start, i - start));
}

// Digits only: a sign, a decimal point or an empty word makes it false.
bool is_number_word(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a line without a key is closest to, "" when it is not close to any.
std::string closest_key(const std::string& line, const KeySet& keys, bool& same_but_spelling) {
  std::string best;
  // One more than the largest distance allowed below, so the first candidate within its allowance
  // is accepted. After that only a strictly smaller distance replaces it, so the earlier key wins
  // a tie.
  size_t best_distance = 3;
  auto consider = [&](const std::string& key, const std::string& candidate) {
    std::string want = normalized(key);
    // The caller passes only lines in which no key was recognised, so equality after normalizing
    // means that the line differs from the key in case or blanks alone. Distance 0 then ends both
    // loops.
    if (candidate == want) {
      same_but_spelling = true;
      best = key;
      best_distance = 0;
      return;
    }
    // One wrong letter in a short key, two in a long one.
    size_t allowed = want.size() >= 12 ? 2 : 1;
    size_t d = edit_distance(candidate, want);
    if (d <= allowed && d < best_distance) {
      best = key;
      best_distance = d;
    }
  };
  for (const std::string& key : keys.plain) {
    if (best_distance == 0) break;
    // Only as many words as the key has are compared, so the value after it does not add to the
    // distance.
    consider(key, first_words(line, word_count(normalized(key))));
  }
  for (const std::string& stem : keys.numbered) {
    if (best_distance == 0) break;
    // A numbered key is its stem and a number, hence one word more. The number is taken from the
    // line and put behind the stem, so only the stem's spelling counts: with the stem "lower limit
    // ", the line "lowr limit 3 0.5" is compared as "lowr limit 3" against "lower limit 3",
    // distance 1, where 13 characters allow 2.
    size_t words = word_count(normalized(stem));
    std::string head = first_words(line, words + 1);
    size_t last = head.rfind(' ');
    if (last == std::string::npos || !is_number_word(head.substr(last + 1))) continue;
    consider(stem + head.substr(last + 1), head);
  }
  return best;
}

bool is_comment_or_blank(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return true;
  return text[start] == '#' || text.compare(start, 2, "//") == 0;
}

// Line numbers (from 1) of the lines of a keyed file.
std::map<const ListItem*, int> line_numbers(const KeyedLines& lines) {
  std::map<const ListItem*, int> numbers;
  int n = 0;
  // The list has an end item on either side that holds no line: the walk starts after the head and
  // stops at the item without a successor. The map is keyed by item address, so it holds only as
  // long as the lines are left unchanged.
  const ListItem* first = lines.lines().head();
  for (const ListItem* item = first ? first->next : nullptr; item && item->next; item = item->next)
    numbers[item] = ++n;
  return numbers;
}

std::string at_line(const KeyedLines& lines, const std::map<const ListItem*, int>& numbers,
                    const std::string& key) {
  // A key without a numbered line gives an empty prefix, so the finding is still reported, just
  // without a place.
  auto it = numbers.find(lines.find(key));
  return it == numbers.end() ? std::string() : line_prefix(it->second);
}

std::string trimmed_key(std::string key) {
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

void check_values(const KeyedLines& lines, const std::map<const ListItem*, int>& numbers,
                  std::vector<std::string>& findings) {
  // Conversion failures and values out of order are gathered separately: the first name a key and
  // get its line number, the second carry only the validator's message. The lookup below relies on
  // each unconverted key having a line.
  std::vector<std::string> unconverted;
  FitOptions raw = uncorrected_options(lines, &unconverted);
  for (const std::string& key : unconverted)
    findings.push_back(at_line(lines, numbers, key) + "the value of \"" + trimmed_key(key) +
                       "\" is not a number: \"" + lines.lookup(key)->value + "\"");
  for (const OptionProblem& problem : validate_fit_options(raw))
    findings.push_back(problem.message);
}

// The number of a region key ("exclude zone 3 " gives 3), -1 for another key.
long region_number(const std::string& key) {
  for (const char* stem : {"exclude zone ", "include zone "}) {
    const size_t n = std::strlen(stem);
    if (key.compare(0, n, stem) != 0) continue;
    char* end = nullptr;
    const long z = std::strtol(key.c_str() + n, &end, 10);
    // No digits after the stem means that strtol did not advance, which counts as no region key.
    return end != key.c_str() + n ? z : -1;
  }
  return -1;
}

// Regions are read from number 0 up to the first number that has none, and a
// number holds one region: an exclude zone before an include zone.
void check_unread_regions(const KeyedLines& lines, const std::map<const ListItem*, int>& numbers,
                          long read, std::vector<std::string>& findings) {
  const ListItem* first = lines.lines().head();
  for (const ListItem* item = first ? first->next : nullptr; item && item->next;
       item = item->next) {
    const std::string key = lines.key_of(item->text);
    const long z = region_number(key);
    // A repeated region line is passed over here, since find gives the first one and
    // find_misspelt_keys reports the repeat.
    if (z < 0 || lines.find(key) != item) continue;
    // `read` is the first number without a region. With zones 0, 1 and 3 it is 2, so zone 3 is
    // reported as lying beyond the missing zone 2.
    const bool beyond = z >= read;
    // region_number lets only the two stems through, so the first letter is enough to tell an
    // include zone.
    const bool shadowed = key[0] == 'i' && lines.find("exclude zone " + std::to_string(z) + " ");
    if (!beyond && !shadowed) continue;
    std::string text =
        line_prefix(numbers.at(item)) + "region \"" + trimmed_key(key) + "\" is never read: ";
    text += beyond ? "regions are numbered from 0 without a gap, and there is no zone " +
                         std::to_string(read)
                   : "\"exclude zone " + std::to_string(z) + "\" holds that number";
    findings.push_back(text);
  }
}

void check_regions(const KeyedLines& lines, const std::map<const ListItem*, int>& numbers,
                   std::vector<std::string>& findings) {
  // The lookup order, exclude before include, has to match the rule that check_unread_regions
  // reports by. The first number with neither ends the loop and is handed on as the count of
  // regions read.
  for (int z = 0;; ++z) {
    std::string key = "exclude zone " + std::to_string(z) + " ";
    std::optional<KeyValue> value = lines.lookup(key);
    if (!value) {
      key = "include zone " + std::to_string(z) + " ";
      value = lines.lookup(key);
    }
    if (!value) {
      check_unread_regions(lines, numbers, z, findings);
      return;
    }
    double a, b, c, d;
    char rest;
    // The final %c catches anything but white space after the fourth number: the result is then 5,
    // and fewer numbers give less than 4. The count is tested first because a to d are set only
    // when it is 4; isfinite is needed since sscanf also accepts "inf" and "nan".
    if (std::sscanf(value->value.c_str(), "%lf %lf %lf %lf %c", &a, &b, &c, &d, &rest) != 4 ||
        !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
      findings.push_back(at_line(lines, numbers, key) + "region \"" + trimmed_key(key) +
                         "\" does not read as four numbers: \"" + value->value + "\"");
  }
}

void check_parameters(const KeyedLines& lines, const Workspace& ws,
                      const std::map<const ListItem*, int>& numbers,
                      std::vector<std::string>& findings) {
  // Needs the workspace as filled by read_state_files. The text is looked at again for values that
  // do not convert, while the limits are compared on the numbers in the table, which count from 1.
  const ParamTable& p = ws.params;
  for (int i = 1; i <= p.nparams; ++i) {
    const std::string n = std::to_string(i);
    for (const char* stem : {"parameter ", "increment ", "lower limit ", "upper limit "}) {
      const std::string key = stem + n + " ";
      std::optional<KeyValue> value = lines.lookup(key);
      double ignored;
      if (value && !convert_double(value->value, ignored))
        findings.push_back(at_line(lines, numbers, key) + "the value of \"" + trimmed_key(key) +
                           "\" is not a number: \"" + value->value + "\"");
    }
    char text[160];
    if (!std::isfinite(p.increment[i])) {
      std::snprintf(text, sizeof text, "P%d: its increment %g is not a finite number", i,
                    p.increment[i]);
      findings.push_back(at_line(lines, numbers, "increment " + n + " ") + text);
    }
    // Crossed limits are reported alone, because no value could lie within them. The negated test
    // that follows also catches a NaN, for which every comparison is false.
    if (p.lower_limit[i] > p.upper_limit[i]) {
      std::snprintf(text, sizeof text, "P%d: its lower limit %g lies above its upper limit %g", i,
                    p.lower_limit[i], p.upper_limit[i]);
      findings.push_back(at_line(lines, numbers, "lower limit " + n + " ") + text);
    } else if (!(p.value[i] >= p.lower_limit[i] && p.value[i] <= p.upper_limit[i])) {
      std::snprintf(text, sizeof text, "P%d lies outside its limits: %g is not within %g to %g", i,
                    p.value[i], p.lower_limit[i], p.upper_limit[i]);
      findings.push_back(at_line(lines, numbers, "parameter " + n + " ") + text);
    }
  }
}

}  // namespace

std::vector<std::string> find_misspelt_keys(const KeyedLines& lines) {
  std::vector<std::string> findings;
  const KeySet keys = state_keys();
  int n = 0;
  const ListItem* first = lines.lines().head();
  for (const ListItem* item = first ? first->next : nullptr; item && item->next;
       item = item->next) {
    // Counted before any line is skipped, so comments and blank lines count and the numbers agree
    // with those of line_numbers.
    ++n;
    if (is_comment_or_blank(item->text)) continue;
    // A line with a recognised key is correct here unless an earlier line holds the same key.
    if (std::string owner = lines.key_of(item->text); !owner.empty()) {
      if (lines.find(owner) != item)
        findings.push_back(line_prefix(n) + "a second \"" + trimmed_key(owner) +
                           "\" line is not used (the first one is)");
      continue;
    }
    bool spelling = false;
    std::string line = normalized(item->text);
    std::string key = closest_key(line, keys, spelling);
    // A line that resembles no key closely enough is passed over without a finding.
    if (key.empty()) continue;
    std::string as_written = leading_words(item->text, word_count(normalized(key)));
    findings.push_back(line_prefix(n) + "\"" + as_written + "\" is not a key; " +
                       (spelling ? "the key is written \"" : "did you mean \"") + trimmed_key(key) +
                       "\"" + (spelling ? " (lower case, one blank between words)" : "?"));
  }
  return findings;
}

// Works on the caller's session and changes it: the state, data and fit function are loaded into
// it, and the strict open options stay set on return.
std::vector<std::string> check_state_file(Session& session) {
  std::vector<std::string> findings;
  Workspace& ws = session.workspace();
  std::string message;
  std::optional<TextList> text =
      read_keyed_file(ws.settings.state_file_name, session.program_dir(), message);
  if (!text) return {message};
  KeyedLines lines(state_keys());
  lines.assign(std::move(*text));
  const auto numbers = line_numbers(lines);

  findings = find_misspelt_keys(lines);
  check_values(lines, numbers, findings);
  check_regions(lines, numbers, findings);

  Status s = session.read_state_files();
  // Without a state that was read there are no parameters to check and no files to load, so the
  // findings from the text are returned with this message added.
  if (!s.ok()) {
    findings.push_back(s.message);
    return findings;
  }
  check_parameters(lines, ws, numbers, findings);

  // The data file and the fit function load as a fit loads them, warnings and all.
  // as strictly as a run opens them: a plug-in's failure says the loader's reason
  OpenOptions strict = session.open_options();
  strict.strict = true;
  session.set_open_options(strict);
  Status data = session.load_data();
  if (!data.ok()) findings.push_back("the data file does not load: " + data.message);
  if (data.ok() && ws.data) {
    if (std::string why = column_refusal(*ws.data, ws.settings.options); !why.empty())
      findings.push_back(at_line(lines, numbers, "standard deviation column ") +
                         "the standard deviation column " +
                         std::to_string(ws.settings.options.std_dev_column) +
                         " (counted from 0) is not a column of the data: " + why);
  }
  // Warnings are shown on the frontend but are not findings, so they do not make the result
  // non-empty.
  for (const std::string& warning : session.data_warnings()) ws.frontend().show_message(warning);
  Status function = session.load_fit_function();
  if (!function.ok()) {
    // A loader message may span several lines; each becomes a finding of its own, with the
    // introduction on the first only.
    std::istringstream lines_of(function.message);
    std::string line;
    for (bool first = true; std::getline(lines_of, line); first = false)
      findings.push_back(first ? "the fit function does not load: " + line : line);
  }
  if (data.ok() && function.ok()) {
    // Cleared first, so that a flag found set afterwards comes from this evaluation and not from
    // an earlier one. Data and function must both have loaded before the function can be
    // evaluated.
    ws.fit.abort_flag.store(false);
    session.show_current();
    if (ws.fit.abort_flag.load() || !ws.fit.fit_valid)
      findings.push_back("the fit function does not evaluate on the data (see the messages above)");
  }
  return findings;
}

}  // namespace qvex
