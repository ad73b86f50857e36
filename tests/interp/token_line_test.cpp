/*
 * Checks the encoded form of a program from both ends: source text turned into token lines, and
 * token lines read back one token at a time. The encoder tests compare exact bytes or a readable
 * dump, while the reader tests use encoder output as well as lines spelled by hand, including
 * broken ones. A TokenState carries the reading position and the last token read; it is set on the
 * head of a list before the first read, and tests that encode and then read use a separate state
 * for each. The last tests drive next_source_token over source text that has not been encoded.
 */
#include "interp/token_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/name_code.h"
#include "interp/scanner.h"
#include "interp/token_codes.h"
#include "interp/token_encoder.h"

namespace qvex::interp {
namespace {

TextList make_list(const std::vector<std::string>& lines) {
  TextList list;
  for (const auto& l : lines) list.append(l);
  return list;
}

// Decides between the letters L and F for a name before an opening parenthesis: "sqrt(x)" is
// encoded with L, "myfn(x)" with F. A name without a parenthesis, such as a plain "myfn", becomes
// V.
bool test_builtins(uint32_t code) {
  return code == name_code("sqrt") || code == name_code("exp");
}

// The list has to stay alive during the call, since the state is positioned on its head item
// rather than on a copy of the text.
std::string encode_one(const std::string& line) {
  TextList list = make_list({line});
  TokenState st;
  st.set_position(list.head());
  std::string out;
  NameTable names;
  encode_line(st, names, out, false, test_builtins);
  return out;
}

// Gives one string per item, empty ones included, so a test sees how the items are divided as well
// as the tokens in them. The names are needed to spell out the variable and function codes.
std::vector<std::string> dump_list(const TextList& list,
                                   std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  for (ListItem* i = list.head(); i != nullptr; i = i->next)
    out.push_back(dump_token_line(i->text, names));
  return out;
}

// Lays the 32-bit code out with its low byte first. The code of "if" is 16868564, or 0x010164D4,
// and gives the bytes D4 64 01 01.
std::string code_bytes(std::string_view name) {
  uint32_t c = name_code(name);
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
  return s;
}

TEST(EncodeLine, CompoundAssignmentHasTheExactBytes) {
  // Three spaces put the letter V at offset 3, so that the four code bytes start at offset 4, a
  // multiple of four.
  std::string expected = "   V" + code_bytes("x") + " E\x01 I1 ;";
  EXPECT_EQ(encode_one("x+=1;"), expected);
}

TEST(EncodeLine, KeywordAndOperatorHaveTheExactBytes) {
  // The operator byte sits at offset 18. One blank would separate it from the next token, and
  // three more push V to offset 23, so that its code starts at 24.
  std::string expected =
      "   K" + code_bytes("if") + " ( V" + code_bytes("a") + " O\x11    V" + code_bytes("b") + " )";
  EXPECT_EQ(encode_one("if(a<=b)"), expected);
  // The offset passed is that of the letter K; the code is taken from the four bytes behind it.
  EXPECT_EQ(read_name_code(expected, 3), 16868564u);
}

struct DumpCase {
  const char* source;
  const char* dump;
};

TEST(EncodeLine, TokensOfOneLine) {
  // Some rows fix behaviour that differs from C. Just the lower-case prefix 0x starts a
  // hexadecimal number, so "0XFF" splits into 0 and the name XFF. A comment leaves its two marks
  // and loses its content, and a closing mark without an opening one vanishes. Character constants
  // are stored as decimal numbers, 'A' as 65.
  const DumpCase cases[] = {
      {"x+=1;", "V:x E:+= I:1 ;"},
      {"if(a<=b)", "K:if ( V:a O:<= V:b )"},
      {"a >>= 2", "V:a E:>>= I:2"},
      {"a <<= 2", "V:a E:<<= I:2"},
      {"a-=1;a*=2;a/=3;a%=4", "V:a E:-= I:1 ; V:a E:*= I:2 ; V:a E:/= I:3 ; V:a E:%= I:4"},
      {"a&=1;a|=2;a^=3", "V:a E:&= I:1 ; V:a E:|= I:2 ; V:a E:^= I:3"},
      {"a<b>c", "V:a O:< V:b O:> V:c"},
      {"a>=b==c!=d", "V:a O:>= V:b O:== V:c O:!= V:d"},
      {"a&&b||!c", "V:a O:&& V:b O:|| ! V:c"},
      {"i++;j--", "V:i O:++ ; V:j O:--"},
      {"y<<2>>1", "V:y O:<< I:2 O:>> I:1"},
      {"a&b|c^d%e", "V:a & V:b | V:c ^ V:d % V:e"},
      {"x = 0x1F;", "V:x E:= I:31 ;"},
      {"0xff 0XFF", "I:255 I:0 V:XFF"},
      {"1.5e-3 .5 2. 3E4", "D:1.5e-3 D:.5 D:2. D:3E4"},
      {"12abc", "I:12 V:abc"},
      {"1else", "I:1 K:else"},
      {"c = '\\0';", "V:c E:= C:0 ;"},
      {"c = '\\7';", "V:c E:= C:7 ;"},
      {"c = 'A';", "V:c E:= C:65 ;"},
      {"c = '\\\\';", "V:c E:= C:92 ;"},
      {"c = '\\'';", "V:c E:= C:39 ;"},
      {"x = 1; // note", "V:x E:= I:1 ;"},
      {"x = 1; # note", "V:x E:= I:1 ;"},
      {"/* a */ b", "M:/* M:*/ V:b"},
      {"/* it's \"odd */ b", "M:/* M:*/ V:b"},
      {"a */ b", "V:a V:b"},
      {"sqrt(x)", "L:sqrt ( V:x )"},
      {"sqrt (x)", "L:sqrt ( V:x )"},
      {"myfn(x)", "F:myfn ( V:x )"},
      {"myfn", "V:myfn"},
      {"myfn /* ( */ (", "V:myfn M:/* M:*/ ("},
      {"double *p; char c; int i; float f;",
       "T:double * V:p ; T:char V:c ; T:int V:i ; T:float V:f ;"},
      {"while do for return break continue switch case default else",
       "K:while K:do K:for K:return K:break K:continue K:switch K:case K:default K:else"},
      {"s = \"a\\\"b(\";", "V:s E:= S:\"a\\\"b(\" ;"},
      {"s = \"open", "V:s E:= S:\"open\""},
      {"{ x; }", "B:{ V:x ; B:}"},
      {"a[i][j] = b ? c : d, e.f", "V:a [ V:i ] [ V:j ] E:= V:b ? V:c : V:d , V:e . V:f"},
      {"_x $y z_9", "V:_x V:$y V:z_9"},
      {"a \x80 b", "V:a \x80 V:b"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string encoded = encode_one(c.source);
    // Each name used in the sources above has to be in this list to appear in the dump by its
    // spelling; keywords and type names are spelled without it.
    EXPECT_EQ(dump_token_line(encoded, {"x", "a", "b", "c", "d", "e", "f", "i", "j", "y", "p", "s",
                                        "abc", "myfn", "sqrt", "XFF", "_x", "$y", "z_9"}),
              c.dump);
    // No byte of a line may be zero, and that includes the four bytes of a name code.
    EXPECT_EQ(encoded.find('\0'), std::string::npos);
  }
}

TEST(EncodeLine, NamesAndStringsSitAtAlignedOffsets) {
  std::string encoded = encode_one("ab=\"q\";c=d+\"long text\"+e(f);");
  // The four code bytes may happen to equal one of the letters looked for, so they are jumped
  // over. A string is skipped up to its first blank, and the scan then goes on inside "long text";
  // the test text must therefore hold no capital V, F or S after a blank. Keywords and built-ins
  // are absent too, because their code bytes would not be skipped.
  for (size_t i = 0; i < encoded.size(); ++i) {
    char ch = encoded[i];
    if (ch == 'V' || ch == 'F' || ch == 'S') {
      EXPECT_EQ(i % 4, 3u) << "letter " << ch << " at " << i;
      if (ch != 'S')
        i += 4;
      else
        while (i + 1 < encoded.size() && encoded[i + 1] != ' ') ++i;
    }
  }
  EXPECT_EQ(dump_token_line(encoded).find('!'), std::string::npos);
}

TEST(EncodeLine, LongTokensAndLinesAreKeptWhole) {
  std::string name(300, 'n');
  std::string text(2000, 't');
  std::string line;
  // Two hundred short assignments come before the long name and the 2000-character string, so both
  // the line and single tokens in it are large. Just the long name is given to the dump, as the
  // search looks at that last assignment alone.
  for (int i = 0; i < 200; ++i) line += "v" + std::to_string(i) + "=" + std::to_string(i) + ";";
  line += name + "=\"" + text + "\";";
  std::string encoded = encode_one(line);
  EXPECT_GT(encoded.size(), 2256u);
  std::string dump = dump_token_line(encoded, {std::string_view(name)});
  EXPECT_NE(dump.find("V:" + name + " E:= S:\"" + text + "\" ;"), std::string::npos);
}

TEST(TokenList, OneItemPerLineWithItsNumberAndMark) {
  // The second line is empty and disappears together with its number 20 and mark 2. The fifth line
  // lies inside a comment and also yields no tokens, yet it keeps an empty item with number 50, so
  // the comment still covers its source lines.
  TextList pre = make_list({"int a;", "", "a = 1;  // set", "/* one", "two 'x", "three */ b;"});
  int n = 1;
  for (ListItem* i = pre.head(); i; i = i->next) {
    // Reads n before the next statement increments it, which pairs number 10 with mark 1, 20 with
    // 2 and so on.
    i->number = static_cast<uint32_t>(10 * n);
    i->mark = static_cast<uint8_t>(n++);
  }
  TokenState st;
  NameTable names;
  TextList tokens = build_token_list(st, names, pre.head(), test_builtins);
  EXPECT_EQ(dump_list(tokens, {"a", "b"}),
            (std::vector<std::string>{"T:int V:a ;", "V:a E:= I:1 ;", "M:/*", "", "M:*/ V:b ;"}));
  std::vector<uint32_t> numbers;
  std::vector<int> marks;
  for (ListItem* i = tokens.head(); i; i = i->next) {
    numbers.push_back(i->number);
    marks.push_back(i->mark);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{10, 30, 40, 50, 60}));
  EXPECT_EQ(marks, (std::vector<int>{1, 3, 4, 5, 6}));
}

TEST(TokenList, LeadingEmptyLineDoesNotLendItsNumber) {
  // The single item must carry the number of the line its tokens came from, 5, not that of the
  // empty line where the encoder started.
  TextList pre = make_list({"", "x;"});
  pre.head()->number = 4;
  pre.head()->next->number = 5;
  TokenState st;
  NameTable names;
  TextList tokens = build_token_list(st, names, pre.head(), nullptr);
  ASSERT_EQ(tokens.count(), 1);
  EXPECT_EQ(tokens.head()->number, 5u);
}

TEST(TokenList, SourceWithoutTokensGivesOneEmptyItem) {
  // Even a program of blank and comment lines gives a list with a head, so its first item can be
  // read without a null check.
  TextList pre = make_list({"", "   // nothing", "#"});
  TokenState st;
  NameTable names;
  TextList tokens = build_token_list(st, names, pre.head(), nullptr);
  ASSERT_EQ(tokens.count(), 1);
  EXPECT_EQ(tokens.head()->text, "");
}

TEST(TokenList, IndentedHashLinesAreComments) {
  // The hash need not stand in the first column: white space before it still makes the whole line
  // a comment that leaves no item.
  TextList pre = make_list({"a;", "   # note", "  #x y", "b;"});
  TokenState st;
  NameTable names;
  TextList tokens = build_token_list(st, names, pre.head(), nullptr);
  EXPECT_EQ(dump_list(tokens, {"a", "b"}), (std::vector<std::string>{"V:a ;", "V:b ;"}));
}

// ---- reader ----

struct ReadToken {
  // What next_token returned, kept apart from the kind it left in the state so that the two can be
  // checked against each other. The fields are copies because the next read overwrites the state's
  // token.
  int result;
  int kind;
  int32_t value;
  std::string text;
};

// Stops after storing the end-of-source token. All three conditions are needed, since ordinary
// delimiters such as ";" share its kind. The guard bounds the loop at 1000 reads should the end
// not be reached.
std::vector<ReadToken> read_all(TextList& tokens) {
  TokenState st;
  st.set_position(tokens.head());
  std::vector<ReadToken> out;
  for (int guard = 0; guard < 1000; ++guard) {
    int r = next_token(st);
    out.push_back({r, st.token.kind, st.token.value, st.token.text});
    if (r == kDelimiter && st.token.value == kEndOfSource && st.token.text.empty()) break;
  }
  return out;
}

TEST(NextToken, ReadsEveryTokenKind) {
  TextList pre = make_list(
      {"if (x <= 2) y += 1.5; else z = 'A';", "s = \"a\\\"b\"; { sqrt(q); f(); }  /* c */"});
  TokenState enc;
  NameTable names;
  TextList tokens = build_token_list(enc, names, pre.head(), test_builtins);
  // the prescan rewrites V to G or A; the reader takes those too
  tokens.head()->text[tokens.head()->text.find('V')] = 'G';
  std::vector<ReadToken> got = read_all(tokens);
  const int32_t x = static_cast<int32_t>(name_code("x"));
  // For names the text is just the letter and the identity lies in value. The first V was changed
  // to G, so x reads as kind 12, while y, z, s and q remain kind 11. A plain assignment has the
  // character '=' as its value, whereas compound ones have codes of their own. The floating
  // constant keeps its spelling in text and 0 in value.
  std::vector<ReadToken> expected = {
      {5, 5, static_cast<int32_t>(kKwIf), "K"},
      {1, 0, 0, "("},
      {12, 12, x, "G"},
      {19, 19, kOpLessEqual, "\x11"},
      {3, 3, 2, "2"},
      {1, 0, 0, ")"},
      {11, 11, static_cast<int32_t>(name_code("y")), "V"},
      {17, 17, kAsgAdd, "\x01"},
      {4, 4, 0, "1.5"},
      {1, 0, 0, ";"},
      {5, 5, static_cast<int32_t>(kKwElse), "K"},
      {11, 11, static_cast<int32_t>(name_code("z")), "V"},
      {17, 17, '=', "="},
      {14, 14, 65, "65"},
      {1, 0, 0, ";"},
      {11, 11, static_cast<int32_t>(name_code("s")), "V"},
      {17, 17, '=', "="},
      {8, 8, 0, "a\\\"b"},
      {1, 0, 0, ";"},
      {9, 9, 0, "{"},
      {16, 16, static_cast<int32_t>(name_code("sqrt")), "L"},
      {1, 0, 0, "("},
      {11, 11, static_cast<int32_t>(name_code("q")), "V"},
      {1, 0, 0, ")"},
      {1, 0, 0, ";"},
      {15, 15, static_cast<int32_t>(name_code("f")), "F"},
      {1, 0, 0, "("},
      {1, 0, 0, ")"},
      {1, 0, 0, ";"},
      {9, 9, 0, "}"},
      {20, 20, 0, "/*"},
      {21, 21, 0, "*/"},
      {1, 1, kEndOfSource, ""},
  };
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].result, expected[i].result);
    EXPECT_EQ(got[i].kind, expected[i].kind);
    EXPECT_EQ(got[i].value, expected[i].value);
    EXPECT_EQ(got[i].text, expected[i].text);
  }
}

