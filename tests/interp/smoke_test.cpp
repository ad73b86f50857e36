/*
 * Runs one small program through the harness and checks precedence, a call inside a loop, and
 * integer division: 7 / 2 stores 3 even in a double.
 */
#include <gtest/gtest.h>
#include "run_harness.h"
using namespace qvex::interp;
using namespace qvex::interp::testing;
TEST(Smoke, Basic) {
  Program p(
      "int x; double y; int a[3];\nint sq(int v) { return v * v; }\nmain() { int i; x = 3 + 4 * 2; "
      "y = 7 / 2; for (i = 0; i < 3; i++) a[i] = sq(i + 1); }");
  RunOutcome o = p.run();
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_EQ(p.global_number("x"), 11);
  EXPECT_EQ(p.global_number("y"), 3);
  EXPECT_EQ(p.global_number("a", 2), 9);
}
