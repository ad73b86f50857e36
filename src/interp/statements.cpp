// Statements, switch, loops, and user function calls with their frames.
#include "interp/statements.h"

#include "interp/errors.h"
#include "interp/expressions.h"
#include "interp/local_declarations.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

// A call check fires this much before the evaluator's own stack check, so a
// runaway recursion is reported as too many nested calls.
constexpr size_t kCallStackReserve = size_t{64} << 10;

class Runner {
 public:
  explicit Runner(Runtime& rt) : rt_(rt), ts_(*rt.tokens) {}

  Completion list(StatementContext ctx);
  void skip();
  void call(uint32_t name_code);

 private:
  const Token& tok() const { return ts_.token; }
  void advance() { next_token(ts_); }
  TokenPos here() const { return ts_.pos; }
  void go(TokenPos p) {
    ts_.pos = p;
    ts_.saved = p;
  }
  void expect_char(char c, ErrorCode code) {
    advance();
    if (!is_char(tok(), c)) raise_error(code);
  }

  Completion one(StatementContext ctx);
  Completion keyword(uint32_t code, StatementContext ctx);
  void expression_statement();
  bool condition();
  Completion if_statement(StatementContext ctx);
  Completion while_statement();
  Completion do_statement();
  Completion for_statement();
  Completion switch_statement();
  Completion return_statement();
  void expression_list(char terminator, ErrorCode missing, int32_t* first_value);
  void skip_to_closing_paren();
  int find_label(bool want_default, int32_t value);
  Completion run_switch_body(int depth);
  void skip_block_rest();
  void skip_paren_group();
  void skip_simple_statement();

  void check_call_guards();
  void push_arguments();
  void bind_parameters(size_t boundary);
  void old_style_declarations(size_t boundary);
  struct ParameterDeclarator {
    uint32_t name;
    int levels;
  };
  ParameterDeclarator parameter_declarator();
  void bind(size_t slot, uint32_t name_code, bool typed, TypeCode type, int levels);

  Runtime& rt_;
  TokenState& ts_;
};

// ---------------------------------------------------------------------------
// Statement lists

Completion Runner::list(StatementContext ctx) {
  check_stack(rt_);
  advance();
  if (!is_brace(tok(), '{')) {
    unread_token(ts_);
    return one(ctx);
  }
  for (;;) {
    advance();
    if (is_brace(tok(), '}') || is_end(tok())) return Completion::kNormal;
    unread_token(ts_);
    const Completion c = one(ctx);
    if (c != Completion::kNormal) return c;
  }
}

Completion Runner::one(StatementContext ctx) {
  count_step(rt_);
  advance();
  const Token& t = tok();
  if (is_char(t, ';') || is_end(t)) return Completion::kNormal;
  if (is_brace(t, '{')) {
    unread_token(ts_);
    return list(ctx);
  }
  if (is_brace(t, '}')) raise_error(ErrorCode::kSyntaxError);
  if (t.kind == kType) {
    declare_local(rt_, type_of_keyword(token_code(t)));
    return Completion::kNormal;
  }
  if (t.kind == kKeyword) return keyword(token_code(t), ctx);
  unread_token(ts_);
  expression_statement();
  return Completion::kNormal;
}

void Runner::expression_statement() {
  ValueCell cell;
  eval_expression(rt_, cell);
  rt_.temp_list.drop_nodes();
  expect_char(';', ErrorCode::kSemicolonExpected);
}

Completion Runner::keyword(uint32_t code, StatementContext ctx) {
  switch (code) {
    case kKwIf:
      return if_statement(ctx);
    case kKwElse:
      // The else part of an if whose first branch ran.
      skip();
      return Completion::kNormal;
    case kKwWhile:
      return while_statement();
    case kKwDo:
      return do_statement();
    case kKwFor:
      return for_statement();
    case kKwSwitch:
      return switch_statement();
    case kKwBreak:
      if (ctx == StatementContext::kFunctionBody) raise_error(ErrorCode::kOnlyInLoops);
      return Completion::kBreak;
    case kKwContinue:
      if (ctx != StatementContext::kLoopBody) raise_error(ErrorCode::kOnlyInLoops);
      return Completion::kContinue;
    case kKwReturn:
      return return_statement();
    case kKwCase: {
      // A label met while running falls through: its expression still runs.
      ValueCell cell;
      eval_expression(rt_, cell);
      expect_char(':', ErrorCode::kColonExpected);
      return Completion::kNormal;
    }
    case kKwDefault:
      expect_char(':', ErrorCode::kColonExpected);
      return Completion::kNormal;
    default:
      raise_error(ErrorCode::kSyntaxError);
  }
}

