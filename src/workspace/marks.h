// Marks: which parameters a fit varies, the simplex rows they live in while
// marked, and the pointer table through which every parameter is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "text/status.h"

namespace qvex {

inline constexpr int MAX_PARAMS = 100;
inline constexpr int kParamSlots = MAX_PARAMS + 1;  // index 0 is never used

// The simplex storage: 100 rows of 105 doubles (rows from 1), the value of every
// column and the step of every row. Marked parameters read their live value from
// column 0 of their row through value_ref.
struct SimplexTable {
  static constexpr int kRows = 100;
  static constexpr int kCols = 105;
  static constexpr int kMaxMarked = kRows - 1;
  double cell[kRows][kCols] = {};
  double value[kCols] = {};
  double step[kRows] = {};
};

inline constexpr const char* kMsgTooManyMarks = "at most 99 parameters can be marked";
inline constexpr const char* kMsgNoSuchParameter = "no such parameter";

struct ParamTable;

// Invariant: for every parameter i, value_ref[i] is &value[i] of the owning
// ParamTable unless i is marked; a marked parameter's value_ref[i] points at
// column 0 of its simplex row r (1..marked_count), and its param_list line
// carries mark r. Rows 1..marked_count are each used by exactly one parameter.
// value_ref[0] is null. The table lives on the heap so that the addresses
// handed to a plug-in stay put. The methods below keep the invariant; code that
// moves parameters (insert, delete) moves their value_ref with them.
class Marks {
 public:
  explicit Marks(ParamTable& owner);
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;

  std::array<double*, kParamSlots> value_ref{};
  int32_t marked_count = 0;
  std::unique_ptr<SimplexTable> simplex = std::make_unique<SimplexTable>();

  // Marks parameter p (1..nparams) in the next row, which starts at value[p]
  // with step increment[p]; a marked p stays as it is. The table has 99 rows,
  // so a 100th mark is refused with kMsgTooManyMarks.
  Status mark(int p);
  // mark(p), or unmark(p) when p is marked already.
  Status toggle(int p);
  // Unmarks p and closes the gap: later rows move up one, with their value_ref.
  void unmark(int p);
  // Every value_ref back to &value[i], every mark 0, marked_count 0.
  void unmark_all();
  // The row of parameter p, found through value_ref; 0 when p is not marked.
  int row_of(int p) const;
  // Copies column `column` of every row into value[] of its parameter and
  // returns that column's objective value (DBL_MAX for a column outside the
  // table).
  double copy_back(int column);
  // Puts column `column` of every row into out[p] of its parameter p.
  void copy_column(int column, std::array<double, kParamSlots>& out) const;

 private:
  ParamTable& owner_;
};

}  // namespace qvex