TEST(NextToken, FloatingValueAndLocalLetter) {
  // Spelled by hand because the encoder tests show no letter A and no negative integer. In the
  // second line, three spaces bring A to offset 3, as the alignment of name codes requires.
  TextList tokens = make_list({"D2.5e1 ", "   A" + code_bytes("k") + " I-7 I4294967295 "});
  TokenState st;
  st.set_position(tokens.head());
  EXPECT_EQ(next_token(st), kFloating);
  EXPECT_DOUBLE_EQ(st.token.fvalue, 25.0);
  EXPECT_EQ(next_token(st), kLocal);
  EXPECT_EQ(st.token.value, static_cast<int32_t>(name_code("k")));
  EXPECT_EQ(next_token(st), kInteger);
  EXPECT_EQ(st.token.value, -7);
  EXPECT_EQ(next_token(st), kInteger);
  EXPECT_EQ(st.token.value, -1);  // wraps like a 32-bit int
}

TEST(NextToken, EndOfSourceRepeats) {
  TextList tokens = make_list({"I1 ", ""});
  TokenState st;
  st.set_position(tokens.head());
  EXPECT_EQ(next_token(st), kInteger);
  // Reading at the end does not move on or fail, so a caller that looks one token too far gets the
  // same answer again. The empty last line adds no token before it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(next_token(st), kDelimiter);
    EXPECT_EQ(st.token.kind, kDelimiter);
    EXPECT_EQ(st.token.value, kEndOfSource);
    EXPECT_EQ(st.token.text, "");
  }
}

