/*
 * Checks a circular list whose handle rests on the newest item with the oldest next to it, and the
 * ring of three named lists built on the same links.
 */
#include "text/ring.h"

#include <gtest/gtest.h>

namespace qvex {
namespace {

TEST(Ring, AddKeepsHandleOnNewestAndNextIsOldest) {
  Ring ring;
  ASSERT_TRUE(ring.ring_add_item("a").ok());
  // A single item is its own neighbour on both sides, so walking the ring meets no null.
  EXPECT_EQ(ring.current()->next, ring.current());
  EXPECT_EQ(ring.current()->prev, ring.current());
  ring.ring_add_item("b");
  ring.ring_add_item("c");
  EXPECT_EQ(ring.current()->text, "c");
  EXPECT_EQ(ring.current()->next->text, "a");
  EXPECT_EQ(ring.current()->prev->text, "b");
  EXPECT_EQ(ring.count(), 3);
  EXPECT_EQ(ring.current()->message_count, 0);
}

TEST(Ring, RemoveMovesToNextAndEmpties) {
  Ring ring;
  ring.ring_add_item("a");
  ring.ring_add_item("b");
  ASSERT_TRUE(ring.ring_rem_item().ok());
  // Removing the newest moves the handle to its next, the oldest item.
  EXPECT_EQ(ring.current()->text, "a");
  EXPECT_EQ(ring.current()->next, ring.current());
  ASSERT_TRUE(ring.ring_rem_item().ok());
  EXPECT_TRUE(ring.empty());
  Status s = ring.ring_rem_item();
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(s.message, "null pointer in ring_rem_item");
}

TEST(NamedLists, OrderAndCounts) {
  NamedLists lists;
  EXPECT_EQ(lists.exec().text, "exec list");
  EXPECT_EQ(lists.errors().text, "error list");
  EXPECT_EQ(lists.output().text, "output list");
  // The last of the named lists links back to the exec list, where the handle starts.
  EXPECT_EQ(lists.output().next, &lists.exec());
  EXPECT_EQ(lists.ring().current(), &lists.exec());
  EXPECT_EQ(lists.exec().message_count, 0);
  // The error and output lists start with a count of 1, the exec list with 0.
  EXPECT_EQ(lists.errors().message_count, 1);
  EXPECT_EQ(lists.output().message_count, 1);
}

}  // namespace
}  // namespace qvex
