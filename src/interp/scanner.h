// The character scanner over source or preprocessed text lines.
#pragma once

#include "interp/token_state.h"

namespace qvex::interp {

// Reads the token at the position of `st` into st.token and advances over it;
// returns its kind (TokenKind). Blanks are skipped; a '#' at a token position
// and a "//" end the line; at the end of a line scanning goes on with the next
// one. At the end of the last line the result is kDelimiter with value
// kEndOfSource and an empty text, and the position stays there. Afterwards
// st.saved is the start of the token read. Reports no errors: an unterminated
// string or character constant ends with its line; any other character is a
// one-character delimiter. A '#' met first on a new line is returned as the
// delimiter "#" without moving, so line-oriented callers can see directives.
int next_source_token(TokenState& st);

// Character classes of the language (ASCII only; bytes above 127 have no class).
constexpr bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ident_start(char c) {
  return is_letter(c) || c == '_' || c == '$';
}
constexpr bool is_ident_char(char c) {
  return is_ident_start(c) || is_digit(c);
}

}  // namespace qvex::interp
