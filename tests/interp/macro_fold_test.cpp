// Constant folding of macro bodies, called as the preprocessor calls it.
#include "interp/macro_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/preprocessor.h"

namespace qvex::interp {
namespace {

// The result starts with a blank, and a parameter gets an @ after it as a whole word, even inside
// quotes. Folding "y - ( 0 - 5 )" gives -5, and the blank kept before it prevents the two minus
// signs from joining into a decrement.
TEST(MacroFold, FoldsIntegerChainsAndMarksParameters) {
  struct Case {
    const char* text;
    std::vector<std::string> params;
    const char* stored;
  };
  const Case cases[] = {
      {"2 * 3 + 1", {}, " 7"},
      {"( x ) * ( 4 - 1 )", {"x"}, " (x@)*3"},
      {"y - ( 0 - 5 )", {}, " y- -5"},
      {"\"x and xx\" + x", {"x"}, " \"x@ and xx\"+x@"},
      {"", {}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fold_macro_body(c.text, c.params), c.stored);
  }
}

TEST(MacroFold, ABodyLongerThanALineIsOutOfMemory) {
  std::string text;
  while (text.size() <= kMaxExpandedLine) text += "a b ";
  try {
    // Reaching the line after this call means that nothing was thrown.
    fold_macro_body(text, {});
    FAIL();
  } catch (const InterpError& e) {
    EXPECT_EQ(e.text, "out of memory. ");
  }
}

}  // namespace
}  // namespace qvex::interp
