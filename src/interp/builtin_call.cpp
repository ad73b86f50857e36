// Calls of built-ins: argument lists read by their form, checked by class.
#include "interp/builtin_call.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "interp/builtin_args.h"
#include "interp/errors.h"
#include "interp/expressions.h"
#include "interp/format.h"
#include "interp/token_codes.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

class ArgumentReader {
 public:
  explicit ArgumentReader(Runtime& rt) : rt_(rt), ts_(*rt.tokens) {}

  void expect_open() { expect_char('(', ErrorCode::kParenthesesExpected); }
  void expect_close() { expect_char(')', ErrorCode::kParenthesesExpected); }
  void expect_comma() { expect_char(',', ErrorCode::kParameterError); }
  // Reads `c` when it follows (true), else leaves the token unread.
  bool take(char c) {
    if (read_char(c)) return true;
    unread_token(ts_);
    return false;
  }
  // ";" must follow; it is left unread.
  void expect_semicolon_follows() {
    expect_char(';', ErrorCode::kSemicolonExpected);
    unread_token(ts_);
  }

  Arg evaluate() {
    Arg a;
    evaluate(a);
    return a;
  }
  void evaluate(Arg& a) { a.type = eval_expression(rt_, a.cell); }

  // `count` arguments of `classes`, each checked once its "," or ")" is read.
  void fixed(const ArgList& list, std::span<Arg> out) {
    for (size_t k = 0; k < out.size(); ++k) {
      if (k == 0) expect_open();
      evaluate(out[k]);
      if (k + 1 < out.size()) {
        expect_comma();
      } else {
        expect_close();
      }
      check_argument(list.classes[k], out[k]);
    }
  }

  // "print": each expression's print text, made as soon as it is evaluated.
  void print_list(std::vector<std::string>& texts) {
    expect_open();
    if (take(')')) return;
    do {
      texts.push_back(print_text(evaluate()));
    } while (take(','));
    expect_close();
  }

  // The arguments after a format, each formatted with its segment as soon as
  // it is evaluated; ends after the ")".
  void format_list(std::string_view format, std::vector<std::string>& texts) {
    const std::vector<std::string_view> segments = split_segments(format);
    if (segments.empty()) {
      // The comma after the format is needed only when arguments follow.
      take(',');
      expect_close();
      return;
    }
    expect_comma();
    for (size_t k = 0; k < segments.size(); ++k) {
      texts.push_back(format_argument(segments[k], evaluate()));
      if (k + 1 < segments.size()) expect_comma();
    }
    expect_close();
  }

  // The format of "sprintf": a variable named alone, never an expression.
  std::string format_variable() {
    const int kind = next_token(ts_);
    const uint32_t code = token_code(ts_.token);
    if (kind != kGlobal && kind != kLocal) raise_error(ErrorCode::kPointerExpected);
    const VarRecord* var = kind == kGlobal ? rt_.find_global(code) : rt_.find_local(code);
    std::string text = format_variable_text(var);
    // The name alone: anything but the list's "," or ")" makes it an expression.
    const Token after = peek_token(ts_);
    if (!is_char(after, ',') && !is_char(after, ')')) raise_error(ErrorCode::kPointerExpected);
    return text;
  }

  // "(" type keyword ")": the type's TypeCode.
  Arg type_name() {
    expect_open();
    if (next_token(ts_) != kType) raise_error(ErrorCode::kTypeExpected);
    const TypeCode type = type_of_keyword(token_code(ts_.token));
    expect_close();
    Arg a;
    a.cell = ValueCell::of_int(type);
    return a;
  }

 private:
  // Reads the next token; true when it is the one-character delimiter `c`.
  bool read_char(char c) {
    next_token(ts_);
    return is_char(ts_.token, c);
  }
  void expect_char(char c, ErrorCode code) {
    if (!read_char(c)) raise_error(code);
  }

  Runtime& rt_;
  TokenState& ts_;
};

