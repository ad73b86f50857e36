/*
 * Gives every parameter the default limits and points its value_ref at its own value.
 */
#include "workspace/param_table.h"

namespace qvex {

ParamTable::ParamTable() {
  lower_limit.fill(kDefaultLowerLimit);
  upper_limit.fill(kDefaultUpperLimit);
  for (int i = 1; i < kParamSlots; ++i) marks.value_ref[i] = &value[i];
}

}  // namespace qvex
