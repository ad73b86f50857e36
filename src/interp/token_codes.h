// Token kinds, operator and assignment codes and the letters of the encoded
// token line (the keywords and their codes are in keywords.h).
#pragma once

#include <array>
#include <cstdint>

#include "interp/keywords.h"
#include "interp/values.h"

namespace qvex::interp {

// Kinds of the current token. The scanner (next_source_token) and the reader
// (next_token) share one numbering; each uses the subset noted.
enum TokenKind : uint8_t {
  kNoKind = 0,            // reader: any other character (the call still returns kDelimiter)
  kDelimiter = 1,         // one character; also end of source (value kEndOfSource, empty text)
  kIdentifier = 2,        // scanner only
  kInteger = 3,           // decimal digits
  kFloating = 4,          // floating constant as written
  kKeyword = 5,           // reader: statement keyword, value = name code
  kType = 6,              // reader: type keyword, value = name code
  kTwoCharOperator = 7,   // scanner: <= >= == != && || ++ -- << >>, value = operator code
  kString = 8,            // text between the quotes, escapes unchanged
  kBrace = 9,             // { or }
  kUnresolved = 11,       // reader: identifier not yet resolved (V)
  kGlobal = 12,           // reader: global variable (G)
  kLocal = 13,            // reader: local variable or parameter (A)
  kCharConstant = 14,     // value in decimal
  kUserFunction = 15,     // reader: F
  kBuiltinFunction = 16,  // reader: L
  kCompoundAssign = 17,   // scanner: += ... >>=; reader: every assignment (E), value = code
  kAssign = 18,           // scanner: a single =
  kOperator = 19,         // scanner: single < or >; reader: every operator (O)
  kCommentStart = 20,     // /*
  kCommentEnd = 21,       // */
};

// Token value of the end of source (kind kDelimiter, empty text).
inline constexpr int32_t kEndOfSource = 14;

// Operator codes (token value of kinds 7 and 19).
enum OperatorCode : uint8_t {
  kOpLess = 16,
  kOpLessEqual = 17,
  kOpGreater = 18,
  kOpGreaterEqual = 19,
  kOpEqual = 20,
  kOpNotEqual = 21,
  kOpAnd = 22,
  kOpOr = 23,
  kOpIncrement = 24,
  kOpDecrement = 25,
  kOpShiftLeft = 26,
  kOpShiftRight = 27,
};

// Assignment codes (token value of kind 17); a plain = reads back as kAssignPlain.
enum AssignCode : uint8_t {
  kAsgAdd = 1,
  kAsgSub = 2,
  kAsgDiv = 3,
  kAsgMod = 4,
  kAsgMul = 5,
  kAsgAnd = 6,
  kAsgOr = 7,
  kAsgXor = 8,
  kAsgShiftLeft = 9,
  kAsgShiftRight = 10,
  kAssignPlain = '=',  // 61
};

// Spellings of the operators, indexed by code - kOpLess (partner of OperatorCode).
inline constexpr std::array<const char*, 12> kOperatorSpellings = {
    "<", "<=", ">", ">=", "==", "!=", "&&", "||", "++", "--", "<<", ">>"};
static_assert(kOperatorSpellings.size() == kOpShiftRight - kOpLess + 1);

// Spellings of the compound assignments, indexed by code - 1 (partner of AssignCode).
inline constexpr std::array<const char*, 10> kAssignSpellings = {
    "+=", "-=", "/=", "%=", "*=", "&=", "|=", "^=", "<<=", ">>="};
static_assert(kAssignSpellings.size() == kAsgShiftRight);

// The binary operator character of the compound assignment `code`: the first
// character of its spelling (+ for +=, < for <<=, > for >>=); 0 for any other code.
constexpr char compound_operator(int code) {
  return code >= 1 && code <= kAsgShiftRight ? kAssignSpellings[code - 1][0] : '\0';
}

// Letters of the encoded token line (see token_line.h for the layout).
enum TokenLetter : char {
  kLetterKeyword = 'K',
  kLetterType = 'T',
  kLetterBuiltin = 'L',
  kLetterFunction = 'F',
  kLetterUnresolved = 'V',
  kLetterGlobal = 'G',
  kLetterLocal = 'A',
  kLetterInteger = 'I',
  kLetterFloating = 'D',
  kLetterOperator = 'O',
  kLetterString = 'S',
  kLetterBrace = 'B',
  kLetterChar = 'C',
  kLetterAssign = 'E',
  kLetterComment = 'M',
};

}  // namespace qvex::interp
