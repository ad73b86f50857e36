#include "interp/scanner.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "interp/token_codes.h"

namespace qvex::interp {
namespace {

// Reading helpers over the current line; every access is checked against the
// line's length, so no source text makes the scanner read outside it.
struct Cursor {
  TokenState& st;

  const std::string& text() const { return st.pos.item->text; }
  bool at_end() const { return st.pos.offset >= text().size(); }
  char peek(size_t ahead = 0) const {
    size_t i = st.pos.offset + ahead;
    return i < text().size() ? text()[i] : '\0';
  }
  bool at(const char* s) const {
    size_t n = std::strlen(s);
    if (st.pos.offset + n > text().size()) return false;
    return text().compare(st.pos.offset, n, s) == 0;
  }
  void advance(size_t n = 1) { st.pos.offset += n; }
  void skip_blanks() {
    while (!at_end() && peek() == ' ') advance();
  }
};

struct OperatorSpelling {
  const char* text;
  uint8_t kind;
  int32_t code;
};

// Longest first: the three-character assignments, then the two-character
// assignments and operators, then the single < > =.
constexpr OperatorSpelling kOperators[] = {
    {"<<=", kCompoundAssign, kAsgShiftLeft},
    {">>=", kCompoundAssign, kAsgShiftRight},
    {"+=", kCompoundAssign, kAsgAdd},
    {"-=", kCompoundAssign, kAsgSub},
    {"*=", kCompoundAssign, kAsgMul},
    {"/=", kCompoundAssign, kAsgDiv},
    {"%=", kCompoundAssign, kAsgMod},
    {"&=", kCompoundAssign, kAsgAnd},
    {"|=", kCompoundAssign, kAsgOr},
    {"^=", kCompoundAssign, kAsgXor},
    {"<=", kTwoCharOperator, kOpLessEqual},
    {">=", kTwoCharOperator, kOpGreaterEqual},
    {"==", kTwoCharOperator, kOpEqual},
    {"!=", kTwoCharOperator, kOpNotEqual},
    {"&&", kTwoCharOperator, kOpAnd},
    {"||", kTwoCharOperator, kOpOr},
    {"++", kTwoCharOperator, kOpIncrement},
    {"--", kTwoCharOperator, kOpDecrement},
    {"<<", kTwoCharOperator, kOpShiftLeft},
    {">>", kTwoCharOperator, kOpShiftRight},
    {"<", kOperator, kOpLess},
    {">", kOperator, kOpGreater},
    {"=", kAssign, 0},
};

// Every spelling is the one the token codes give its code (kOperatorSpellings,
// kAssignSpellings), and every operator and assignment code is spelled here.
constexpr bool spellings_match_codes() {
  size_t operators = 0;
  size_t assignments = 0;
  for (const auto& op : kOperators) {
    const std::string_view text = op.text;
    if (op.kind == kCompoundAssign) {
      if (op.code < 1 || op.code > kAsgShiftRight || text != kAssignSpellings[op.code - 1])
        return false;
      ++assignments;
    } else if (op.kind == kTwoCharOperator || op.kind == kOperator) {
      if (op.code < kOpLess || op.code > kOpShiftRight ||
          text != kOperatorSpellings[op.code - kOpLess])
        return false;
      if ((op.kind == kOperator) != (text.size() == 1)) return false;
      ++operators;
    } else if (op.kind != kAssign || text != "=") {
      return false;
    }
  }
  return operators == kOperatorSpellings.size() && assignments == kAssignSpellings.size();
}
static_assert(spellings_match_codes(), "the scanner's operators and the token codes disagree");

int finish(Token& tok, uint8_t kind, int32_t value = 0) {
  tok.kind = kind;
  tok.value = value;
  return kind;
}

bool scan_operator(Cursor& c, Token& tok) {
  for (const auto& op : kOperators) {
    if (!c.at(op.text)) continue;
    tok.text = op.text;
    c.advance(std::strlen(op.text));
    finish(tok, op.kind, op.code);
    return true;
  }
  return false;
}

// A backslash is copied together with the character after it.
void scan_string(Cursor& c, Token& tok) {
  c.advance();  // opening quote
  while (!c.at_end() && c.peek() != '"') {
    if (c.peek() == '\\' && c.peek(1) != '\0') {
      tok.text.push_back('\\');
      c.advance();
    }
    tok.text.push_back(c.peek());
    c.advance();
  }
  if (!c.at_end()) c.advance();  // closing quote
  finish(tok, kString);
}

// A backslash sets the escape flag and is skipped; a second backslash or a
// quote right after it clears the flag and is taken literally. The value is the
// first character collected, less '0' when the flag is still set ('\0' is 0).
void scan_char_constant(Cursor& c, Token& tok) {
  c.advance();  // opening quote
  bool escape = false;
  bool after_backslash = false;
  std::string collected;
  while (!c.at_end()) {
    char ch = c.peek();
    if ((ch == '\\' || ch == '\'') && after_backslash) {
      escape = false;
      after_backslash = false;
      collected.push_back(ch);
      c.advance();
      continue;
    }
    if (ch == '\'') break;
    if (ch == '\\') {
      escape = true;
      after_backslash = true;
      c.advance();
      continue;
    }
    after_backslash = false;
    collected.push_back(ch);
    c.advance();
  }
  if (!c.at_end()) c.advance();  // closing quote
  int value = collected.empty() ? 0 : static_cast<signed char>(collected[0]);
  if (escape) value -= '0';
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  tok.text = buf;
  finish(tok, kCharConstant);
}

bool is_hex_digit(char ch) {
  return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int hex_value(char ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return ch - 'A' + 10;
}

// 0x... becomes its decimal text (the low 32 bits); otherwise digits, an
// optional fraction and an optional exponent, taken as written.
void scan_number(Cursor& c, Token& tok) {
  if (c.peek() == '0' && c.peek(1) == 'x' && is_hex_digit(c.peek(2))) {
    c.advance(2);
    uint32_t value = 0;
    while (is_hex_digit(c.peek())) {
      value = value * 16u + static_cast<uint32_t>(hex_value(c.peek()));
      c.advance();
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%" PRIu32, value);
    tok.text = buf;
    finish(tok, kInteger);
    return;
  }
  uint8_t kind = kInteger;
  auto take_digits = [&] {
    while (is_digit(c.peek())) {
      tok.text.push_back(c.peek());
      c.advance();
    }
  };
  take_digits();
  if (c.peek() == '.') {
    kind = kFloating;
    tok.text.push_back('.');
    c.advance();
    take_digits();
  }
  char e = c.peek();
  char after = c.peek(1);
  if ((e == 'e' || e == 'E') && (is_digit(after) || after == '+' || after == '-')) {
    kind = kFloating;
    tok.text.push_back(e);
    tok.text.push_back(after);
    c.advance(2);
    take_digits();
  }
  finish(tok, kind);
}

void scan_identifier(Cursor& c, Token& tok) {
  while (!c.at_end() && is_ident_char(c.peek())) {
    tok.text.push_back(c.peek());
    c.advance();
  }
  finish(tok, kIdentifier);
}

// Skips blanks, '#' comments, "//" comments and line ends up to the next token.
// False at the end of the source.
bool skip_to_token(Cursor& c) {
  c.skip_blanks();
  if (c.peek() == '#') c.st.pos.offset = c.text().size();
  while (c.at_end() || c.at("//")) {
    ListItem* next = c.st.pos.item->next;
    if (next == nullptr) return false;
    c.st.pos = {next, 0};
    c.skip_blanks();
  }
  return true;
}

}  // namespace

int next_source_token(TokenState& st) {
  Token& tok = st.token;
  tok.clear();
  st.saved = st.pos;
  if (st.pos.item == nullptr) return finish(tok, kDelimiter, kEndOfSource);
  Cursor c{st};
  if (!skip_to_token(c)) {
    st.saved = st.pos;
    return finish(tok, kDelimiter, kEndOfSource);
  }
  st.saved = st.pos;

  if (c.at("/*")) {
    tok.text = "/*";
    c.advance(2);
    st.in_comment = true;
    return finish(tok, kCommentStart);
  }
  if (c.at("*/")) {
    tok.text = "*/";
    c.advance(2);
    st.in_comment = false;
    return finish(tok, kCommentEnd);
  }
  char ch = c.peek();
  if (ch == '{' || ch == '}') {
    tok.text.assign(1, ch);
    c.advance();
    return finish(tok, kBrace);
  }
  if (scan_operator(c, tok)) return tok.kind;
  if (!st.in_comment && ch == '"') {
    scan_string(c, tok);
    return tok.kind;
  }
  if (!st.in_comment && ch == '\'') {
    scan_char_constant(c, tok);
    return tok.kind;
  }
  if (is_digit(ch) || (ch == '.' && is_digit(c.peek(1)))) {
    scan_number(c, tok);
    return tok.kind;
  }
  if (is_ident_start(ch)) {
    scan_identifier(c, tok);
    return tok.kind;
  }
  tok.text.assign(1, ch);
  if (ch != '#') c.advance();
  return finish(tok, kDelimiter);
}

}  // namespace qvex::interp
