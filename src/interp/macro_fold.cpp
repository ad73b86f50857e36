#include "interp/macro_fold.h"

#include <algorithm>
#include <cstdint>

#include "interp/errors.h"
#include "interp/scanner.h"
#include "interp/token_codes.h"
#include "interp/tokens.h"
#include "text/text_list.h"

namespace qvex::interp {
namespace {

struct FoldToken {
  uint8_t kind = 0;
  std::string text;
  // The kind is tested as well because a string token can have the text "(" without being a
  // parenthesis.
  bool is(const char* s) const { return kind == kDelimiter && text == s; }
};

bool is_arith(const FoldToken& t) {
  switch (t.kind) {
    case kInteger:
    case kCharConstant:
    case kFloating:
    case kIdentifier:
      return true;
    case kDelimiter:
      return t.text.size() == 1 &&
             std::string_view("+-*/%()").find(t.text[0]) != std::string_view::npos;
    default:
      return false;
  }
}

// Tokens that bind tighter than * / % + - on the left or the right of a
// stretch of arithmetic: a chain next to one of them is never folded.
bool binds_tighter_before(const FoldToken* t) {
  // !2 + 3 means (!2) + 3, which is 3; folding the stretch to 5 would give !5, which is 0. Null
  // stands for the start of the body, where no such token precedes.
  if (t == nullptr) return false;
  if (t->kind == kTwoCharOperator && (t->text == "++" || t->text == "--")) return true;
  return t->is("!") || t->is("~") || t->is(".") || t->is("]");
}

bool binds_tighter_after(const FoldToken* t) {
  if (t == nullptr) return false;
  if (t->kind == kTwoCharOperator && (t->text == "++" || t->text == "--")) return true;
  return t->is("[") || t->is(".");
}

// constant_node() is the one place that makes a constant node: tokens then holds a single integer
// token that spells value. In other nodes value has no meaning and tokens is the text to write
// back.
struct FoldNode {
  bool constant = false;
  int64_t value = 0;
  std::vector<FoldToken> tokens;
};

FoldNode constant_node(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  FoldNode n;
  n.constant = true;
  n.value = v;
  n.tokens.push_back({kInteger, buf});
  return n;
}

bool in_int_range(int64_t v) {
  // -2147483648 is left out: written back it would read as '-' followed by 2147483648, which does
  // not fit an int. The range is then symmetric, so negating a constant stays inside it.
  return v > INT32_MIN && v <= INT32_MAX;
}

// Left to right, truncating division; false when a step divides by zero or
// leaves the int range (the chain then stays as written).
bool evaluate_chain(const std::vector<FoldNode>& operands, const std::vector<char>& ops,
                    int64_t& result) {
  int64_t acc = operands[0].value;
  for (size_t k = 0; k < ops.size(); ++k) {
    int64_t r = operands[k + 1].value;
    switch (ops[k]) {
      case '+':
        acc += r;
        break;
      case '-':
        acc -= r;
        break;
      case '*':
        acc *= r;
        break;
      case '/':
        if (r == 0) return false;
        acc /= r;
        break;
      case '%':
        if (r == 0) return false;
        acc %= r;
        break;
    }
    // Tested after each step, so acc stays within 32 bits and the next product fits in 64. It also
    // means 2147483647 + 1 - 1 is not folded although its result would fit.
    if (!in_int_range(acc)) return false;
  }
  result = acc;
  return true;
}

// Recursive descent over one stretch of arithmetic tokens.
class Folder {
 public:
  Folder(const std::vector<FoldToken>& t, size_t begin, size_t end) : t_(t), i_(begin), end_(end) {}

  // Parses the whole stretch; false when it is not one expression.
  bool parse(bool fold_top, FoldNode& out) {
    if (!sum(fold_top, out)) return false;
    return i_ == end_;
  }

 private:
  const FoldToken* peek() const { return i_ < end_ ? &t_[i_] : nullptr; }
  bool peek_is(const char* s) const { return peek() != nullptr && peek()->is(s); }

