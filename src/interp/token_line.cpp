/*
 * Reads, patches and prints encoded token lines. A shared TokenState carries the position through
 * the lines: next_token dispatches on the letter at that position, fills st.token and leaves the
 * position just past the token. Before it skips anything it records where it began, and
 * unread_token depends on that record, so only the latest read can be undone. The dump walks a
 * line by its own index without touching any state, and shows malformed input instead of raising
 * an error.
 */
#include "interp/token_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp/errors.h"
#include "interp/name_code.h"
#include "interp/token_codes.h"
#include "interp/tokens.h"

namespace qvex::interp {

// `offset` is that of the letter, so five bytes must remain. Bytes go through unsigned char so
// that values above 127 are not sign-extended into the higher bits: 01 02 00 00 gives 1 + 2 * 256
// = 513.
uint32_t read_name_code(std::string_view line, size_t offset) {
  if (offset + 5 > line.size()) raise_error(ErrorCode::kSyntaxError);
  unsigned char b[4];
  std::memcpy(b, line.data() + offset + 1, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Overwrites in place and never changes the length of the line, so offsets held elsewhere into it
// stay valid.
void write_name_code(std::string& line, size_t offset, uint32_t code) {
  if (offset + 5 > line.size()) raise_error(ErrorCode::kSyntaxError);
  for (int i = 0; i < 4; ++i) line[offset + 1 + i] = static_cast<char>((code >> (8 * i)) & 0xFF);
}

namespace {

// ---- reader ----

void skip_blanks(TokenState& st) {
  // Needs a non-null item; callers test that first.
  const std::string& t = st.pos.item->text;
  while (st.pos.offset < t.size() && t[st.pos.offset] == ' ') ++st.pos.offset;
}

// Text of an I, C or D token: up to the next blank or the end of the line.
std::string_view number_text(TokenState& st) {
  const std::string& t = st.pos.item->text;
  size_t start = st.pos.offset;
  size_t end = start;
  while (end < t.size() && t[end] != ' ') ++end;
  st.pos.offset = end;
  // The view points into the item's text; next_token copies it into the token before it converts
  // the digits.
  return std::string_view(t).substr(start, end - start);
}

// Integers wrap to 32 bits like the program's int arithmetic; never overflow here.
int32_t integer_value(std::string_view digits) {
  // strtoull needs a terminated string, which a view does not promise. Keeping the low 32 bits
  // does the wrapping: 4294967295 becomes -1, and no digits at all give 0.
  std::string s(digits);
  unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  if (!s.empty() && s[0] == '-')
    v = static_cast<unsigned long long>(std::strtoll(s.c_str(), nullptr, 10));
  return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFull));
}

int finish(Token& tok, uint8_t kind, int32_t value) {
  tok.kind = kind;
  tok.value = value;
  return kind;
}

// Steps over a fixed five bytes instead of searching for a blank, so a code byte equal to ' '
// cannot end the token early. The code is kept as a signed value; token_code casts it back.
int read_name_token(TokenState& st, char letter, uint8_t kind) {
  const std::string& t = st.pos.item->text;
  uint32_t code = read_name_code(t, st.pos.offset);
  st.pos.offset += 5;
  st.token.text.assign(1, letter);
  return finish(st.token, kind, static_cast<int32_t>(code));
}

// Escapes are kept, not decoded: a backslash is copied together with the character after it, so \"
// does not end the string. The encoded text a\"b yields those four characters. Without a closing
// quote the string runs to the end of the line. Appending relies on next_token having cleared the
// text.
int read_string_token(TokenState& st) {
  const std::string& t = st.pos.item->text;
  size_t i = st.pos.offset + 1;          // past S
  if (i < t.size() && t[i] == '"') ++i;  // opening quote
  while (i < t.size() && t[i] != '"') {
    if (t[i] == '\\' && i + 1 < t.size()) st.token.text.push_back(t[i++]);
    st.token.text.push_back(t[i++]);
  }
  if (i < t.size()) ++i;  // closing quote
  st.pos.offset = i;
  return finish(st.token, kString, 0);
}

// E, O, B and M carry one byte after the letter.
char code_byte(TokenState& st) {
  const std::string& t = st.pos.item->text;
  size_t i = st.pos.offset + 1;
  char b = i < t.size() ? t[i] : '\0';
  // Clamped, so a line cut off after its letter yields a zero byte and the offset never passes the
  // end.
  st.pos.offset = i < t.size() ? i + 1 : t.size();
  return b;
}

}  // namespace

int next_token(TokenState& st) {
  Token& tok = st.token;
  tok.clear();
  // Saved before blanks are skipped and before moving to a following item, so unreading can also
  // go back across a line boundary.
  st.saved = st.pos;
  if (st.pos.item == nullptr) return finish(tok, kDelimiter, kEndOfSource);
  for (;;) {
    skip_blanks(st);
    if (st.pos.offset < st.pos.item->text.size()) break;
    // The position stays on the last item, which is why further calls end here again. The text is
    // left empty, as is_end requires.
    if (st.pos.item->next == nullptr) return finish(tok, kDelimiter, kEndOfSource);
    st.pos = {st.pos.item->next, 0};
  }
  const std::string& t = st.pos.item->text;
  char ch = t[st.pos.offset];
  switch (ch) {
    case kLetterKeyword:
      return read_name_token(st, ch, kKeyword);
    case kLetterType:
      return read_name_token(st, ch, kType);
    case kLetterUnresolved:
      return read_name_token(st, ch, kUnresolved);
    case kLetterGlobal:
      return read_name_token(st, ch, kGlobal);
    case kLetterLocal:
      return read_name_token(st, ch, kLocal);
    case kLetterFunction:
      return read_name_token(st, ch, kUserFunction);
    case kLetterBuiltin:
      return read_name_token(st, ch, kBuiltinFunction);
    case kLetterInteger:
    case kLetterChar: {
      ++st.pos.offset;
      tok.text = number_text(st);
      return finish(tok, ch == kLetterInteger ? kInteger : kCharConstant, integer_value(tok.text));
    }
    case kLetterFloating: {
      ++st.pos.offset;
      tok.text = number_text(st);
      tok.fvalue = std::strtod(tok.text.c_str(), nullptr);
      return finish(tok, kFloating, 0);
    }
    case kLetterString:
      return read_string_token(st);
    case kLetterBrace: {
      char b = code_byte(st);
      tok.text.assign(1, b);
      return finish(tok, kBrace, 0);
    }
    case kLetterAssign: {
      char b = code_byte(st);
      tok.text.assign(1, b);
      return finish(tok, kCompoundAssign, static_cast<unsigned char>(b));
    }
    case kLetterOperator: {
      char b = code_byte(st);
      tok.text.assign(1, b);
      return finish(tok, kOperator, static_cast<unsigned char>(b));
    }
    case kLetterComment: {
      char b = code_byte(st);
      if (b == '1') {
        tok.text = "/*";
        return finish(tok, kCommentStart, 0);
      }
      if (b == '0') {
        tok.text = "*/";
        return finish(tok, kCommentEnd, 0);
      }
      // Any other byte after M is reported like a plain character, with the kind left at kNoKind.
      tok.text = "M";
      finish(tok, kNoKind, 0);
      return kDelimiter;
    }
    default:
      ++st.pos.offset;
      tok.text.assign(1, ch);
      finish(tok, kNoKind, 0);
      return kDelimiter;
  }
}

// Leaves st.token as it was; only the position goes back. If the token came from a later item, the
// position rests at the end of the earlier item's text.
void unread_token(TokenState& st) {
  st.pos = st.saved;
  if (st.pos.item != nullptr) skip_blanks(st);
}

// Accepts at most one '&', and only in front: &**x gives -1 + 2 = 1, **x gives 2. Testing the kind
// as well keeps a string literal "*" from counting. The loop has to read one token too many, so
// that one is put back, though st.token still holds it.
int count_indirection(TokenState& st) {
  int count = 0;
  next_token(st);
  if (st.token.kind == kNoKind && st.token.text == "&") {
    count = -1;
    next_token(st);
  }
  while (st.token.kind == kNoKind && st.token.text == "*") {
    ++count;
    next_token(st);
  }
  unread_token(st);
  return count;
}

namespace {

// The spelling of a name code in a dump: a keyword's word, else what `lookup`
// finds (empty: none), else #<code>.
template <typename Lookup>
std::string name_display(uint32_t code, const Lookup& lookup) {
  for (const auto& k : kKeywords)
    if (k.code == code) return k.word;
  std::string found = lookup(code);
  if (!found.empty()) return found;
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%u", code);
  return buf;
}

// Assignment codes start at 1 and operator codes at kOpLess, hence the two different index shifts.
// '=' is its own code and is tested before the table. An unknown code prints as ? and its number.
std::string code_spelling(char letter, unsigned char code) {
  if (letter == kLetterAssign) {
    if (code == '=') return "=";
    if (code >= 1 && code <= kAssignSpellings.size()) return kAssignSpellings[code - 1];
  } else if (code >= kOpLess && code <= kOpShiftRight) {
    return kOperatorSpellings[code - kOpLess];
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "?%u", code);
  return buf;
}

template <typename Lookup>
std::string dump_with(std::string_view encoded, const Lookup& names) {
  std::string out;
  size_t i = 0;
  auto emit = [&](const std::string& piece) {
    if (!out.empty()) out += ' ';
    out += piece;
  };
  auto until_blank = [&](size_t from) {
    size_t end = from;
    while (end < encoded.size() && encoded[end] != ' ') ++end;
    return end;
  };
  while (i < encoded.size()) {
    char ch = encoded[i];
    // Name codes are meant to start at a multiple of 4, so the letter belongs at offset 3, 7, 11
    // and so on; a letter at offset 4 gets the '!'.
    std::string mark = (i % 4 == 3) ? "" : "!";
    switch (ch) {
      case ' ':
        ++i;
        break;
      case 'K':
      case 'T':
      case 'V':
      case 'G':
      case 'A':
      case 'F':
      case 'L': {
        // Checked here because read_name_code would raise an error, while a dump should still show
        // what came before.
        if (i + 5 > encoded.size()) {
          emit("!truncated");
          i = encoded.size();
          break;
        }
        emit(mark + ch + ":" + name_display(read_name_code(encoded, i), names));
        i += 5;
        break;
      }
      case 'I':
      case 'C':
      case 'D': {
        size_t end = until_blank(i + 1);
        emit(std::string(1, ch) + ":" + std::string(encoded.substr(i + 1, end - i - 1)));
        i = end;
        break;
      }
      case 'S': {
        size_t j = i + 1;
        if (j < encoded.size() && encoded[j] == '"') ++j;
        size_t start = j;
        while (j < encoded.size() && encoded[j] != '"') j += (encoded[j] == '\\') ? 2 : 1;
        // A backslash as the last byte makes the scan step two and overshoot by one.
        if (j > encoded.size()) j = encoded.size();
        emit(mark + "S:\"" + std::string(encoded.substr(start, j - start)) + "\"");
        i = j < encoded.size() ? j + 1 : j;
        break;
      }
      case 'B':
      case 'E':
      case 'O':
      case 'M': {
        unsigned char b = i + 1 < encoded.size() ? static_cast<unsigned char>(encoded[i + 1]) : 0;
        if (ch == 'B')
          emit(std::string("B:") + static_cast<char>(b));
        else if (ch == 'M')
          emit(b == '1' ? "M:/*" : b == '0' ? "M:*/" : "M:?");
        else
          emit(std::string(1, ch) + ":" + code_spelling(ch, b));
        i += 2;
        break;
      }
      default:
        emit(std::string(1, ch));
        ++i;
        break;
    }
  }
  return out;
}

}  // namespace

// Hashes each given name in turn and takes the first whose code matches.
std::string dump_token_line(std::string_view encoded,
                            std::initializer_list<std::string_view> names) {
  return dump_with(encoded, [&](uint32_t code) {
    for (std::string_view n : names)
      if (name_code(n) == code) return std::string(n);
    return std::string();
  });
}

std::string dump_token_line(std::string_view encoded, const NameTable& names) {
  return dump_with(encoded, [&](uint32_t code) {
    const std::string* spelling = names.spelling(code);
    return spelling != nullptr ? *spelling : std::string();
  });
}

}  // namespace qvex::interp
