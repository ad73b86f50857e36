/*
 * Checks how name_code turns a spelling into a 32-bit code: fixed values for keywords, no zero
 * byte, and a limit on the characters that count.
 */
#include "interp/name_code.h"

#include <gtest/gtest.h>

#include "interp/token_codes.h"

namespace qvex::interp {
namespace {

TEST(NameCode, KeywordsHaveTheirFixedCodes) {
  for (const auto& k : kKeywords) {
    SCOPED_TRACE(k.word);
    EXPECT_EQ(name_code(k.word), k.code);
  }
}

TEST(NameCode, NeverHoldsAZeroByte) {
  const char* names[] = {"", "a", "x", "P1", "datx", "Ndat", "\x80", "\xff\xff", "ab"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    uint32_t c = name_code(n);
    for (int b = 0; b < 4; ++b) EXPECT_NE((c >> (8 * b)) & 0xFF, 0u);
  }
}

TEST(NameCode, OnlyTheFirstTwentyCharactersCount) {
  // The shared part here has 20 characters, so the endings are ignored. The next pair shares only
  // 19, and its 20th character, O or T, still counts.
  EXPECT_EQ(name_code("abcdefghijklmnopqrstONE"), name_code("abcdefghijklmnopqrstTWO"));
  EXPECT_NE(name_code("abcdefghijklmnopqrsONE"), name_code("abcdefghijklmnopqrsTWO"));
}

TEST(NameCode, SingleCharacterIsItsValueTimes256WithZeroBytesRaised) {
  // 'x' = 120: 120 * 256 = 0x7800 -> bytes 00 78 00 00 -> 01 78 01 01
  EXPECT_EQ(name_code("x"), 0x01017801u);
  // An empty spelling sums to 0, and raising the four zero bytes gives this code.
  EXPECT_EQ(name_code(""), 0x01010101u);
}

TEST(NameCode, DistinguishesCommonNames) {
  EXPECT_NE(name_code("datx"), name_code("daty"));
  EXPECT_NE(name_code("P1"), name_code("P2"));
  EXPECT_NE(name_code("main"), name_code("fitfunc"));
}

}  // namespace
}  // namespace qvex::interp