TEST(NextToken, TruncatedNameTokenIsASyntaxErrorNotAnOverread) {
  // Two of the four code bytes are present. The reader has to notice this from the length of the
  // line and raise an error rather than take the bytes beyond it.
  TextList tokens = make_list({"   V\x01\x02"});
  TokenState st;
  st.set_position(tokens.head());
  try {
    next_token(st);
    FAIL() << "no error raised";
  } catch (const InterpError& e) {
    EXPECT_EQ(e.code, ErrorCode::kSyntaxError);
  }
}

TEST(NextToken, MalformedLinesStayInsideTheirText) {
  // None of these letters is followed by a four-byte name code, so a missing rest is tolerated
  // without an error. Five reads must be enough to use up each line and arrive at the end of
  // source.
  const char* lines[] = {"S\"unterminated", "S", "E", "O", "B", "M", "M7", "I", "D", "C12"};
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    TextList tokens = make_list({l});
    TokenState st;
    st.set_position(tokens.head());
    for (int i = 0; i < 5; ++i) next_token(st);
    EXPECT_EQ(st.token.value, kEndOfSource);
  }
}

TEST(UnreadToken, ReadsTheSameTokenAgain) {
  TextList pre = make_list({"a = b;", "   c"});
  TokenState enc;
  NameTable names;
  TextList tokens = build_token_list(enc, names, pre.head(), nullptr);
  TokenState st;
  st.set_position(tokens.head());
  next_token(st);
  next_token(st);
  EXPECT_EQ(st.token.value, '=');
  // Steps back over one token on the same line; the second unread below does so for the first
  // token of a new line, where the position has moved to another item.
  unread_token(st);
  next_token(st);
  EXPECT_EQ(st.token.value, '=');
  next_token(st);  // b
  next_token(st);  // ;
  next_token(st);  // c, on the next line
  EXPECT_EQ(st.token.value, static_cast<int32_t>(name_code("c")));
  unread_token(st);
  next_token(st);
  EXPECT_EQ(st.token.value, static_cast<int32_t>(name_code("c")));
}

