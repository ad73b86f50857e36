// Marks: which parameters a fit varies, the simplex rows they live in while
// marked, and the pointer table through which every parameter is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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

// Invariant: for every parameter i, value_ref[i] is &value[i] of the owning
// ParamTable unless i is marked; a marked parameter's value_ref[i] points at
// column 0 of its simplex row r (1..marked_count), and its param_list line
// carries mark r. Rows 1..marked_count are each used by exactly one parameter.
// value_ref[0] is null. The table lives on the heap so that the addresses
// handed to a plug-in stay put.
struct Marks {
  std::array<double*, kParamSlots> value_ref{};
  int32_t marked_count = 0;
  std::unique_ptr<SimplexTable> simplex = std::make_unique<SimplexTable>();
};

}  // namespace qvex