// "(" expression ")", converted to int (truncating) and tested against 0.
bool Runner::condition() {
  expect_char('(', ErrorCode::kParenthesesExpected);
  ValueCell cell;
  const TypeCode t = eval_expression(rt_, cell);
  expect_char(')', ErrorCode::kParenthesesExpected);
  const bool result = cell_as_int(cell, t) != 0;
  rt_.temp_list.drop_nodes();
  return result;
}

Completion Runner::if_statement(StatementContext ctx) {
  if (condition()) return list(ctx);  // a following else is skipped when it is met
  skip();
  advance();
  if (is_keyword(tok(), kKwElse)) return list(ctx);
  unread_token(ts_);
  return Completion::kNormal;
}

Completion Runner::while_statement() {
  const TokenPos cond = here();
  for (;;) {
    count_step(rt_);
    go(cond);
    const bool run = condition();
    const TokenPos body = here();
    if (!run) {
      skip();
      return Completion::kNormal;
    }
    const Completion c = list(StatementContext::kLoopBody);
    if (c == Completion::kReturn) return c;
    if (c == Completion::kBreak) {
      go(body);
      skip();
      return Completion::kNormal;
    }
  }
}

Completion Runner::do_statement() {
  const TokenPos body = here();
  for (;;) {
    count_step(rt_);
    go(body);
    const Completion c = list(StatementContext::kLoopBody);
    if (c == Completion::kReturn) return c;
    if (c != Completion::kNormal) {
      go(body);
      skip();
    }
    advance();
    if (!is_keyword(tok(), kKwWhile)) raise_error(ErrorCode::kWhileExpected);
    const bool again = condition();
    // The ";" after the condition is left to be read as an empty statement.
    if (c == Completion::kBreak || !again) return Completion::kNormal;
  }
}

// Comma-separated expressions up to `terminator` (the list may be empty).
void Runner::expression_list(char terminator, ErrorCode missing, int32_t* first_value) {
  advance();
  if (!is_char(tok(), terminator)) {
    unread_token(ts_);
    bool first = true;
    for (;;) {
      ValueCell cell;
      const TypeCode t = eval_expression(rt_, cell);
      if (first && first_value != nullptr) *first_value = cell_as_int(cell, t);
      first = false;
      advance();
      if (!is_char(tok(), ',')) break;
    }
  }
  rt_.temp_list.drop_nodes();
  if (!is_char(tok(), terminator)) raise_error(missing);
}

// Steps to the ")" that closes a "(" already read.
void Runner::skip_to_closing_paren() {
  int depth = 1;
  for (;;) {
    advance();
    if (is_end(tok())) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_char(tok(), '(')) ++depth;
    if (is_char(tok(), ')') && --depth == 0) return;
  }
}

Completion Runner::for_statement() {
  expect_char('(', ErrorCode::kParenthesesExpected);
  ForLoop loop;
  advance();
  if (is_variable_token(tok())) {
    loop.var_name_code = token_code(tok());
    loop.var_kind = tok().kind;
  }
  unread_token(ts_);
  expression_list(';', ErrorCode::kSemicolonExpected, &loop.start);
  loop.cond = here();
  // The hook for the vector fast path: it either completes the loop or
  // leaves everything as it was.
  if (rt_.vector_loop != nullptr && loop.var_name_code != 0) {
    if (rt_.vector_loop(rt_, loop)) return Completion::kNormal;
    go(loop.cond);
  }
  bool scanned = false;
  TokenPos step;
  TokenPos body;
  for (;;) {
    count_step(rt_);
    go(loop.cond);
    bool run = true;
    advance();
    if (!is_char(tok(), ';')) {
      unread_token(ts_);
      ValueCell cell;
      const TypeCode t = eval_expression(rt_, cell);
      run = cell_as_int(cell, t) != 0;
      rt_.temp_list.drop_nodes();
      expect_char(';', ErrorCode::kSemicolonExpected);
    }
    // The step and the body stand where they stood in the first pass.
    if (!scanned) {
      step = here();
      skip_to_closing_paren();
      body = here();
      scanned = true;
    }
    go(body);
    if (!run) {
      skip();
      return Completion::kNormal;
    }
    const Completion c = list(StatementContext::kLoopBody);
    if (c == Completion::kReturn) return c;
    if (c == Completion::kBreak) {
      go(body);
      skip();
      return Completion::kNormal;
    }
    go(step);
    expression_list(')', ErrorCode::kParenthesesExpected, nullptr);
  }
}

