// The vector fast path's range and dependence check, on tables of ranges and
// addresses: no program runs.
#include "interp/vector_dependence.h"

#include <gtest/gtest.h>

#include <vector>

#include "interp/token_codes.h"

namespace qvex::interp::vec {
namespace {

// The expected ranges hold the indexes visited, not the start and bound as written. From 1 by 3
// while i <= 10, the loop visits 1, 4, 7, 10: n is 4, hi is 10 and the loop variable ends at 13.
// In the last row 2147483640 + 5 still fits, but the next step passes the largest int, so no range
// is given.
TEST(VectorRange, FromStartComparisonBoundAndStep) {
  struct Case {
    const char* name;
    int64_t start, bound, step;
    int op;
    bool ok;
    // lo is the smallest index and step a magnitude, even for a downward loop: 9 down to 1 by -2
    // is stored as lo 1, hi 9, step 2, downward.
    Range r;  // lo, hi, step, n, downward, final_value
  };
  const Case cases[] = {
      {"i < 10", 0, 10, 1, kOpLess, true, {0, 9, 1, 10, false, 10}},
      {"i <= 10 by 3", 1, 10, 3, kOpLessEqual, true, {1, 10, 3, 4, false, 13}},
      {"i > 0 by -2", 9, 0, -2, kOpGreater, true, {1, 9, 2, 5, true, -1}},
      {"i >= 3 by -1", 5, 3, -1, kOpGreaterEqual, true, {3, 5, 1, 3, true, 2}},
      {"zero trips", 5, 5, 1, kOpLess, false, {}},
      {"step away from the bound", 0, 10, -1, kOpLess, false, {}},
      {"no step", 0, 10, 0, kOpLess, false, {}},
      {"final value wraps", 2147483640, 2147483647, 5, kOpLessEqual, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Range> r = make_range(c.start, c.op, c.bound, c.step);
    ASSERT_EQ(r.has_value(), c.ok);
    if (!r) continue;
    EXPECT_EQ(r->lo, c.r.lo);
    EXPECT_EQ(r->hi, c.r.hi);
    EXPECT_EQ(r->step, c.r.step);
    EXPECT_EQ(r->n, c.r.n);
    EXPECT_EQ(r->downward, c.r.downward);
    EXPECT_EQ(r->final_value, c.r.final_value);
  }
}

// A view of doubles at byte address `base` (element k at base + 8 k) over
// the range.
ViewAccess doubles_at(intptr_t base, const Range& r, int size = 8) {
  ViewAccess a;
  a.base = base;
  a.size = size;
  // Half-open in bytes, with hi + 1 so the last element is covered whole: lo 0, hi 9 and size 8 at
  // 0x10000 end at 0x10050.
  a.touch = {static_cast<uintptr_t>(base + r.lo * size),
             static_cast<uintptr_t>(base + (r.hi + 1) * size)};
  return a;
}

TEST(VectorDependence, HowAReadMeetsAWrite) {
  const Range up{0, 9, 1, 10, false, 10};
  const Range down{0, 9, 1, 10, true, -1};
  const Range even{0, 8, 2, 5, false, 10};
  struct Case {
    const char* name;
    intptr_t read, write;
    int read_size;
    const Range* range;
    Meet expected;
  };
  // The answer depends on direction as well as address. A read of a[i + 1] meets an element that
  // an upward loop writes one turn later, but a downward loop wrote it one turn before. With step
  // 2 the reads touch elements 1, 3, 5 and the writes 0, 2, 4, so the byte spans overlap but no
  // element is shared.
  const Case cases[] = {
      {"apart", 0x10000, 0x20000, 8, &up, Meet::kNever},
      {"same element", 0x10000, 0x10000, 8, &up, Meet::kSameIndex},
      {"a[i+1] read, a[i] written, upward", 0x10008, 0x10000, 8, &up, Meet::kLater},
      {"a[i-1] read, a[i] written, upward", 0x10000, 0x10008, 8, &up, Meet::kEarlier},
      {"a[i+1] read, a[i] written, downward", 0x10008, 0x10000, 8, &down, Meet::kEarlier},
      {"odd elements against even ones", 0x10008, 0x10000, 8, &even, Meet::kNever},
      {"other element size", 0x10000, 0x10000, 4, &up, Meet::kUnknown},
      {"misaligned", 0x10004, 0x10000, 8, &up, Meet::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewAccess r = doubles_at(c.read, *c.range, c.read_size);
    const ViewAccess w = doubles_at(c.write, *c.range);
    EXPECT_EQ(meet(r, w, *c.range), c.expected);
  }
}

// Two statements over views of doubles: a[i] = b[i + shift] then c[i] = a[i + shift2].
TEST(VectorDependence, StatementsCommuteUnlessAReadSeesAWriteTooSoonOrTooLate) {
  alignas(8) static unsigned char a[256], b[256];
  const Range up{1, 10, 1, 10, false, 11};
  auto view = [](unsigned char* data, int64_t shift) {
    Node n;
    n.kind = NodeKind::kView;
    n.type = ElemType::kDouble;
    n.vector = true;
    n.data = data;
    n.shift = shift;
    return n;
  };
  auto statement = [&](unsigned char* target, unsigned char* source, int64_t shift) {
    Statement s;
    // The target is node 0 and the source node 1; target, value and reads are indexes into nodes,
    // so this order must match them.
    s.nodes = {view(target, 0), view(source, shift)};
    s.target = 0;
    s.value = 1;
    s.reads = {1};
    return s;
  };
  // Lies past the elements the views touch (index 11 at most, below byte 96), so the loop
  // variable's storage does not decide a row.
  const Touch loop_var{reinterpret_cast<uintptr_t>(&b[200]), reinterpret_cast<uintptr_t>(&b[204])};
  struct Case {
    const char* name;
    std::vector<Statement> body;
    std::vector<Touch> extra;
    bool commute;
  };
  // In the fourth row the loop reads a[i + 1] before it is written; finishing the first statement
  // first would hand over the new value. In the last row the extra span, bytes 16 to 24 of a, is
  // element 2, which the loop writes.
  Case cases[] = {
      {"independent", {statement(a, b, 0)}, {}, true},
      {"reads its own target at the same index", {statement(a, a, 0)}, {}, true},
      {"reads an element it wrote one index before", {statement(a, a, -1)}, {}, false},
      {"later statement reads ahead of an earlier write",
       {statement(a, b, 0), statement(b, a, 1)},
       {},
       false},
      {"writes a scalar the loop read",
       {statement(a, b, 0)},
       {Touch{reinterpret_cast<uintptr_t>(&a[16]), reinterpret_cast<uintptr_t>(&a[24])}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statements_commute(c.body, c.extra, loop_var, up), c.commute);
  }
}

}  // namespace
}  // namespace qvex::interp::vec
