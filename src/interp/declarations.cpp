// Global declarations: comment blanking, the prescan and the global
// declarations it runs.
#include "interp/declarations.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "interp/errors.h"
#include "interp/local_declarations.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

// Offset in the current line of the token read last.
size_t token_start(const TokenState& ts) {
  const std::string& text = ts.pos.item->text;
  size_t i = ts.saved.item == ts.pos.item ? ts.saved.offset : 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

void rewrite_letter(TokenState& ts, char letter) {
  const size_t at = token_start(ts);
  if (at < ts.pos.item->text.size()) ts.pos.item->text[at] = letter;
}

class Prescan {
 public:
  Prescan(Runtime& rt, ListItem* first) : rt_(rt), ts_(*rt.tokens), first_(first) {}
  void run();

 private:
  const Token& tok() const { return ts_.token; }
  void resolve_name();
  void local_declaration();
  void string_literal();

  Runtime& rt_;
  TokenState& ts_;
  ListItem* first_;
};

void Prescan::resolve_name() {
  rewrite_letter(ts_, rt_.find_local(token_code(tok())) != nullptr ? kLetterLocal : kLetterGlobal);
}

// Inside a body: a type keyword starts a local declaration. Each declarator's
// name becomes a local (a placeholder in local_list), and the names in its
// sizes and initialiser are resolved as they stand.
void Prescan::local_declaration() {
  for (;;) {
    next_token(ts_);
    while (is_char(tok(), '*') || is_char(tok(), '&')) next_token(ts_);
    if (tok().kind != kUnresolved && tok().kind != kLocal) {
      unread_token(ts_);
      return;
    }
    rewrite_letter(ts_, kLetterLocal);
    rt_.local_list.append(make_empty_record(token_code(tok()), T_INT));
    int depth = 0;
    for (;;) {
      next_token(ts_);
      const Token& t = tok();
      if (is_end(t)) return;
      if (t.kind == kUnresolved) {
        resolve_name();
      } else if (t.kind == kString) {
        string_literal();
      } else if (is_char(t, '(') || is_char(t, '[') || is_brace(t, '{')) {
        ++depth;
      } else if (is_char(t, ')') || is_char(t, ']') || is_brace(t, '}')) {
        if (--depth < 0) {
          unread_token(ts_);
          return;
        }
      } else if (depth == 0 && is_char(t, ',')) {
        break;
      } else if (depth == 0 && is_char(t, ';')) {
        return;
      }
    }
  }
}

// A literal in a body becomes an anonymous global char array; its token is
// replaced in place by a global token of the same length modulo 4, so the
// name codes after it on the line stay aligned.
void Prescan::string_literal() {
  const std::string text = tok().text;
  std::string& line = ts_.pos.item->text;
  const size_t start = token_start(ts_);
  const size_t end = ts_.pos.offset;
  const size_t old_len = end > start ? end - start : 0;
  const int counter = rt_.string_counter++;
  const std::string name = string_literal_name(counter);
  const uint32_t code = rt_.names.intern(name);

  const int short_by = ((static_cast<int>(old_len) - 5) % 4 + 4) % 4;
  const size_t new_len = old_len >= 5 ? old_len : 5 + static_cast<size_t>(short_by);
  std::string repl(new_len, ' ');
  repl[0] = kLetterGlobal;
  write_name_code(repl, 0, code);
  line.replace(start, old_len, repl);
  ts_.pos.offset = start + new_len;

  RecordRef str = make_record(0, T_CHAR, static_cast<int32_t>(text.size() + 1));
  std::memcpy(str->data->bytes(), text.data(), text.size());
  RecordRef existing = rt_.global_tree.find_ref(code);
  if (existing && existing->type == T_REF && existing->has_storage() &&
      existing->data->holds_refs()) {
    // The same program run again without a reset: the literal keeps its name.
    rt_.string_list.append(str);
    existing->data->refs()[0] = str;
    return;
  }
  RecordRef global = make_record(code, T_REF, 1);
  global->data->refs()[0] = str;
  rt_.string_list.append(str);
  rt_.global_tree.insert(code, std::move(global));
}

void Prescan::run() {
  const Frame saved_frame = rt_.frame;
  const size_t mark = rt_.local_list.size();
  // A frame without a boundary: the whole local_list is searched.
  rt_.frame = Frame{&rt_.prescan_function, 0};
  rt_.string_counter = 1;
  ts_.set_position(first_);
  int depth = 0;
  for (;;) {
    next_token(ts_);
    const Token& t = tok();
    if (is_end(t)) break;
    ts_.pos.item->changed = static_cast<uint16_t>(depth);
    if (depth == 0) {
      if (t.kind == kType) {
        declare_global(rt_, type_of_keyword(token_code(t)));
      } else if (t.kind == kUnresolved || t.kind == kGlobal || t.kind == kUserFunction) {
        unread_token(ts_);
        declare_global(rt_, T_INT);
      } else if (is_brace(t, '{')) {
        depth = 1;
      }
      continue;
    }
    if (t.kind == kType) {
      local_declaration();
    } else if (t.kind == kUnresolved) {
      resolve_name();
    } else if (t.kind == kString) {
      string_literal();
    } else if (is_brace(t, '{')) {
      ++depth;
    } else if (is_brace(t, '}')) {
      if (--depth == 0) rt_.local_list.cut(mark);  // the next function starts with no locals
    }
  }
  rt_.local_list.cut(mark);
  rt_.frame = saved_frame;
}

// A function head: registers the function (unless the head is only a
// declaration), makes its parameters locals for the body's resolution.
void function_head(Runtime& rt, TypeCode type, int stars) {
  TokenState& ts = *rt.tokens;
  const uint32_t code = token_code(ts.token);
  ListItem* const head_line = ts.pos.item;
  const size_t head_offset = ts.pos.offset;
  const TokenPos after_name = ts.pos;

  next_token(ts);
  if (!is_char(ts.token, '(')) raise_error(ErrorCode::kParenthesesExpected);
  for (int depth = 1; depth > 0;) {
    next_token(ts);
    if (is_end(ts.token)) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_char(ts.token, '(')) ++depth;
    if (is_char(ts.token, ')')) --depth;
  }
  next_token(ts);
  if (is_char(ts.token, ';')) return;  // a declaration only
  ts.set_position(after_name.item, after_name.offset);

  FunctionRecord& f = rt.function_tree.find_or_create(code);
  f.head_line = head_line;
  f.head_offset = head_offset;
  f.token_list_serial = rt.token_list_serial;
  f.return_type = stars >= 1 ? T_REF : type;

  next_token(ts);  // "("
  for (;;) {
    next_token(ts);
    if (is_end(ts.token)) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_char(ts.token, ')')) break;
    if (ts.token.kind == kType) {
      const TypeCode ptype = type_of_keyword(token_code(ts.token));
      next_token(ts);
      while (is_char(ts.token, '*') || is_char(ts.token, '&')) next_token(ts);
      if (is_name_token(ts.token)) {
        rewrite_letter(ts, kLetterLocal);
        rt.local_list.append(make_empty_record(token_code(ts.token), ptype));
      } else {
        unread_token(ts);
      }
    } else if (is_name_token(ts.token)) {
      rewrite_letter(ts, kLetterLocal);
      rt.local_list.append(make_empty_record(token_code(ts.token), T_INT));
    }
  }
  // Old-style parameter declarations may stand between ")" and "{".
  for (;;) {
    next_token(ts);
    if (is_end(ts.token)) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_brace(ts.token, '{')) {
      unread_token(ts);
      return;
    }
  }
}

}  // namespace

