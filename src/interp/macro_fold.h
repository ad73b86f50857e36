// Constant folding of macro bodies: a body's stretches of integer arithmetic
// reduced to their values, and the body put in its stored form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvex::interp {

// The longest expanded line, macro body or argument text the preprocessor
// makes; a longer one raises "out of memory".
inline constexpr size_t kMaxExpandedLine = 65536;

// The stored form of a macro body `text` (already expanded): a blank, then
// its tokens with every foldable chain of + - * / % over integer constants
// replaced by its value, written back with a blank only where two tokens
// would otherwise read as one; each identifier among `params`, and each
// whole-word occurrence of one inside a string, is marked with a trailing
// '@'. A body longer than kMaxExpandedLine raises "out of memory".
std::string fold_macro_body(std::string_view text, const std::vector<std::string>& params);

}  // namespace qvex::interp
