// Arbitrary source text through the preprocessor, the encoder and the reader:
// every stage ends (with a result or an interpreter error) and, under the
// sanitizers, stays inside its storage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/preprocessor.h"
#include "interp/token_codes.h"
#include "interp/token_encoder.h"
#include "interp/token_line.h"

namespace qvex::interp {
namespace {

// Random lines pass through the preprocessor, the token encoder and the reader in that order, each
// stage consuming the list the one before it produced. An InterpError is an accepted end for a
// round; an endless token stream is not. One Preprocessor and one error list serve all rounds,
// while sources, names and tokens are new each time. This predicate stands in for the builtin
// lookup and accepts a fixed third of the codes.
bool some_builtins(uint32_t code) {
  return code % 3 == 0;
}

std::string random_line(std::mt19937& rng) {
  // Unclosed quotes, comments and directives are wanted here, as are the bytes 0x80 and 0xff,
  // which are negative where char is signed.
  static const std::vector<std::string> pieces = {
      "#define ", "#if ", "#else", "#endif", "#elif ", "#include ", "#undef ",
      "#ifdef ",  "F(",   ")",     "(",      ",",      "\"",        "'",
      "\\",       "/*",   "*/",    "//",     "#",      "x",         "F",
      "N",        "0x",   "1.5e",  "2",      "+",      "-",         "*",
      "/",        "%",    "<<=",   ">>",     "==",     "{",         "}",
      ";",        " ",    "  ",    "@",      "\x80",   "\xff",      "abcdefghijklmnopqrstuvwxyz",
      "$",        "_",    "<",     ">",      "=",      "!",         "&&",
      "|"};
  std::uniform_int_distribution<size_t> count(0, 14);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string line;
  for (size_t n = count(rng); n > 0; --n) line += pieces[pick(rng)];
  return line;
}

TEST(FrontEndRobustness, RandomSourcesNeverEscapeTheirStorage) {
  // The constant seed makes a failing round repeatable.
  std::mt19937 rng(12345);
  Preprocessor pp;
  TextList error_lines;
  ListItem* c = nullptr;
  error_lines.add_item(c, "", false);
  error_lines.add_item(c, "", false);
  int32_t count = 1;
  for (int round = 0; round < 3000; ++round) {
    TextList src;
    ListItem* cursor = nullptr;
    src.add_item(cursor, " ", true);
    int lines = static_cast<int>(rng() % 8);
    for (int i = 0; i < lines; ++i) src.add_item(cursor, random_line(rng), true);
    src.add_item(cursor, " ", true);
    MessageList errors;
    errors.attach(error_lines, &count);
    TokenState st;
    TextList out;
    std::string message;
    try {
      pp.preprocess(st, src.head(), out, errors, message);
      if (out.empty()) continue;
      NameTable names;
      TextList tokens = build_token_list(st, names, out.head(), some_builtins);
      TokenState reader;
      reader.set_position(tokens.head());
      // The end test comes before the assertion, so a list passes only if its end marker is met
      // within 99999 further reads.
      for (int guard = 0; guard < 100000; ++guard) {
        next_token(reader);
        if (reader.token.kind == kDelimiter && reader.token.value == kEndOfSource) break;
        ASSERT_LT(guard, 99999) << "the reader does not reach the end";
      }
      // rewriting letters as the prescan does keeps lines readable
      for (ListItem* t = tokens.head(); t; t = t->next)
        for (char& ch : t->text)
          if (ch == 'V') ch = 'G';
      // The first walk left the reader at the end, so it goes back to the head for the altered
      // text.
      reader.set_position(tokens.head());
      for (int guard = 0; guard < 100000; ++guard) {
        try {
          next_token(reader);
        } catch (const InterpError&) {
          break;  // a rewritten byte inside a name code can end a line early
        }
        if (reader.token.kind == kDelimiter && reader.token.value == kEndOfSource) break;
      }
    } catch (const InterpError& e) {
      // Even a rejected source must name a real error code.
      EXPECT_NE(e.code, ErrorCode::kNone);
    }
  }
}

}  // namespace
}  // namespace qvex::interp
