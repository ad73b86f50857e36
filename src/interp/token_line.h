// Encoded token lines: their layout, the reader the run time steps with
// (next_token, unread_token, count_indirection) and a readable dump for tests.
// The encoder that writes them is token_encoder.h.
//
// Layout of an encoded line (offsets from the first byte of the line):
//
//   identifier, keyword   blanks up to offset 3 mod 4, letter, 4-byte name code
//                         (little-endian, at an offset 0 mod 4), blank
//                         letters: K keyword, T type, L built-in followed by (,
//                         F other name followed by (, V other name;
//                         the run time rewrites V to G (global) or A (local)
//   string                blanks up to offset 3 mod 4, S, ", text, ", blank
//   integer, character    I digits blank / C digits blank
//   floating              D text blank
//   operator              O code-byte blank        (codes 16..27)
//   assignment            E code-byte blank        (codes 1..10, or '=')
//   brace                 B { blank / B } blank
//   comment start / end   M 1 blank / M 0 blank
//   any other character   the character itself
//
// Code bytes are 1..27 or '=' and name codes hold no zero byte, so a line
// never holds a NUL. Name codes are read and written with memcpy, so their
// alignment is a convenience, not a requirement of this code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "interp/name_table.h"
#include "interp/token_state.h"
#include "text/text_list.h"

namespace qvex::interp {

// Reads the token at the position into st.token and returns its kind (see the
// reader table in token_codes.h). At the end of the last line: kDelimiter
// with value kEndOfSource, on every further call too. A character that is no
// token letter returns kDelimiter while st.token.kind stays kNoKind.
int next_token(TokenState& st);

// Moves back to where the last token read began, so it is read again.
void unread_token(TokenState& st);

// Reads an optional '&' (-1) and any number of '*' (+1 each) and returns the
// count; the position is left at the first token after them.
int count_indirection(TokenState& st);

// Readable text of an encoded line, tokens separated by single blanks:
// K:if T:double V:x (a name from `names`, else V#<code>) I:12 D:1.5 C:65
// S:"text" B:{ E:+= O:<= M:/* M:*/ and other characters as themselves.
// A name or string letter off its aligned offset is shown with a leading '!'.
std::string dump_token_line(std::string_view encoded,
                            std::initializer_list<std::string_view> names = {});
// The same, each name shown by its spelling in `names` (V#<code> when none).
std::string dump_token_line(std::string_view encoded, const NameTable& names);

// The name code stored after the letter at `offset` (4 bytes, little-endian).
uint32_t read_name_code(std::string_view line, size_t offset);
// Writes `code` into the 4 bytes after the letter at `offset`.
void write_name_code(std::string& line, size_t offset, uint32_t code);

}  // namespace qvex::interp
