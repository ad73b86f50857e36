#include "interp/vector_dependence.h"

namespace qvex::interp::vec {

ViewAccess access_of(const Node& n, const Range& r) {
  ViewAccess a;
  a.size = elem_size(n.type);
  a.base = reinterpret_cast<intptr_t>(n.data) + static_cast<intptr_t>(n.shift) * a.size;
  a.touch.begin = static_cast<uintptr_t>(a.base + r.lo * a.size);
  a.touch.end = static_cast<uintptr_t>(a.base + (r.hi + 1) * a.size);
  return a;
}

Meet meet(const ViewAccess& r, const ViewAccess& w, const Range& range) {
  if (!r.touch.overlaps(w.touch)) return Meet::kNever;
  if (r.size != w.size) return Meet::kUnknown;
  const intptr_t diff = r.base - w.base;
  if (diff % r.size != 0) return Meet::kUnknown;
  const int64_t delta = diff / r.size;  // read of index k is the write of index k + delta
  if (delta == 0) return Meet::kSameIndex;
  if (delta % range.step != 0) return Meet::kNever;
  const bool later = range.downward ? delta < 0 : delta > 0;
  return later ? Meet::kLater : Meet::kEarlier;
}

bool statements_commute(const std::vector<Statement>& body, const std::vector<Touch>& extra,
                        const Touch& loop_var, const Range& range) {
  // The loop variable changes from index to index: a body that reads its
  // storage other than as the index (through a pointer) would see one value.
  for (const Statement& st : body) {
    for (const Touch& t : st.scalar_reads) {
      if (t.overlaps(loop_var)) return false;
    }
    for (int ri : st.reads) {
      const Node& rn = st.nodes[static_cast<size_t>(ri)];
      if (rn.fault == ErrorCode::kNone && access_of(rn, range).touch.overlaps(loop_var)) {
        return false;
      }
    }
  }
  for (size_t s = 0; s < body.size(); ++s) {
    const Statement& ws = body[s];
    if (ws.target < 0) continue;
    const Node& wn = ws.nodes[static_cast<size_t>(ws.target)];
    if (wn.fault != ErrorCode::kNone) continue;  // reported before anything is stored
    const ViewAccess w = access_of(wn, range);
    // Scalars are read once, when their statement is planned; the loop reads
    // them at every index. Nothing the body writes may be one of them.
    for (const Touch& t : extra) {
      if (t.overlaps(w.touch)) return false;
    }
    for (const Statement& any : body) {
      for (const Touch& t : any.scalar_reads) {
        if (t.overlaps(w.touch)) return false;
      }
    }
    for (size_t t = 0; t < body.size(); ++t) {
      const Statement& rs = body[t];
      // Two statements writing one element: the fast path leaves the later
      // statement's value, the loop the value of whichever write came last
      // in its order, the earlier statement's when it writes at a later index.
      if (t > s && rs.target >= 0) {
        const Node& other = rs.nodes[static_cast<size_t>(rs.target)];
        if (other.fault == ErrorCode::kNone) {
          const Meet m = meet(access_of(other, range), w, range);
          if (m == Meet::kUnknown || m == Meet::kLater) return false;
        }
      }
      for (int ri : rs.reads) {
        const Node& rn = rs.nodes[static_cast<size_t>(ri)];
        if (rn.fault != ErrorCode::kNone) continue;
        if (t == s && rs.plain_copy && ri == rs.copy_source) continue;  // done in loop order
        const Meet m = meet(access_of(rn, range), w, range);
        if (m == Meet::kNever || m == Meet::kSameIndex) continue;
        if (m == Meet::kUnknown) return false;
        // A later statement reading an element that an earlier one writes at
        // an index the loop has not reached yet would see the new value too
        // soon; an earlier (or the same) statement reading an element written
        // at an index the loop passed already would see the old value.
        if (t > s && m == Meet::kLater) return false;
        if (t <= s && m == Meet::kEarlier) return false;
      }
    }
  }
  return true;
}

}  // namespace qvex::interp::vec