  // Reads operands joined by operators of one level and folds the whole chain or leaves it: x + 2
  // * 3 becomes x + 6 because the product is a chain of its own, while x + 1 + 2 stays, since x is
  // no constant. A chain that is not folded is put together again from its operands' tokens.
  bool chain(bool fold, FoldNode& out, const char* ops_allowed,
             bool (Folder::*operand)(bool, FoldNode&)) {
    std::vector<FoldNode> operands(1);
    std::vector<char> ops;
    if (!(this->*operand)(fold, operands[0])) return false;
    while (peek() != nullptr && peek()->kind == kDelimiter && peek()->text.size() == 1 &&
           std::string_view(ops_allowed).find(peek()->text[0]) != std::string_view::npos) {
      ops.push_back(peek()->text[0]);
      ++i_;
      operands.emplace_back();
      if (!(this->*operand)(fold, operands.back())) return false;
    }
    bool all_constant = true;
    for (const auto& o : operands) all_constant = all_constant && o.constant;
    int64_t value = 0;
    if (ops.empty()) {
      out = std::move(operands[0]);
      return true;
    }
    if (fold && all_constant && evaluate_chain(operands, ops, value)) {
      out = constant_node(value);
      return true;
    }
    out = FoldNode{};
    for (size_t k = 0; k < operands.size(); ++k) {
      if (k > 0) out.tokens.push_back({kDelimiter, std::string(1, ops[k - 1])});
      for (auto& tok : operands[k].tokens) out.tokens.push_back(std::move(tok));
    }
    return true;
  }

  bool sum(bool fold, FoldNode& out) { return chain(fold, out, "+-", &Folder::product); }
  bool product(bool fold, FoldNode& out) { return chain(fold, out, "*/%", &Folder::unary); }

  // Nesting deeper than this is left as written (the folder recurses).
  static constexpr int kMaxDepth = 256;

  struct Level {
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  };

  bool unary(bool fold, FoldNode& out) {
    // Groups come through here too, so depth_ counts nested parentheses as well as runs of signs.
    // The destructor of Level lowers it again on every return path.
    Level level(depth_);
    if (depth_ > kMaxDepth) return false;
    if (peek_is("-") || peek_is("+")) {
      char sign = peek()->text[0];
      ++i_;
      FoldNode inner;
      if (!unary(fold, inner)) return false;
      if (inner.constant && in_int_range(-inner.value)) {
        out = constant_node(sign == '-' ? -inner.value : inner.value);
        return true;
      }
      out = FoldNode{};
      out.tokens.push_back({kDelimiter, std::string(1, sign)});
      for (auto& tok : inner.tokens) out.tokens.push_back(std::move(tok));
      return true;
    }
    return primary(out);
  }

  // Inside parentheses everything is one whole expression, so it is always folded.
  bool group(FoldNode& inner) {
    ++i_;  // (
    // An empty pair gives a node without tokens, so f() is written back as f().
    if (peek_is(")")) {
      ++i_;
      inner = FoldNode{};
      return true;
    }
    if (!sum(true, inner)) return false;
    if (!peek_is(")")) return false;
    ++i_;
    return true;
  }

  bool primary(FoldNode& out) {
    const FoldToken* t = peek();
    if (t == nullptr) return false;
    if (t->kind == kInteger || t->kind == kCharConstant) {
      char* end = nullptr;
      long long v = std::strtoll(t->text.c_str(), &end, 10);
      ++i_;
      // A text that is not decimal to its end, such as 0x10, or a number outside the range keeps
      // its token and counts as no constant.
      if (end != nullptr && *end == '\0' && in_int_range(v)) {
        out = constant_node(v);
      } else {
        out = FoldNode{};
        out.tokens.push_back(*t);
      }
      return true;
    }
    if (t->kind == kFloating) {
      out = FoldNode{};
      out.tokens.push_back(*t);
      ++i_;
      return true;
    }
    if (t->kind == kIdentifier) {
      out = FoldNode{};
      out.tokens.push_back(*t);
      ++i_;
      if (peek_is("(")) {  // a call keeps its parentheses
        // f(1 + 2) becomes f(3): the argument is folded, but the parentheses stay even around a
        // constant.
        FoldNode args;
        if (!group(args)) return false;
        out.tokens.push_back({kDelimiter, "("});
        for (auto& tok : args.tokens) out.tokens.push_back(std::move(tok));
        out.tokens.push_back({kDelimiter, ")"});
      }
      return true;
    }
    if (t->is("(")) {
      FoldNode inner;
      if (!group(inner)) return false;
      // A constant group loses its parentheses, so (2 + 3) * 4 goes on as 5 * 4 and folds to 20.
      if (inner.constant) {
        out = std::move(inner);
        return true;
      }
      out = FoldNode{};
      out.tokens.push_back({kDelimiter, "("});
      for (auto& tok : inner.tokens) out.tokens.push_back(std::move(tok));
      out.tokens.push_back({kDelimiter, ")"});
      return true;
    }
    return false;
  }