// Searches the switch body (position just after its "{") for the first case
// label whose value is `value`, or for default. Nested switches are passed
// over; the search ends at the switch's closing "}". Returns the brace depth
// of the label (1 = the switch body itself) with the position after its ":",
// or 0 when there is none.
int Runner::find_label(bool want_default, int32_t value) {
  int depth = 1;
  for (;;) {
    advance();
    const Token& t = tok();
    if (is_end(t)) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_brace(t, '{')) {
      ++depth;
    } else if (is_brace(t, '}')) {
      if (--depth == 0) return 0;
    } else if (is_keyword(t, kKwSwitch)) {
      skip_paren_group();
      advance();
      if (is_brace(tok(), '{')) skip_block_rest();
    } else if (!want_default && is_keyword(t, kKwCase)) {
      ValueCell cell;
      const TypeCode type = eval_expression(rt_, cell);
      expect_char(':', ErrorCode::kColonExpected);
      rt_.temp_list.drop_nodes();
      if (cell_as_int(cell, type) == value) return depth;
    } else if (want_default && is_keyword(t, kKwDefault)) {
      expect_char(':', ErrorCode::kColonExpected);
      return depth;
    }
  }
}

// Runs the switch body from a label at brace depth `depth` to the switch's
// closing "}": blocks are entered and left in place, so execution falls
// through later labels and out of nested blocks.
Completion Runner::run_switch_body(int depth) {
  for (;;) {
    advance();
    const Token& t = tok();
    if (is_end(t)) return Completion::kNormal;
    if (is_brace(t, '{')) {
      ++depth;
      continue;
    }
    if (is_brace(t, '}')) {
      if (--depth == 0) return Completion::kNormal;
      continue;
    }
    unread_token(ts_);
    const Completion c = one(StatementContext::kSwitchBody);
    if (c != Completion::kNormal) return c;
  }
}

Completion Runner::switch_statement() {
  expect_char('(', ErrorCode::kParenthesesExpected);
  ValueCell cell;
  const TypeCode t = eval_expression(rt_, cell);
  expect_char(')', ErrorCode::kParenthesesExpected);
  const int32_t value = cell_as_int(cell, t);
  rt_.temp_list.drop_nodes();
  advance();
  if (!is_brace(tok(), '{')) raise_error(ErrorCode::kBraceExpected);
  const TokenPos body = here();
  int depth = find_label(false, value);
  if (depth == 0) {
    go(body);
    depth = find_label(true, 0);
  }
  if (depth > 0) {
    const Completion c = run_switch_body(depth);
    if (c == Completion::kReturn || c == Completion::kContinue) return c;
  }
  // However the body ended, execution continues after the closing "}".
  go(body);
  skip_block_rest();
  return Completion::kNormal;
}

Completion Runner::return_statement() {
  ValueCell cell;
  const TypeCode t = eval_expression(rt_, cell);
  rt_.return_slot.set = true;
  rt_.return_slot.type = t;
  rt_.return_slot.value = std::move(cell);
  rt_.temp_list.drop_nodes();
  return Completion::kReturn;
}

// ---------------------------------------------------------------------------
// Skipping

void Runner::skip_block_rest() {
  int depth = 1;
  for (;;) {
    advance();
    if (is_end(tok())) raise_error(ErrorCode::kUnexpectedEnd);
    if (is_brace(tok(), '{')) ++depth;
    if (is_brace(tok(), '}') && --depth == 0) return;
  }
}

void Runner::skip_paren_group() {
  expect_char('(', ErrorCode::kParenthesesExpected);
  skip_to_closing_paren();
}