TEST(CountIndirection, AmpersandAndStars) {
  const struct {
    const char* source;
    // Each star adds one and an ampersand subtracts one, so "&**p" gives -1 + 2 = 1.
    int count;
  } cases[] = {{"p", 0}, {"*p", 1}, {"***p", 3}, {"&p", -1}, {"&**p", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TextList pre = make_list({c.source});
    TokenState enc;
    NameTable names;
    TextList tokens = build_token_list(enc, names, pre.head(), nullptr);
    TokenState st;
    st.set_position(tokens.head());
    // The call consumes the operators and stops before the name, which the next read must still
    // deliver.
    EXPECT_EQ(count_indirection(st), c.count);
    next_token(st);
    EXPECT_EQ(st.token.kind, kUnresolved);
    EXPECT_EQ(st.token.value, static_cast<int32_t>(name_code("p")));
  }
}

// ---- scanner ----

TEST(NextSourceToken, HashStartingANewLineIsSeenThenSkipped) {
  TextList src = make_list({"a", "#define X 1", "b"});
  TokenState st;
  st.set_position(src.head());
  next_source_token(st);
  EXPECT_EQ(st.token.text, "a");
  next_source_token(st);
  EXPECT_EQ(st.token.text, "#");
  // When the hash is reported, the saved position is the start of its line, from which a caller
  // can take up the line as a whole. Reading on without doing so skips the rest of that line and
  // continues with "b".
  EXPECT_EQ(st.saved.item, src.head()->next);
  EXPECT_EQ(st.saved.offset, 0u);
  next_source_token(st);
  EXPECT_EQ(st.token.text, "b");
  EXPECT_EQ(next_source_token(st), kDelimiter);
  EXPECT_EQ(st.token.value, kEndOfSource);
  EXPECT_EQ(next_source_token(st), kDelimiter);
  EXPECT_EQ(st.token.value, kEndOfSource);
}

TEST(NextSourceToken, QuotesInsideACommentStartNoConstant) {
  // The comment runs over two lines and its words are still delivered as separate tokens, the
  // apostrophe among them as a plain character. Once the comment is closed, quotes count again and
  // 'y' becomes its code, 121.
  TextList src = make_list({"/* it's", "x */ 'y'"});
  TokenState st;
  st.set_position(src.head());
  std::vector<std::string> texts;
  while (next_source_token(st) != kDelimiter || st.token.value != kEndOfSource)
    texts.push_back(st.token.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"/*", "it", "'", "s", "x", "*/", "121"}));
}

}  // namespace
}  // namespace qvex::interp
