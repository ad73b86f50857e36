// The built-in table: its rows, their keys and the lookup by name code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interp/builtins.h"
#include "interp/vector_kernels.h"

namespace qvex::interp {
namespace {

// The names are gathered into one set per form and compared whole, so a row missing from the table
// and a row not listed here both fail.
TEST(BuiltinTable, HoldsEveryScalarAndArrayForm) {
  const char* scalar[] = {"abs",    "acos", "asin",  "atan",   "atan2",   "atoi",   "atof",
                          "ceil",   "cos",  "exit",  "exp",    "fabs",    "floor",  "fmod",
                          "free",   "log",  "log10", "malloc", "pow",     "print",  "printf",
                          "puts",   "sin",  "sqrt",  "sizeof", "sprintf", "strcat", "strcpy",
                          "strlen", "tan",  "verify"};
  const char* array[] = {"abs",   "acos", "asin", "atan",  "atan2", "ceil", "cos",  "exp", "fabs",
                         "floor", "fmod", "log",  "log10", "pow",   "sin",  "sqrt", "tan"};
  std::set<std::string> s, a;
  for (const Builtin& row : builtin_table()) {
    (row.kind == BuiltinKind::kScalar ? s : a).insert(std::string(row.name));
  }
  EXPECT_EQ(s, std::set<std::string>(std::begin(scalar), std::end(scalar)));
  EXPECT_EQ(a, std::set<std::string>(std::begin(array), std::end(array)));
  // The sets swallow duplicate names, so the row count is checked as well: 31 scalar names and 17
  // array names must make exactly 48 rows.
  EXPECT_EQ(builtin_table().size(), std::size(scalar) + std::size(array));
}

TEST(BuiltinTable, EachArrayFormCarriesTheElementFunctionOfItsName) {
  for (const Builtin& row : builtin_table()) {
    SCOPED_TRACE(std::string(row.name));
    if (row.kind == BuiltinKind::kScalar) {
      EXPECT_EQ(row.element, nullptr);
      continue;
    }
    ASSERT_NE(row.element, nullptr);
    EXPECT_EQ(row.element->name, row.name);
    // Addresses are compared, so the row must point at the very entry that the lookup by name
    // returns, not at an equal copy.
    EXPECT_EQ(row.element, vec::element_function(row.name));
  }
}

TEST(BuiltinTable, EachMathsFunctionHasTheWrapperOfItsArity) {
  for (const vec::ElementFunction& fn : vec::kMathFunctions) {
    SCOPED_TRACE(std::string(fn.name));
    // A function marked int_argument has neither double wrapper, whatever its arity says.
    if (fn.int_argument) {
      EXPECT_EQ(fn.f1, nullptr);
      EXPECT_EQ(fn.f2, nullptr);
    } else {
      // Comparing two truth values tests both directions: with arity 1, f1 must be set and f2
      // null, and with arity 2 the other way round.
      EXPECT_EQ(fn.f1 != nullptr, fn.arity == 1);
      EXPECT_EQ(fn.f2 != nullptr, fn.arity == 2);
    }
  }
}

TEST(BuiltinTable, KeysAreDistinct) {
  std::set<uint32_t> keys;
  for (const Builtin& row : builtin_table()) {
    SCOPED_TRACE(std::string(row.name));
    // insert reports false in second when the key is already there, which names the second row of
    // a clashing pair in the trace.
    EXPECT_TRUE(keys.insert(builtin_key(row)).second);
  }
}

TEST(BuiltinTable, EveryRowHasAHandler) {
  for (const Builtin& row : builtin_table()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_NE(row.handler, nullptr);
  }
}

TEST(BuiltinTable, FindsEachFormUnderItsOwnNameCode) {
  for (const Builtin& row : builtin_table()) {
    SCOPED_TRACE(std::string(row.name));
    // A key is the name code plus the number of the kind. Both lookups take the bare name code, so
    // the kind is taken off again first.
    const uint32_t code = builtin_key(row) - static_cast<uint32_t>(row.kind);
    const Builtin* found =
        row.kind == BuiltinKind::kScalar ? find_builtin(code) : find_array_builtin(code);
    EXPECT_EQ(found, &row);
  }
}

TEST(BuiltinTable, UnknownNamesAndScalarOnlyNamesGiveNull) {
  // printf serves as the sample because it has a scalar row but no array row.
  const Builtin* printf_row = nullptr;
  for (const Builtin& row : builtin_table()) {
    if (row.name == "printf") printf_row = &row;
  }
  ASSERT_NE(printf_row, nullptr);
  const uint32_t printf_code = builtin_key(*printf_row);
  EXPECT_EQ(find_array_builtin(printf_code), nullptr);
  // A key one above a scalar key is never a scalar form by accident.
  EXPECT_EQ(find_builtin(printf_code + 1), nullptr);
  EXPECT_EQ(find_builtin(0), nullptr);
}

}  // namespace
}  // namespace qvex::interp
