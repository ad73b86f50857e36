// The names every program's name table holds before the program is read.
#include "interp/fixed_names.h"

#include "interp/name_table.h"

namespace qvex::interp {

void add_fixed_names(NameTable& names) {
  for (std::string_view name : kBuiltinNames) names.add_fixed(name);
  names.add_fixed(kMainName);
  names.add_fixed(kFitfuncName);
}

}  // namespace qvex::interp