// Any other statement: up to its ";" outside parentheses and braces. A "}"
// that closes the enclosing block ends it too and is left to be read.
void Runner::skip_simple_statement() {
  int parens = 0;
  int braces = 0;
  for (;;) {
    const Token& t = tok();
    if (is_end(t)) return;
    if (is_char(t, '(')) ++parens;
    if (is_char(t, ')')) --parens;
    if (is_brace(t, '{')) ++braces;
    if (is_brace(t, '}')) {
      if (braces == 0) {
        unread_token(ts_);
        return;
      }
      --braces;
    }
    if (is_char(t, ';') && parens <= 0 && braces == 0) return;
    advance();
  }
}

void Runner::skip() {
  check_stack(rt_);
  advance();
  const Token& t = tok();
  if (is_end(t) || is_char(t, ';')) return;
  if (is_brace(t, '{')) {
    skip_block_rest();
    return;
  }
  if (is_keyword(t, kKwIf)) {
    skip_paren_group();
    skip();
    advance();
    if (is_keyword(tok(), kKwElse)) {
      skip();
    } else {
      unread_token(ts_);
    }
    return;
  }
  if (is_keyword(t, kKwWhile) || is_keyword(t, kKwFor) || is_keyword(t, kKwSwitch)) {
    skip_paren_group();
    skip();
    return;
  }
  if (is_keyword(t, kKwDo)) {
    skip();
    advance();
    if (!is_keyword(tok(), kKwWhile)) raise_error(ErrorCode::kWhileExpected);
    skip_paren_group();
    advance();
    if (!is_char(tok(), ';')) unread_token(ts_);
    return;
  }
  if (is_keyword(t, kKwElse)) {
    skip();
    return;
  }
  skip_simple_statement();
}

// ---------------------------------------------------------------------------
// Calls

void Runner::check_call_guards() {
  if (++rt_.call_depth > rt_.max_call_depth) raise_error(ErrorCode::kTooManyNestedCalls);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (rt_.stack_base == 0) take_stack_base(rt_, here);
  const size_t budget = rt_.stack_limit > 2 * kCallStackReserve
                            ? rt_.stack_limit - kCallStackReserve
                            : rt_.stack_limit / 2;
  if (rt_.stack_base > here && rt_.stack_base - here > budget) {
    raise_error(ErrorCode::kTooManyNestedCalls);
  }
  count_step(rt_);
}

// Arguments, in the caller's scope: each becomes an unnamed node of
// `local_list` holding a copy of its value (a reference argument refers to
// the same record; nothing is copied).
void Runner::push_arguments() {
  expect_char('(', ErrorCode::kParenthesesExpected);
  advance();
  if (is_char(tok(), ')')) return;
  unread_token(ts_);
  for (;;) {
    if (rt_.local_list.size() >= rt_.max_locals) raise_error(ErrorCode::kTooManyLocals);
    ValueCell cell;
    const TypeCode t = eval_expression(rt_, cell);
    RecordRef arg = make_record(0, t == T_REF ? T_REF : t, 1);
    write_element(arg.get(), 0, cell, t);
    rt_.local_list.append(std::move(arg));
    advance();
    if (is_char(tok(), ',')) continue;
    if (is_char(tok(), ')')) return;
    raise_error(ErrorCode::kParenthesesExpected);
  }
}

void Runner::bind(size_t slot, uint32_t name_code, bool typed, TypeCode type, int levels) {
  if (slot >= rt_.local_list.size()) raise_error(ErrorCode::kParameterError);
  rt_.local_list.rename(slot, name_code);
  VarRecord& arg = *rt_.local_list.at(slot);
  if (!typed) return;
  if (levels > 0) {
    if (arg.type != T_REF) raise_error(ErrorCode::kTypeMismatch);
    return;
  }
  if (arg.type == type) return;
  ValueCell cell;
  read_element(arg, 0, cell);
  const TypeCode t = convert(arg.type, type, cell);
  arg.type = type;
  arg.elem_size = elem_size_of(type);
  arg.position = 0;
  arg.data =
      type == T_REF ? Block::make_refs(1) : Block::make_bytes(static_cast<size_t>(arg.elem_size));
  write_element(&arg, 0, cell, t);
}

// One parameter's declarator: "*" or "&" prefixes, the name, "[]" suffixes; each
// prefix or suffix is one level of reference. The token after it is current.
Runner::ParameterDeclarator Runner::parameter_declarator() {
  int levels = 0;
  while (is_char(tok(), '*') || is_char(tok(), '&')) {
    ++levels;
    advance();
  }
  if (!is_variable_token(tok()) && tok().kind != kUnresolved) {
    raise_error(ErrorCode::kParameterError);
  }
  const uint32_t name = token_code(tok());
  advance();
  while (is_char(tok(), '[')) {
    expect_char(']', ErrorCode::kSyntaxError);
    ++levels;
    advance();
  }
  return {name, levels};
}

