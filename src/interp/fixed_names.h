// The names every program's name table holds before the program is read: the
// built-ins', main and fitfunc. Each keeps the name code of its spelling.
#pragma once

#include <array>
#include <string_view>

#include "interp/keywords.h"
#include "interp/name_code.h"

namespace qvex::interp {

class NameTable;

// Every built-in's name, in name order, then "verify" (partner of the
// built-in table in builtins.cpp, which checks that the two agree).
inline constexpr std::array<std::string_view, 31> kBuiltinNames = {
    "abs",     "acos",   "asin",   "atan",   "atan2",  "atof", "atoi",  "ceil",
    "cos",     "exit",   "exp",    "fabs",   "floor",  "fmod", "free",  "log",
    "log10",   "malloc", "pow",    "print",  "printf", "puts", "sin",   "sizeof",
    "sprintf", "sqrt",   "strcat", "strcpy", "strlen", "tan",  "verify"};

inline constexpr std::string_view kMainName = "main";
inline constexpr std::string_view kFitfuncName = "fitfunc";

// The fixed names are found by the name codes of their spellings, so those
// codes must differ from each other's and from the keywords'.
constexpr bool fixed_codes_are_distinct() {
  std::array<std::string_view, kBuiltinNames.size() + 2> all{};
  for (size_t i = 0; i < kBuiltinNames.size(); ++i) all[i] = kBuiltinNames[i];
  all[kBuiltinNames.size()] = kMainName;
  all[kBuiltinNames.size() + 1] = kFitfuncName;
  for (size_t i = 0; i < all.size(); ++i) {
    const uint32_t code = name_code(all[i]);
    for (const auto& k : kKeywords)
      if (k.code == code) return false;
    for (size_t j = 0; j < i; ++j)
      if (name_code(all[j]) == code) return false;
  }
  return true;
}
static_assert(fixed_codes_are_distinct(), "a fixed name's code is another fixed name's");

// Adds the built-ins' names, main and fitfunc to `names` as fixed names.
void add_fixed_names(NameTable& names);

}  // namespace qvex::interp
