// The token encoder: the scanner's tokens of each preprocessed line written
// as an encoded token line (the layout is drawn in token_line.h).
#include "interp/token_encoder.h"

#include "interp/errors.h"
#include "interp/keywords.h"
#include "interp/scanner.h"
#include "interp/token_codes.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

void pad_to_name_slot(std::string& out) {
  while (out.size() % 4 != 3) out.push_back(' ');
}

void put_name(std::string& out, char letter, uint32_t code) {
  pad_to_name_slot(out);
  out.push_back(letter);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((code >> (8 * i)) & 0xFF));
  out.push_back(' ');
}

// Keyword letter, or L/F/V by what follows the name: the next token is read
// and the position moved back to where it began.
char identifier_letter(TokenState& st, uint32_t code, BuiltinLookup builtins) {
  if (char k = keyword_letter(st.token.text)) return k;
  const TokenMark after = st.mark();
  const bool comment = st.in_comment;
  next_source_token(st);
  const bool call = st.token.text == "(";
  st.restore(after);
  st.in_comment = comment;
  if (!call) return kLetterUnresolved;
  return builtins != nullptr && builtins(code) ? kLetterBuiltin : kLetterFunction;
}

// Appends the encoded form of the current token; keeps `in_comment`.
void encode_token(TokenState& st, NameTable& names, std::string& out, bool& in_comment,
                  BuiltinLookup builtins) {
  const Token& tok = st.token;
  if (in_comment) {
    if (tok.kind == kCommentEnd) {
      out += "M0 ";
      in_comment = false;
    }
    return;
  }
  switch (tok.kind) {
    case kIdentifier: {
      uint32_t code = names.intern(tok.text);
      put_name(out, identifier_letter(st, code, builtins), code);
      return;
    }
    case kInteger:
      out += 'I';
      out += tok.text;
      out += ' ';
      return;
    case kFloating:
      out += 'D';
      out += tok.text;
      out += ' ';
      return;
    case kCharConstant:
      out += 'C';
      out += tok.text;
      out += ' ';
      return;
    case kTwoCharOperator:
    case kOperator:
      out += 'O';
      out += static_cast<char>(tok.value);
      out += ' ';
      return;
    case kString:
      pad_to_name_slot(out);
      out += "S\"";
      out += tok.text;
      out += "\" ";
      return;
    case kBrace:
      out += 'B';
      out += tok.text;
      out += ' ';
      return;
    case kCompoundAssign:
      out += 'E';
      out += static_cast<char>(tok.value);
      out += ' ';
      return;
    case kAssign:
      out += "E= ";
      return;
    case kCommentStart:
      out += "M1 ";
      in_comment = true;
      return;
    case kCommentEnd:
      return;  // a stray */ outside a comment writes nothing
    default:
      if (!tok.text.empty()) out += tok.text[0];
      return;
  }
}

bool is_line_comment(const Token& tok) {
  return tok.kind == kDelimiter && tok.text == "#";
}

// The "/*" on `line` that opens the comment still open at its end; `in_comment`
// is the comment state at the start of the line.
TokenPos open_comment_start(ListItem* line, bool in_comment) {
  TokenState scan;
  scan.set_position(line);
  scan.in_comment = in_comment;
  TokenPos start{line, 0};
  for (;;) {
    const bool inside = scan.in_comment;
    next_source_token(scan);
    if (is_end(scan.token) || scan.saved.item != line) break;
    if (scan.token.kind == kCommentStart && !inside) start = scan.saved;
  }
  return start;
}

}  // namespace

bool encode_line(TokenState& st, NameTable& names, std::string& out, bool in_comment,
                 BuiltinLookup builtins, ListItem** line) {
  out.clear();
  st.in_comment = in_comment;
  next_source_token(st);
  // A '#' that starts a line is a comment to its end: the scanner shows it
  // once (for the preprocessor's directives) and skips the line on the next call.
  while (is_line_comment(st.token)) next_source_token(st);
  ListItem* current = st.saved.item;
  if (line != nullptr) *line = is_end(st.token) ? nullptr : current;
  while (!is_end(st.token) && st.saved.item == current) {
    encode_token(st, names, out, in_comment, builtins);
    st.in_comment = in_comment;
    next_source_token(st);
  }
  st.pos = st.saved;  // the first token of the next line is read again
  st.in_comment = in_comment;
  return in_comment;
}

TextList build_token_list(TokenState& st, NameTable& names, ListItem* preprocessed,
                          BuiltinLookup builtins) {
  TextList list;
  ListItem* cursor = nullptr;
  st.set_position(preprocessed);
  st.in_comment = false;
  bool in_comment = false;
  std::string out;
  bool first = true;
  TokenPos comment_line;  // the line on which the comment open at its end began
  bool comment_line_state = false;
  do {
    ListItem* line = nullptr;
    const bool was_in_comment = in_comment;
    in_comment = encode_line(st, names, out, in_comment, builtins, &line);
    if (in_comment && !was_in_comment && line != nullptr) {
      comment_line = {line, 0};
      comment_line_state = was_in_comment;
    }
    if (line == nullptr && !first) break;
    Status status = list.add_item(cursor, out, true);
    if (!status.ok()) raise_error(ErrorCode::kOutOfMemory);
    ListItem* source = line != nullptr ? line : preprocessed;
    cursor->number = source != nullptr ? source->number : 0;
    cursor->mark = source != nullptr ? source->mark : 0;
    first = false;
  } while (!is_end(st.token));
  if (in_comment) {
    if (comment_line.item != nullptr)
      st.set_position(comment_line.item,
                      open_comment_start(comment_line.item, comment_line_state).offset);
    raise_error(ErrorCode::kUnterminatedComment);
  }
  return list;
}

}  // namespace qvex::interp
