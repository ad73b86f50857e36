// Name codes: the 32-bit code of a spelling. The name table (name_table.h)
// gives each name of a program this code or, when another name holds it, a free one.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvex::interp {

// Only the first kNameCodeChars characters of a spelling take part in its code
// (the name table tells longer names apart by their whole spelling).
inline constexpr size_t kNameCodeChars = 20;

// Characters are taken as signed bytes in pairs; pair k adds the middle 16 bits
// of the square of (c[2k] * 256 + c[2k+1]), shifted left by k; an odd last
// character adds c * 256. Zero bytes of the sum become 1, so a code never
// holds a zero byte and can sit inside a NUL-terminated encoded line.
constexpr uint32_t name_code(std::string_view text) {
  size_t n = text.size() < kNameCodeChars ? text.size() : kNameCodeChars;
  uint32_t sum = 0;
  size_t k = 0;
  for (; 2 * k + 1 < n; ++k) {
    int64_t a = static_cast<int64_t>(static_cast<signed char>(text[2 * k])) * 256;
    int64_t t = a + static_cast<signed char>(text[2 * k + 1]);
    uint32_t sq = static_cast<uint32_t>(static_cast<uint64_t>(t * t) & 0xFFFFFFFFu);
    uint32_t mid = (sq & 0xFFFFFFu) >> 8;
    sum += mid << k;
  }
  if (n % 2 == 1) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[n - 1])) * 256);
  }
  uint32_t code = 0;
  for (int b = 0; b < 4; ++b) {
    uint32_t byte = (sum >> (8 * b)) & 0xFFu;
    if (byte == 0) byte = 1;
    code |= byte << (8 * b);
  }
  return code;
}

}  // namespace qvex::interp