// One function per form (and per fixed count), none inlined into another: a
// call nests inside the arguments of another call, and each level should hold
// only the locals of its own form on the stack.

// Calls the handler once the arguments are read; the call record lives in
// this frame only, not in the frames that evaluate the arguments.
[[gnu::noinline]] TypeCode invoke(Runtime& rt, const Builtin& row, int32_t prepared,
                                  std::span<const Arg> args, std::span<const std::string> texts,
                                  std::string_view format, ValueCell& result) {
  BuiltinCall call;
  call.args = args;
  call.texts = texts;
  call.format = format;
  call.prepared = prepared;
  return row.handler(rt, call, result);
}

template <size_t N>
[[gnu::noinline]] TypeCode call_fixed(Runtime& rt, const Builtin& row, int32_t prepared,
                                      ValueCell& result) {
  ArgumentReader in(rt);
  std::array<Arg, N> args;
  in.fixed(row.args, args);
  if (row.args.ends_statement) in.expect_semicolon_follows();
  return invoke(rt, row, prepared, args, {}, {}, result);
}

[[gnu::noinline]] TypeCode call_type_name(Runtime& rt, const Builtin& row, int32_t prepared,
                                          ValueCell& result) {
  const Arg type = ArgumentReader(rt).type_name();
  return invoke(rt, row, prepared, std::span<const Arg>(&type, 1), {}, {}, result);
}

[[gnu::noinline]] TypeCode call_print(Runtime& rt, const Builtin& row, int32_t prepared,
                                      ValueCell& result) {
  std::vector<std::string> texts;
  ArgumentReader(rt).print_list(texts);
  return invoke(rt, row, prepared, {}, texts, {}, result);
}

[[gnu::noinline]] TypeCode call_formatted(Runtime& rt, const Builtin& row, int32_t prepared,
                                          ValueCell& result) {
  ArgumentReader in(rt);
  std::vector<std::string> texts;
  in.expect_open();
  const std::string format = format_text(in.evaluate());
  in.format_list(format, texts);
  return invoke(rt, row, prepared, {}, texts, format, result);
}

[[gnu::noinline]] TypeCode call_formatted_into(Runtime& rt, const Builtin& row, int32_t prepared,
                                               ValueCell& result) {
  ArgumentReader in(rt);
  std::vector<std::string> texts;
  in.expect_open();
  Arg destination = in.evaluate();
  in.expect_comma();
  check_argument(ArgClass::kDestination, destination);
  const std::string format = in.format_variable();
  in.format_list(format, texts);
  return invoke(rt, row, prepared, std::span<const Arg>(&destination, 1), texts, format, result);
}

TypeCode call_fixed_count(Runtime& rt, const Builtin& row, int32_t prepared, ValueCell& result) {
  static_assert(kMaxFixedArguments == 3, "one instance per fixed count");
  switch (row.args.count) {
    case 0:
      return call_fixed<0>(rt, row, prepared, result);
    case 1:
      return call_fixed<1>(rt, row, prepared, result);
    case 2:
      return call_fixed<2>(rt, row, prepared, result);
    default:
      return call_fixed<3>(rt, row, prepared, result);
  }
}

}  // namespace

TypeCode call_builtin(Runtime& rt, const Builtin& row, ValueCell& result) {
  const int32_t prepared = row.before_arguments != nullptr ? row.before_arguments(rt) : 0;
  switch (row.args.form) {
    case ArgForm::kFixed:
      break;
    case ArgForm::kTypeName:
      return call_type_name(rt, row, prepared, result);
    case ArgForm::kPrintList:
      return call_print(rt, row, prepared, result);
    case ArgForm::kFormatted:
      return call_formatted(rt, row, prepared, result);
    case ArgForm::kFormattedInto:
      return call_formatted_into(rt, row, prepared, result);
  }
  return call_fixed_count(rt, row, prepared, result);
}

}  // namespace qvex::interp
