// The keywords of the language: their name codes, their spellings and the
// type each type keyword names. Every name table holds them from the start.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "interp/name_code.h"
#include "interp/values.h"

namespace qvex::interp {

// Keyword name codes.
inline constexpr uint32_t kKwIf = 16868564;
inline constexpr uint32_t kKwElse = 16856623;
inline constexpr uint32_t kKwWhile = 16902756;
inline constexpr uint32_t kKwFor = 16871076;
inline constexpr uint32_t kKwDo = 16869096;
inline constexpr uint32_t kKwReturn = 16952113;
inline constexpr uint32_t kKwBreak = 16880086;
inline constexpr uint32_t kKwContinue = 17451078;
inline constexpr uint32_t kKwSwitch = 16997185;
inline constexpr uint32_t kKwCase = 16882676;
inline constexpr uint32_t kKwDefault = 17180035;
inline constexpr uint32_t kTypeChar = 16894150;
inline constexpr uint32_t kTypeInt = 16899947;
inline constexpr uint32_t kTypeFloat = 16931009;
inline constexpr uint32_t kTypeDouble = 17146326;

struct KeywordEntry {
  const char* word;
  uint32_t code;
  char letter;  // 'K' statement keyword, 'T' type keyword
};

// Every keyword with its code (partner of the constants above).
inline constexpr std::array<KeywordEntry, 15> kKeywords = {{
    {"if", kKwIf, 'K'},
    {"else", kKwElse, 'K'},
    {"while", kKwWhile, 'K'},
    {"for", kKwFor, 'K'},
    {"do", kKwDo, 'K'},
    {"return", kKwReturn, 'K'},
    {"break", kKwBreak, 'K'},
    {"continue", kKwContinue, 'K'},
    {"switch", kKwSwitch, 'K'},
    {"case", kKwCase, 'K'},
    {"default", kKwDefault, 'K'},
    {"char", kTypeChar, 'T'},
    {"int", kTypeInt, 'T'},
    {"float", kTypeFloat, 'T'},
    {"double", kTypeDouble, 'T'},
}};

constexpr bool keywords_match_their_codes() {
  for (const auto& k : kKeywords)
    if (name_code(k.word) != k.code) return false;
  return true;
}
static_assert(keywords_match_their_codes(), "every keyword constant is the code of its word");

// 'K', 'T' or 0: the letter of the keyword spelled `word`.
constexpr char keyword_letter(std::string_view word) {
  for (const auto& k : kKeywords)
    if (word == k.word) return k.letter;
  return 0;
}

// Type code of a type keyword's name code (T_INT for anything else).
constexpr TypeCode type_of_keyword(uint32_t name_code) {
  switch (name_code) {
    case kTypeChar:
      return T_CHAR;
    case kTypeFloat:
      return T_FLOAT;
    case kTypeDouble:
      return T_DOUBLE;
    default:
      return T_INT;
  }
}

}  // namespace qvex::interp
