// ParamTable: the parameters 1..nparams, their text lines and their marks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "text/text_list.h"
#include "workspace/marks.h"

namespace qvex {

inline constexpr double kDefaultLowerLimit = -1e+307;
inline constexpr double kDefaultUpperLimit = 1e+307;

// Parameters 1..nparams in parallel arrays of MAX_PARAMS + 1 entries.
// Invariants: nparams equals the number of param_list lines, and line k
// describes parameter k (its number is k, its mark the simplex row, 0 when not
// marked); label[i] is null or owned here. marks.value_ref points into value,
// so the table is neither copied nor moved.
struct ParamTable {
  ParamTable();
  ParamTable(const ParamTable&) = delete;
  ParamTable& operator=(const ParamTable&) = delete;

  int32_t nparams = 0;
  std::array<double, kParamSlots> value{};
  std::array<double, kParamSlots> increment{};
  std::array<double, kParamSlots> lower_limit{};
  std::array<double, kParamSlots> upper_limit{};
  std::array<std::optional<std::string>, kParamSlots> label{};
  std::array<double, kParamSlots> saved_value{};  // taken when a fit starts (Undo Fit)
  std::array<double, kParamSlots> edit_backup{};  // taken when Edit Parameter opens
  // One line per parameter: the value "%-15g" and the label.
  TextList param_list;
  Marks marks{*this};
};

}  // namespace qvex
