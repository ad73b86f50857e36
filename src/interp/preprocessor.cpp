/*
 * Turns a source list into a list of lines with macros expanded, directives obeyed and headers
 * read in place. preprocess() sets up a Run and hands it to process_lines(), which sends '#' lines
 * to directive() and the others through expand_line(). An include calls process_lines() again on
 * the header's lines with the same Run, so output and scanner state carry on across files. A macro
 * body is expanded when it is defined and later inserted as it stands. Macros outlive a call of
 * preprocess(); the header records are cleared before the source is read.
 */
#include "interp/preprocessor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "interp/macro_fold.h"
#include "interp/scanner.h"
#include "interp/token_codes.h"
#include "interp/tokens.h"
#include "text/text_list.h"

namespace qvex::interp {

// Shared by the nested includes of one preprocess() call; what the references name belongs to the
// caller.
struct Preprocessor::Run {
  TokenState& st;
  TextList& out;
  ListItem* out_cursor = nullptr;
  MessageList& errors;
  int depth = 0;  // include depth: 0 while the source itself is processed
  int includes = 0;
};

namespace {

// Called inside the loops that build text, so a runaway expansion stops near the limit.
void check_length(size_t n) {
  if (n > kMaxExpandedLine) raise_error(ErrorCode::kOutOfMemory);
}

// A single line of its own, for reading a directive or a text with the scanner
// without running into the lines after it.
struct OneLine {
  TextList list;
  TokenState st;
  explicit OneLine(std::string_view text) {
    if (list.append(text) == nullptr) raise_error(ErrorCode::kOutOfMemory);
    st.set_position(list.head());
  }
  ListItem* item() const { return list.head(); }
  int next() { return next_source_token(st); }
};

// The text of a directive line after its '#', cut before its first "/*".
std::string_view directive_text(const ListItem* line) {
  // The line must start with '#'. The view returned points into the line's own text.
  std::string_view t(line->text);
  t.remove_prefix(1);
  size_t c = t.find("/*");
  if (c != std::string_view::npos) t = t.substr(0, c);
  return t;
}

std::string directive_word(const ListItem* line) {
  OneLine d(directive_text(line));
  if (d.next() != kIdentifier) return {};
  return d.st.token.text;
}

// Integer value of a text: leading blanks and a sign allowed, stops at the
// first non-digit; never overflows (saturates at the int range).
int32_t int_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t v = 0;
  while (i < text.size() && is_digit(text[i])) {
    v = v * 10 + (text[i++] - '0');
    // The cap is one above INT32_MAX so that "-2147483648" keeps its exact value, while a positive
    // overflow ends at 2147483647.
    if (v > INT32_MAX) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The text between the '(' at (first, open) and the ')' at (last, close),
// joining lines with one blank: trailing blanks of the text so far and leading
// blanks of the next line are dropped.
std::string argument_text(const ListItem* first, size_t open, const ListItem* last, size_t close) {
  if (first == last) return first->text.substr(open + 1, close - open - 1);
  std::string s = first->text.substr(open + 1);
  for (const ListItem* l = first->next; l != nullptr; l = l->next) {
    std::string_view piece(l->text);
    if (l == last) piece = piece.substr(0, close);
    // A line ending in "a,  " and a next line "  b" join as "a, b".
    s.resize(trim_right(s).size());
    s += ' ';
    s += trim_left(piece);
    check_length(s.size());
    if (l == last) break;
  }
  return s;
}

// Splits at the commas outside quotes and parentheses; blanks are kept.
std::vector<std::string> split_arguments(std::string_view text) {
  // Empty text gives one empty argument rather than none; a,(b,c),"x,y" gives three.
  std::vector<std::string> args(1);
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (quote != 0) {
      args.back() += ch;
      // The escaped character goes with its backslash, so \" does not end the string.
      if (ch == '\\' && i + 1 < text.size()) {
        args.back() += text[++i];
      } else if (ch == quote) {
        quote = 0;
      }
      continue;
    }
    if (ch == '"' || ch == '\'') quote = ch;
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      args.emplace_back();
      continue;
    }
    args.back() += ch;
  }
  return args;
}

// The body with each parameter name followed by its marker replaced by the
// argument (missing arguments are empty).
std::string substitute(const Macro& m, const std::vector<std::string>& args) {
  // The body " x@*x@" with the argument 3 gives " 3*3". Arguments beyond the parameters are
  // ignored.
  std::string out;
  const std::string& b = m.body;
  for (size_t i = 0; i < b.size();) {
    bool replaced = false;
    // Without this check, parameter x would be found at the end of max@.
    if (i == 0 || !is_ident_char(b[i - 1])) {
      for (size_t p = 0; p < m.param_names.size(); ++p) {
        const std::string& name = m.param_names[p];
        if (b.compare(i, name.size(), name) == 0 && i + name.size() < b.size() &&
            b[i + name.size()] == '@') {
          if (p < args.size()) out += args[p];
          // The scan resumes after the marker, so inserted argument text is not searched for
          // parameters.
          i += name.size() + 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += b[i++];
    check_length(out.size());
  }
  return out;
}

bool contains(const std::vector<std::string>* names, std::string_view name) {
  if (names == nullptr) return false;
  for (const auto& n : *names)
    if (n == name) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Macro table.

void Preprocessor::define(Macro macro) {
  auto it = macros_.find(macro.macro_name);
  if (it != macros_.end()) {
    it->second = std::move(macro);
    return;
  }
  // The key gets a string of its own, because macro, with the name in it, is moved into the same
  // entry.
  std::string name = macro.macro_name;
  macros_.emplace(std::move(name), std::move(macro));
}

// The pointer goes into the table: it must not be used after the macro is undefined or the table
// released.
const Macro* Preprocessor::find(std::string_view name) const {
  auto it = macros_.find(name);
  return it == macros_.end() ? nullptr : &it->second;
}

void Preprocessor::undefine(std::string_view name) {
  auto it = macros_.find(name);
  if (it != macros_.end()) macros_.erase(it);
}

void Preprocessor::release() {
  macros_.clear();
  included_.clear();
  open_headers_.clear();
  header_lines_.clear();
}

// ---------------------------------------------------------------------------
// Expansion.

std::string Preprocessor::expand_text(std::string_view text, int nesting,
                                      const std::vector<std::string>* keep) {
  // Calls inside arguments recurse, one level each: from level 0, f(f(f(1))) reaches nesting 3.
  if (nesting > kMaxMacroNesting) raise_error(ErrorCode::kTooManyNestedCalls);
  OneLine line(text);
  std::string out;
  expand_line(line.st, line.item(), out, nesting, keep);
  return out;
}

// Expands the macros of `line` (and of the lines a call's arguments run onto)
// into `out`; returns the last source line consumed. Names listed in `keep`
// are left alone (the parameters of a macro being defined).
ListItem* Preprocessor::expand_line(TokenState& st, ListItem* line, std::string& out, int nesting,
                                    const std::vector<std::string>* keep) {
  out.clear();
  st.set_position(line);
  ListItem* cur = line;
  size_t copied = 0;  // cur->text before this offset is already in `out`
  int kind = next_source_token(st);
  // The saved position is where the token starts; a token that starts on another line ends the
  // loop and is left for the caller.
  while (!is_end(st.token) && st.saved.item == cur) {
    const Macro* m = nullptr;
    if (kind == kIdentifier && !st.in_comment && !contains(keep, st.token.text))
      m = find(st.token.text);
    if (m != nullptr) {
      size_t start = st.saved.offset;
      size_t end = st.pos.offset;
      const std::string& text = cur->text;
      if (!m->function_like) {
        // N with the body " 5" turns "x=N+1;" into "x= 5+1;". The body is not scanned again, so
        // redefining a macro it was built from does not change it.
        out.append(text, copied, start - copied);
        out += m->body;
        copied = end;
      } else {
        size_t open = end;
        while (open < text.size() && text[open] == ' ') ++open;
        ListItem* close_item = cur;
        size_t close = open;
        if (open < text.size() && text[open] == '(') match_bracket(close_item, close);
        // If neither moved, no bracketed call was found, and the name stays as plain text.
        if (close_item != cur || close != open) {
          std::string args = argument_text(cur, open, close_item, close);
          // Arguments are expanded before they are split, so a macro that yields "1,2" supplies
          // two of them.
          std::string expanded = expand_text(args, nesting + 1, keep);
          out.append(text, copied, start - copied);
          out += substitute(*m, split_arguments(expanded));
          // In "y=SQ(3);" with the body " x@*x@", close is 6 and copied becomes 7, giving "y=
          // 3*3;" once the tail is added. For a call closed on a later line, cur moves there and
          // the lines between are consumed. Scanning resumes after the ')', so the inserted text
          // is not expanded again.
          cur = close_item;
          copied = close + 1;
          st.set_position(cur, copied);
        }
      }
      check_length(out.size());
    }
    kind = next_source_token(st);
  }
  out.append(cur->text, copied);
  return cur;
}

// ---------------------------------------------------------------------------
// Directives.

void Preprocessor::define_from(std::string_view text) {
  OneLine d(text);
  d.next();  // "define"
  if (d.next() != kIdentifier) raise_error(ErrorCode::kSyntaxError);
  Macro m;
  m.macro_name = d.st.token.text;
  size_t after_name = d.st.pos.offset;
  // The '(' must touch the name: "F(x)" has a parameter, "F (x)" is a plain macro whose body
  // starts at the parenthesis.
  if (after_name < text.size() && text[after_name] == '(') {
    m.function_like = true;
    d.next();  // (
    for (;;) {
      int kind = d.next();
      // "()" is accepted as an empty list, but a ')' after a comma is a syntax error.
      if (d.st.token.text == ")" && m.param_names.empty()) break;
      if (kind != kIdentifier) raise_error(ErrorCode::kSyntaxError);
      m.param_names.push_back(d.st.token.text);
      d.next();
      if (d.st.token.text == ")") break;
      if (d.st.token.text != ",") raise_error(ErrorCode::kSyntaxError);
    }
    for (size_t k = 0; k < m.param_names.size(); ++k) {
      if (k > 0) m.params += ',';
      m.params += m.param_names[k];
      m.params += '@';
    }
    m.param_count = static_cast<int32_t>(m.param_names.size());
  }
  d.next();
  if (is_end(d.st.token)) {
    // A macro defined without a body is thus true in an #if.
    m.body = "1";
  } else {
    std::string raw(text.substr(d.st.saved.offset));
    // Parameters are held back from expansion, or one that shares a macro's name would be replaced
    // before fold_macro_body() could mark it.
    std::string expanded = expand_text(raw, 0, &m.param_names);
    m.body = fold_macro_body(expanded, m.param_names);
  }
  // Entered last, so the name inside its own body means the earlier definition: with N as " 5",
  // "#define N N+1" stores " 6".
  define(std::move(m));
}

namespace {

// Skips from the directive line to the next "endif" ("elif" and "else" too
// unless `endif_only`); returns that directive line.
ListItem* skip_region(TokenState& st, ListItem* from, bool endif_only) {
  for (ListItem* l = from->next;; l = l->next) {
    // The last item of the list counts as its end, not as a line, so a region still open there is
    // an error.
    if (l == nullptr || l->next == nullptr) {
      if (l != nullptr) st.set_position(l);
      raise_error(ErrorCode::kUnexpectedEnd);
    }
    st.set_position(l);
    if (l->text.empty() || l->text[0] != '#') continue;
    std::string word = directive_word(l);
    if (word == "endif" || (!endif_only && (word == "elif" || word == "else"))) return l;
  }
}

}  // namespace

ListItem* Preprocessor::directive(Run& run, ListItem* line) {
  run.st.set_position(line);
  std::string_view text = directive_text(line);
  OneLine d(text);
  d.next();
  std::string word = d.st.token.text;
  if (word == "define") {
    define_from(text);
  } else if (word == "undef") {
    if (d.next() == kIdentifier) undefine(d.st.token.text);
  } else if (word == "include") {
    // Counted before include() runs, so a header passed over as already read is in the total too.
    ++run.includes;
    include(run, text);
  } else if (word == "if") {
    d.next();
    const Macro* m = d.st.token.kind == kIdentifier ? find(d.st.token.text) : nullptr;
    // int_value() skips the blank that opens a stored body, so " 2" gives 2. A name with no macro
    // gives 0.
    int32_t cond = int_value(m != nullptr ? std::string_view(m->body) : d.st.token.text);
    if (cond == 0) return skip_region(run.st, line, false);
  } else if (word == "ifdef" || word == "ifndef") {
    d.next();
    bool defined = d.st.token.kind == kIdentifier && find(d.st.token.text) != nullptr;
    if (defined != (word == "ifdef")) return skip_region(run.st, line, false);
  } else if (word == "else") {
    // An else met here follows a branch that was processed, so its own lines are skipped.
    return skip_region(run.st, line, true);
  } else if (word == "elif") {
    d.next();
    if (int_value(d.st.token.text) == 0) return skip_region(run.st, line, false);
  }
  return line;
}

namespace {

bool header_recorded(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (n.find(name) != std::string::npos) return true;
  return false;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::unique_ptr<FILE, FileCloser> open_header(const std::string& name,
                                              const std::vector<std::string>& dirs) {
  if (FILE* f = open_text_file(name)) return std::unique_ptr<FILE, FileCloser>(f);
  // An absolute path is not looked for in the directories.
  if (!name.empty() && name[0] == '/') return nullptr;
  for (const auto& dir : dirs) {
    std::string path = dir.empty() ? name : dir + "/" + name;
    if (FILE* f = open_text_file(path)) return std::unique_ptr<FILE, FileCloser>(f);
  }
  return nullptr;
}

}  // namespace

void Preprocessor::include(Run& run, std::string_view text) {
  OneLine d(text);
  d.next();  // "include"
  int kind = d.next();
  std::string name;
  if (kind == kString) {
    name = d.st.token.text;
  } else if (kind == kOperator && d.st.token.value == kOpLess) {
    size_t from = d.st.pos.offset;
    // The name is cut from the raw text, as the scanner would break it into tokens.
    size_t close = text.find('>', from);
    if (close == std::string_view::npos) raise_error(ErrorCode::kSyntaxError);
    name = std::string(text.substr(from, close - from));
  } else {
    raise_error(ErrorCode::kQuoteExpected);
  }
  // A header being read now counts as read, so a header that includes itself
  // (directly or through others) is read once.
  if (header_recorded(included_, name) || header_recorded(open_headers_, name)) return;
  if (run.depth >= kMaxIncludeDepth) {
    print_error(run.errors, "Header files nested too deeply %s", name.c_str());
    raise_error(ErrorCode::kFileIo);
  }

  ListItem* cursor_before = run.errors.cursor;
  // Written before the attempt, so it is already in the list if opening or reading raises an
  // error.
  print_line(run.errors, "Cannot open header file " + name, 1);
  ListItem* message = run.errors.cursor;
  auto file = open_header(name, header_dirs);
  if (!file) raise_error(ErrorCode::kFileIo);
  std::string read_message;
  std::optional<TextList> lines = read_text_file(read_message, file.get(), 0, 0);
  // Closed before the lines are processed, so nested headers do not pile up open files.
  file.reset();
  if (!lines) raise_error(ErrorCode::kOutOfMemory);
  // The message is taken back: the error list is as before.
  ListItem* cursor = message;
  run.errors.lines->rem_item(cursor);
  run.errors.cursor = cursor_before != nullptr ? cursor_before : run.errors.lines->head();
  if (run.errors.message_count != nullptr) --*run.errors.message_count;

  // Stored before processing, because the scanner state points at these lines and still does after
  // this method returns.
  header_lines_.push_back(std::move(*lines));
  ListItem* first = header_lines_.back().head();
  open_headers_.push_back(name);
  ++run.depth;
  // The first item is passed over, as preprocess() does with the source list.
  process_lines(run, first != nullptr ? first->next : nullptr);
  --run.depth;
  open_headers_.pop_back();
  included_.push_back(name);
}

// ---------------------------------------------------------------------------
// Main loop.

namespace {

// A directive line whose comment runs on past its end.
bool opens_comment(const std::string& text) {
  size_t c = text.find("/*");
  return c != std::string::npos && text.find("*/", c + 2) == std::string::npos;
}

}  // namespace

// The directive line itself is dropped; a "/*" line in its place keeps the
// lines after it inside the comment for the encoder too.
void Preprocessor::keep_comment_open(Run& run, ListItem* line) {
  if (run.out.add_item(run.out_cursor, "/*", true).code != 0) raise_error(ErrorCode::kOutOfMemory);
  // Lines from headers get number 0; those of the source keep their own.
  run.out_cursor->number = run.depth == 0 ? line->number : 0;
  run.out_cursor->mark = line->mark;
  run.out_cursor->origin = line->origin;
  run.st.in_comment = true;
}

void Preprocessor::process_lines(Run& run, ListItem* first) {
  TokenState& st = run.st;
  std::string text;
  ListItem* item = first;
  while (item != nullptr && item->next != nullptr) {
    if (!item->text.empty() && item->text[0] == '#') {
      ListItem* end = directive(run, item);
      // When a region was skipped, end is a different line and the comment test does not apply.
      if (end == item && opens_comment(item->text)) keep_comment_open(run, item);
      item = end->next;
      continue;
    }
    st.set_position(item);
    next_source_token(st);
    if (is_end(st.token)) return;
    // Lines without a token are dropped from the output. The new line goes through the loop again
    // because it may be a directive.
    if (st.saved.item != item) {  // nothing here: examine the line that holds the token
      item = st.saved.item;
      continue;
    }
    ListItem* last = expand_line(st, item, text, 0, nullptr);
    if (run.out.add_item(run.out_cursor, text, true).code != 0)
      raise_error(ErrorCode::kOutOfMemory);
    run.out_cursor->number = run.depth == 0 ? item->number : 0;
    run.out_cursor->mark = item->mark;
    run.out_cursor->origin = item->origin;
    run.out_cursor->changed = 0;
    // Goes past the lines whose text a multi-line call has already taken in.
    item = last->next;
  }
}

int Preprocessor::preprocess(TokenState& st, ListItem* source, TextList& out, MessageList& errors,
                             std::string& message) {
  out.clear();
  if (source == nullptr || source->next == nullptr) {
    message = "null list pointer";
    return -1;
  }
  // An error leaves include() before it removes its name from open_headers_, so leftovers of a
  // failed run are cleared here.
  included_.clear();
  open_headers_.clear();
  header_lines_.clear();
  st.in_comment = false;
  Run run{st, out, nullptr, errors};
  try {
    // An existing definition is kept. After an #undef the name is defined again on the next call.
    if (find("C_INTERP") == nullptr) define(Macro{"C_INTERP", "", "1", 0, false, {}});
    process_lines(run, source->next);
  } catch (const std::bad_alloc&) {
    // Failed allocations and oversized strings from the standard library are reported like the
    // module's own length limit.
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const std::length_error&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  open_headers_.clear();
  return run.includes;
}

}  // namespace qvex::interp
