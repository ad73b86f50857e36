/*
 * Compile-time checks on two known spellings; a change to their codes stops the build.
 */
#include "interp/name_code.h"

namespace qvex::interp {

static_assert(name_code("if") == 16868564u, "name code of if");
static_assert(name_code("continue") == 17451078u, "name code of continue");

}  // namespace qvex::interp
