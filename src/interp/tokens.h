// Token tests: what every stage asks of the current token (its kind, its
// character, its code), and the one-token lookahead of the reader.
#pragma once

#include <cstdint>

#include "interp/token_codes.h"
#include "interp/token_line.h"
#include "interp/token_state.h"

namespace qvex::interp {

// A one-character token of the reader: ( ) ; , [ ] and the operators that
// keep their own character (+ - * / % ! ~ & | ^ ? : .).
inline bool is_char(const Token& t, char c) {
  return t.kind == kNoKind && t.text.size() == 1 && t.text[0] == c;
}
// { or } (both the scanner and the reader give them kind kBrace).
inline bool is_brace(const Token& t, char c) {
  return t.kind == kBrace && t.text.size() == 1 && t.text[0] == c;
}
// The end of the source, as both the scanner and the reader give it: any
// other one-character delimiter has a text.
inline bool is_end(const Token& t) {
  return t.kind == kDelimiter && t.value == kEndOfSource && t.text.empty();
}
// The statement keyword `code` (kKwIf ...).
inline bool is_keyword(const Token& t, uint32_t code) {
  return t.kind == kKeyword && static_cast<uint32_t>(t.value) == code;
}
// The operator `code` (OperatorCode) as the reader gives it.
inline bool is_operator(const Token& t, int code) {
  return t.kind == kOperator && t.value == code;
}
// A resolved variable: global (G) or local (A).
inline bool is_variable_token(const Token& t) {
  return t.kind == kGlobal || t.kind == kLocal;
}
// The name code of a name token.
inline uint32_t token_code(const Token& t) {
  return static_cast<uint32_t>(t.value);
}

// The token after the current one, read and put back: the position, the
// saved position and the current token are as they were.
inline Token peek_token(TokenState& st) {
  const TokenMark m = st.mark();
  next_token(st);
  Token next = std::move(st.token);
  st.restore(m);
  return next;
}

// Reads the next token and keeps it when `accept` takes it (true); otherwise
// puts everything back as it was (false).
template <typename Accept>
bool take_token_if(TokenState& st, Accept&& accept) {
  const TokenMark m = st.mark();
  next_token(st);
  if (accept(st.token)) return true;
  st.restore(m);
  return false;
}

}  // namespace qvex::interp