  const std::vector<FoldToken>& t_;
  size_t i_;
  size_t end_;
  int depth_ = 0;
};

// Folds every stretch of arithmetic between the other tokens.
std::vector<FoldToken> fold(const std::vector<FoldToken>& t) {
  std::vector<FoldToken> out;
  size_t i = 0;
  while (i < t.size()) {
    if (!is_arith(t[i]) || t[i].is(")")) {
      out.push_back(t[i++]);
      continue;
    }
    // The stretch ends at a non-arithmetic token or at a ')' it did not open;
    // a '(' it leaves open (a call with several arguments) starts over after it.
    size_t j = i;
    std::vector<size_t> open;
    while (j < t.size() && is_arith(t[j])) {
      if (t[j].is("(")) open.push_back(j);
      if (t[j].is(")")) {
        if (open.empty()) break;
        open.pop_back();
      }
      ++j;
    }
    // Starting over after the first open '(' would find the same end and the
    // same open ones but the first, and so on: every token up to the last one
    // that stays open is passed as it is at once (starting over after each
    // took time in the square of their number).
    if (!open.empty()) {
      for (size_t k = i; k <= open.back(); ++k) out.push_back(t[k]);
      i = open.back() + 1;
      continue;
    }
    const FoldToken* before = i > 0 ? &t[i - 1] : nullptr;
    const FoldToken* after = j < t.size() ? &t[j] : nullptr;
    bool fold_top = !binds_tighter_before(before) && !binds_tighter_after(after);
    FoldNode node;
    if (Folder(t, i, j).parse(fold_top, node)) {
      for (auto& tok : node.tokens) out.push_back(std::move(tok));
    } else {
      for (size_t k = i; k < j; ++k) out.push_back(t[k]);
    }
    i = j;
  }
  return out;
}

bool is_word_char(char c) {
  // '@' counts as a word character because a marked parameter ends in it: a@ b keeps its blank.
  return is_ident_char(c) || c == '.' || c == '@';
}
bool is_operator_char(char c) {
  return std::string_view("+-*/%^&|!<>=").find(c) != std::string_view::npos;
}

// Two tokens written one after the other must not read back as another token
// (x y as xy, - - as --): such a pair keeps one blank between them.
bool needs_blank(const std::string& so_far, std::string_view next) {
  if (so_far.empty() || next.empty()) return false;
  char a = so_far.back();
  char b = next.front();
  return (is_word_char(a) && is_word_char(b)) || (is_operator_char(a) && is_operator_char(b)) ||
         (a == '/' && b == '*') || (a == '*' && b == '/');
}

// Marks the whole-word occurrences of a parameter name inside a string text.
std::string mark_in_text(const std::string& text, const std::vector<std::string>& params) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool marked = false;
    // The characters on both sides are tested: with parameter x, "x xx" becomes "x@ xx".
    if (i == 0 || !is_ident_char(text[i - 1])) {
      for (const auto& p : params) {
        size_t e = i + p.size();
        if (text.compare(i, p.size(), p) == 0 && (e >= text.size() || !is_ident_char(text[e]))) {
          out += p;
          out += '@';
          i = e;
          marked = true;
          break;
        }
      }
    }
    if (!marked) out += text[i++];
  }
  return out;
}

}  // namespace

std::string fold_macro_body(std::string_view text, const std::vector<std::string>& params) {
  TextList line;
  if (line.append(text) == nullptr) raise_error(ErrorCode::kOutOfMemory);
  TokenState st;
  st.set_position(line.head());
  std::vector<FoldToken> tokens;
  for (;;) {
    const int kind = next_source_token(st);
    if (is_end(st.token)) break;
    tokens.push_back({static_cast<uint8_t>(kind), st.token.text});
  }
  tokens = fold(tokens);
  std::string body = " ";
  std::string piece;
  for (const auto& t : tokens) {
    if (t.kind == kString) {
      piece = "\"" + mark_in_text(t.text, params) + "\"";
    } else {
      // Parameters are marked after folding. With parameter n, n * (2 + 3) ends as n@*5 behind the
      // leading blank.
      piece = t.text;
      if (t.kind == kIdentifier && std::find(params.begin(), params.end(), t.text) != params.end())
        piece += '@';
    }
    if (body.size() > 1 && needs_blank(body, piece)) body += ' ';
    body += piece;
    if (body.size() > kMaxExpandedLine) raise_error(ErrorCode::kOutOfMemory);
  }
  return body;
}

}  // namespace qvex::interp
