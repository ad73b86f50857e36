// The shared token state: current token, token position, saved position and
// the in-comment flag, used by the scanner, the encoder and the reader; and
// the mark that a lookahead comes back to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/text_list.h"

namespace qvex::interp {

// A place in a text list: the line and a character offset into its text.
struct TokenPos {
  ListItem* item = nullptr;
  size_t offset = 0;
  bool operator==(const TokenPos&) const = default;
};

// The current token. `text` has no fixed limit: long names and strings are
// kept whole (the name table tells names apart by their whole spelling).
struct Token {
  std::string text;
  uint8_t kind = 0;     // TokenKind
  int32_t value = 0;    // operator/assignment code, name code, integer value, kEndOfSource
  double fvalue = 0.0;  // value of a floating constant read by next_token

  void clear() {
    text.clear();
    kind = 0;
    value = 0;
    fvalue = 0.0;
  }
};

// A place to come back to: the position, the saved position and the token.
struct TokenMark {
  TokenPos pos;
  TokenPos saved;
  Token token;
};

// One per interpreter. Each pipeline stage sets `pos` before it starts.
struct TokenState {
  Token token;
  TokenPos pos;    // where the next token is read
  TokenPos saved;  // where the last token read began (before its leading blanks, for the reader)
  bool in_comment = false;

  void set_position(ListItem* item, size_t offset = 0) {
    pos = {item, offset};
    saved = pos;
  }
  // Lookahead: mark, read and test, restore.
  TokenMark mark() const { return {pos, saved, token}; }
  void restore(const TokenMark& m) {
    pos = m.pos;
    saved = m.saved;
    token = m.token;
  }
};

}  // namespace qvex::interp
