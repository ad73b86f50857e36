// The token encoder: a preprocessed source turned into the token list, one
// encoded token line (layout in token_line.h) per source line with tokens.
#pragma once

#include <cstdint>
#include <string>

#include "interp/name_table.h"
#include "interp/token_line.h"
#include "interp/token_state.h"
#include "text/text_list.h"

namespace qvex::interp {

// Tells the encoder whether a name followed by '(' is a built-in function
// (true: letter L, false: F). May be null: no built-ins.
using BuiltinLookup = bool (*)(uint32_t name_code);

// Encodes the tokens of the line on which the next token lies into `out`
// (replacing its contents) and leaves the position at the first token of the
// next line. Every name gets its code from `names` (interned there); a
// keyword is known by its spelling. `in_comment` is the comment state at the start of the line; the
// result is the state at its end. `line` (when given) receives the item whose
// tokens were encoded (null at the end of the source).
bool encode_line(TokenState& st, NameTable& names, std::string& out, bool in_comment,
                 BuiltinLookup builtins, ListItem** line = nullptr);

// Encodes a whole preprocessed list, one item per line that holds tokens, each
// with the number and mark of its source line; a source without tokens gives
// one empty item. A failed append raises "out of memory"; a comment still
// open at the end raises "unterminated comment" with the position at its "/*".
TextList build_token_list(TokenState& st, NameTable& names, ListItem* preprocessed,
                          BuiltinLookup builtins);

}  // namespace qvex::interp