void Runner::bind_parameters(size_t boundary) {
  expect_char('(', ErrorCode::kParenthesesExpected);
  advance();
  if (is_char(tok(), ')')) return;
  for (size_t k = 0;; ++k) {
    bool typed = false;
    TypeCode type = T_INT;
    if (tok().kind == kType) {
      typed = true;
      type = type_of_keyword(token_code(tok()));
      advance();
    }
    const ParameterDeclarator d = parameter_declarator();
    bind(boundary + k, d.name, typed, type, d.levels);
    if (is_char(tok(), ',')) {
      advance();
      continue;
    }
    if (is_char(tok(), ')')) return;
    raise_error(ErrorCode::kParenthesesExpected);
  }
}

// Old-style parameter declarations between ")" and "{": each declarator names
// a parameter already bound and gives it its type.
void Runner::old_style_declarations(size_t boundary) {
  for (;;) {
    advance();
    if (is_brace(tok(), '{')) {
      unread_token(ts_);
      return;
    }
    if (is_end(tok())) raise_error(ErrorCode::kUnexpectedEnd);
    if (tok().kind != kType) raise_error(ErrorCode::kTypeExpected);
    const TypeCode type = type_of_keyword(token_code(tok()));
    for (;;) {
      advance();
      const ParameterDeclarator d = parameter_declarator();
      size_t slot = rt_.local_list.size();
      for (size_t i = boundary; i < rt_.local_list.size(); ++i) {
        if (rt_.local_list.at(i)->name_code == d.name) slot = i;
      }
      if (slot == rt_.local_list.size()) raise_error(ErrorCode::kParameterError);
      bind(slot, d.name, true, type, d.levels);
      if (is_char(tok(), ';')) break;
      if (!is_char(tok(), ',')) raise_error(ErrorCode::kParameterError);
    }
  }
}

void Runner::call(uint32_t name_code) {
  const FunctionRecord* f = rt_.function_tree.find(name_code);
  // A function whose head lies in a token list that has since been rebuilt
  // (a header not read again) is undefined: its head line is gone.
  if (f == nullptr || f->head_line == nullptr || f->token_list_serial != rt_.token_list_serial) {
    raise_error(ErrorCode::kFunctionUndefined);
  }
  check_call_guards();
  rt_.return_slot.clear();
  const size_t boundary = rt_.local_list.size();
  push_arguments();

  const Frame caller = rt_.frame;
  const TokenPos caller_pos = here();
  const TokenPos caller_saved = ts_.saved;
  rt_.frame = Frame{f, boundary};
  go(TokenPos{f->head_line, f->head_offset});
  bind_parameters(boundary);
  old_style_declarations(boundary);
  list(StatementContext::kFunctionBody);

  ts_.pos = caller_pos;
  ts_.saved = caller_saved;
  rt_.local_list.cut(boundary);
  rt_.frame = caller;
  --rt_.call_depth;
  if (!rt_.return_slot.set) {
    rt_.return_slot.set = true;
    rt_.return_slot.type = T_INT;
    rt_.return_slot.value = ValueCell::of_int(0);
  }
}

}  // namespace

Completion run_statements(Runtime& rt, StatementContext context) {
  return Runner(rt).list(context);
}

void skip_statement(Runtime& rt) {
  Runner(rt).skip();
}

void call_function(Runtime& rt, uint32_t name_code) {
  Runner(rt).call(name_code);
}

void run_function(Runtime& rt, uint32_t name_code) {
  const FunctionRecord* f = rt.function_tree.find(name_code);
  if (f == nullptr || f->head_line == nullptr || f->token_list_serial != rt.token_list_serial) {
    raise_error(ErrorCode::kMainNotFound);
  }
  take_stack_base(rt, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  rt.call_depth = 0;
  TokenState& ts = *rt.tokens;
  ts.set_position(f->head_line, f->head_offset);
  ts.token.clear();
  ts.token.kind = kUserFunction;
  ts.token.value = static_cast<int32_t>(name_code);
  call_function(rt, name_code);
}

}  // namespace qvex::interp
