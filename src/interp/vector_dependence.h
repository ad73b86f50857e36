// The dependence check of the vector fast path: pure functions over ranges
// and addresses that decide whether the planned statements of a body may run
// one after the other, each over the whole range, and still give what the
// loop gives when it runs them index by index.
#pragma once

#include <vector>

#include "interp/vector_plan.h"

namespace qvex::interp::vec {

// The bytes a view node covers over the range.
ViewAccess access_of(const Node& n, const Range& r);

// How a read relates to a write of the same element.
enum class Meet { kNever, kSameIndex, kLater, kEarlier, kUnknown };

// How the read of `r` at index k relates to the write of `w` to the same
// element, in the order of the plain loop: never the same bytes, at the same
// index, at an index the loop reaches later, at one it passed already, or
// unknown (views of other element sizes or misaligned ones that overlap).
Meet meet(const ViewAccess& r, const ViewAccess& w, const Range& range);

// Whether the statements of `body` may run one after the other over the
// whole range: no statement reads the loop variable's storage `loop_var`
// other than as the index, none writes a scalar read while planning (those
// of `body` or `extra`, the loop's own), and no read or second write of an
// element written by another statement comes at an index that would see
// another value than in the loop's order.
bool statements_commute(const std::vector<Statement>& body, const std::vector<Touch>& extra,
                        const Touch& loop_var, const Range& range);

}  // namespace qvex::interp::vec