std::string string_literal_name(int counter) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d#$%d", counter + 1, counter);
  return buf;
}

void blank_comments(Runtime& rt, ListItem* first_line) {
  TokenState& ts = *rt.tokens;
  ts.set_position(first_line);
  for (;;) {
    next_token(ts);
    if (is_end(ts.token)) return;
    if (ts.token.kind != kCommentStart && ts.token.kind != kCommentEnd) continue;
    const size_t at = token_start(ts);
    std::string& text = ts.pos.item->text;
    for (size_t i = at; i < at + 2 && i < text.size(); ++i) text[i] = ' ';
  }
}

void prescan(Runtime& rt, ListItem* first_line) {
  // Global initialisers run here: the stack guard is measured from this pass.
  take_stack_base(rt, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  Prescan(rt, first_line).run();
}

void declare_global(Runtime& rt, TypeCode type) {
  TokenState& ts = *rt.tokens;
  for (bool first = true;; first = false) {
    Declarator d;
    d.stars = count_indirection(ts);
    if (d.stars < 0) d.stars = 0;
    next_token(ts);
    if (first && ts.token.kind == kUserFunction) {
      function_head(rt, type, d.stars);
      return;
    }
    if (!is_name_token(ts.token)) raise_error(ErrorCode::kSyntaxError);
    rewrite_letter(ts, kLetterGlobal);
    d.name_code = token_code(ts.token);
    read_brackets(rt, d);
    RecordRef var = build_variable(d, type, rt.alloc_list);
    if (rt.global_tree.find(d.name_code) != nullptr) {
      // Run again without a reset: the same shape, with zero values.
      rt.global_tree.replace(d.name_code, std::move(var));
    } else {
      rt.global_tree.insert(d.name_code, std::move(var));
    }
    if (!finish_declarator(rt, Scope::kGlobal, d, type)) return;
  }
}

}  // namespace qvex::interp
