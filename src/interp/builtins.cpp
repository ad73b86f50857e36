// Built-in function library: the table, its lookup, and the scalar handlers.
#include "interp/builtins.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "interp/binding.h"
#include "interp/builtin_args.h"
#include "interp/cell_arith.h"
#include "interp/errors.h"
#include "interp/fixed_names.h"
#include "interp/format.h"
#include "interp/math_functions.h"
#include "interp/name_code.h"
#include "interp/runtime.h"

namespace qvex::interp {
namespace {

// ---------------------------------------------------------------------------
// Mathematics

TypeCode result_double(ValueCell& r, double v) {
  r = ValueCell::of_double(v);
  return T_DOUBLE;
}

TypeCode result_int(ValueCell& r, int32_t v) {
  r = ValueCell::of_int(v);
  return T_INT;
}

// One handler for every maths built-in with an array form, reading its row of
// kMathFunctions: abs on an int, the others on doubles, a value outside the
// function's domain raising "value out of range".
template <size_t I>
TypeCode math_scalar(Runtime&, const BuiltinCall& call, ValueCell& r) {
  static_assert(I < vec::kMathFunctions.size());
  constexpr const vec::ElementFunction& fn = vec::kMathFunctions[I];
  if constexpr (fn.int_argument) {
    return result_int(r, wrap_abs(call.args[0].cell.i));
  } else if constexpr (fn.arity == 2) {
    return result_double(r, fn.f2(call.args[0].cell.d, call.args[1].cell.d));
  } else {
    const double d = call.args[0].cell.d;
    if (!vec::in_domain(fn, d)) raise_error(ErrorCode::kValueOutOfRange);
    return result_double(r, fn.f1(d));
  }
}

// The argument list of the maths function `fn`'s scalar form.
constexpr ArgList math_arguments(const vec::ElementFunction& fn) {
  if (fn.int_argument) return {ArgForm::kFixed, 1, {ArgClass::kInt}};
  if (fn.arity == 2) return {ArgForm::kFixed, 2, {ArgClass::kDouble, ArgClass::kDouble}};
  return {ArgForm::kFixed, 1, {ArgClass::kDouble}};
}

// ---------------------------------------------------------------------------
// Text conversion and strings

StringArg string_arg(const BuiltinCall& call, size_t k) {
  return StringArg{call.args[k].cell.ref};
}

TypeCode bi_atoi(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const std::string text(string_arg(call, 0).text());
  // atoi is undefined beyond the int range; strtol saturates, and so do we.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  const int32_t n = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return result_int(r, n);
}

TypeCode bi_atof(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const std::string text(string_arg(call, 0).text());
  return result_double(r, std::strtod(text.c_str(), nullptr));
}

TypeCode bi_strlen(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const StringArg s = string_arg(call, 0);
  return result_int(r, static_cast<int32_t>(s.text().size()));
}

// Writes `text` and a zero byte into the destination, from byte `at` on,
// cut so that nothing lands past the destination's storage.
void store_text(const StringArg& dest, size_t at, std::string_view text) {
  std::span<uint8_t> room = dest.writable();
  if (room.empty()) raise_error(ErrorCode::kNullPointer);
  if (at >= room.size()) return;  // no zero byte in the storage: nothing fits after it
  const size_t n = std::min(text.size(), room.size() - at - 1);
  std::memmove(room.data() + at, text.data(), n);
  room[at + n] = 0;
}

TypeCode bi_strcpy(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const StringArg dest = string_arg(call, 0);
  // Copied out first: the source may overlap the destination.
  const std::string src(string_arg(call, 1).text());
  store_text(dest, 0, src);
  return result_int(r, 0);
}

TypeCode bi_strcat(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const StringArg dest = string_arg(call, 0);
  const std::string src(string_arg(call, 1).text());
  store_text(dest, dest.text().size(), src);
  return result_int(r, 0);
}

// ---------------------------------------------------------------------------
// Output

TypeCode bi_puts(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  emit_output_line(rt, string_arg(call, 0).text());
  return result_int(r, 0);
}

TypeCode bi_print(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  std::string line;
  for (size_t k = 0; k < call.texts.size(); ++k) {
    if (k > 0) append_cut(line, " , ");
    append_cut(line, call.texts[k]);
  }
  emit_output_line(rt, line);
  return result_int(r, 0);
}

// The text of a formatting call: the format as written when it has no
// conversion, else its formatted segments joined.
std::string formatted_text(const BuiltinCall& call) {
  if (call.texts.empty()) return std::string(call.format.substr(0, kMaxFormattedText));
  std::string out;
  for (const std::string& piece : call.texts) append_cut(out, piece);
  return out;
}

TypeCode bi_printf(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  emit_output_line(rt, formatted_text(call));
  return result_int(r, 0);
}

TypeCode bi_sprintf(Runtime&, const BuiltinCall& call, ValueCell& r) {
  store_text(string_arg(call, 0), 0, formatted_text(call));
  return result_int(r, 0);
}

// ---------------------------------------------------------------------------
// Memory, sizes and the end of a run

TypeCode bi_malloc(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  const int32_t n = call.args[0].cell.i;
  if (n < 0) raise_error(ErrorCode::kValueOutOfRange);
  r = ValueCell::of_ref(allocate_buffer(rt, n));
  return T_REF;
}

TypeCode bi_free(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  release_buffer(rt, call.args[0].cell.ref.get());
  return result_int(r, 0);
}

// The argument is the TypeCode of the type keyword.
TypeCode bi_sizeof(Runtime&, const BuiltinCall& call, ValueCell& r) {
  const int32_t type = call.args[0].cell.i;
  return result_int(r, type == T_CHAR ? 1 : type == T_DOUBLE ? 8 : 4);
}

TypeCode bi_exit(Runtime&, const BuiltinCall& call, ValueCell&) {
  const int32_t n = call.args[0].cell.i;
  raise_error(n == 0 ? ErrorCode::kExit : ErrorCode::kExitWithError);
}

// ---------------------------------------------------------------------------
// Array forms. The vector planner (vector_plan.cpp) finds a row here and
// reads the call's arguments itself with its own grammar, applying the row's
// element function; called as a handler outside a vectorised loop, an array
// form gives up, which makes the loop run as a plain loop.

TypeCode give_up(Runtime&, const BuiltinCall&, ValueCell&) {
  return T_NOVEC;
}

// "verify": binds the workspace before its arguments are read, so that an
// argument written as Ndat already holds the point count, then compares.
int32_t verify_prologue(Runtime& rt) {
  return verify_bind(rt) ? 1 : 0;
}

TypeCode bi_verify(Runtime& rt, const BuiltinCall& call, ValueCell& r) {
  const bool bound = call.prepared != 0;
  return result_int(
      r, verify_compare(rt, bound, call.args[0].cell.i, call.args[1].cell.i, call.args[2].cell.i));
}

// ---------------------------------------------------------------------------
// The table

constexpr BuiltinKind S = BuiltinKind::kScalar;
constexpr BuiltinKind A = BuiltinKind::kArray;

constexpr ArgList one(ArgClass c) {
  return {ArgForm::kFixed, 1, {c}};
}
constexpr ArgList two(ArgClass a, ArgClass b) {
  return {ArgForm::kFixed, 2, {a, b}};
}
constexpr ArgList of_form(ArgForm form) {
  return {form, 0, {}};
}
constexpr ArgClass kInt = ArgClass::kInt;
constexpr ArgClass kStr = ArgClass::kString;
constexpr ArgList kExitArguments = {ArgForm::kFixed, 1, {kInt}, true};
constexpr ArgList kVerifyArguments = {ArgForm::kFixed, 3, {kInt, kInt, kInt}};

// The scalar forms that have no array form, but for "verify", in name order.
constexpr std::array<Builtin, 13> kOtherScalarRows = {{
    {S, "atof", bi_atof, nullptr, one(kStr)},
    {S, "atoi", bi_atoi, nullptr, one(kStr)},
    {S, "exit", bi_exit, nullptr, kExitArguments},
    {S, "free", bi_free, nullptr, one(ArgClass::kReference)},
    {S, "malloc", bi_malloc, nullptr, one(kInt)},
    {S, "print", bi_print, nullptr, of_form(ArgForm::kPrintList)},
    {S, "printf", bi_printf, nullptr, of_form(ArgForm::kFormatted)},
    {S, "puts", bi_puts, nullptr, one(kStr)},
    {S, "sizeof", bi_sizeof, nullptr, of_form(ArgForm::kTypeName)},
    {S, "sprintf", bi_sprintf, nullptr, of_form(ArgForm::kFormattedInto)},
    {S, "strcat", bi_strcat, nullptr, two(kStr, kStr)},
    {S, "strcpy", bi_strcpy, nullptr, two(kStr, kStr)},
    {S, "strlen", bi_strlen, nullptr, one(kStr)},
}};

constexpr size_t kMathCount = vec::kMathFunctions.size();
constexpr size_t kTableSize = kOtherScalarRows.size() + 2 * kMathCount + 1;

// The scalar rows of the maths functions, each with the handler made for its row.
template <size_t... I>
constexpr std::array<Builtin, sizeof...(I)> math_scalar_rows(std::index_sequence<I...>) {
  return {Builtin{S, vec::kMathFunctions[I].name, math_scalar<I>, nullptr,
                  math_arguments(vec::kMathFunctions[I])}...};
}

// The library: the scalar forms in name order (the other ones merged with the
// scalar form of each row of kMathFunctions, so that the common ones are found
// early), the array form of each maths function carrying its element
// function, then "verify". Both forms of a maths built-in come from its row.
constexpr std::array<Builtin, kTableSize> kTable = [] {
  std::array<Builtin, kTableSize> t{};
  const auto maths = math_scalar_rows(std::make_index_sequence<kMathCount>());
  size_t k = 0;
  size_t a = 0;
  size_t b = 0;
  while (a < kOtherScalarRows.size() || b < maths.size()) {
    const bool other_first = b == maths.size() || (a < kOtherScalarRows.size() &&
                                                   kOtherScalarRows[a].name < maths[b].name);
    t[k++] = other_first ? kOtherScalarRows[a++] : maths[b++];
  }
  for (const vec::ElementFunction& fn : vec::kMathFunctions)
    t[k++] = {A, fn.name, give_up, &fn, {}, nullptr};
  t[k] = {S, "verify", bi_verify, nullptr, kVerifyArguments, verify_prologue};
  return t;
}();

// No maths function is also written out as another scalar form, and those
// are in name order.
constexpr bool maths_rows_stand_alone() {
  for (size_t i = 0; i < kOtherScalarRows.size(); ++i) {
    const Builtin& row = kOtherScalarRows[i];
    if (vec::math_index(row.name) != kMathCount || row.name == "verify") return false;
    if (i > 0 && !(kOtherScalarRows[i - 1].name < row.name)) return false;
  }
  return true;
}
static_assert(maths_rows_stand_alone(), "a maths built-in is also an other scalar row");

// Every row's name is one of the fixed names of every program, and every
// fixed built-in name has a scalar row (the name table gives each its code).
constexpr bool names_are_the_fixed_names() {
  for (const Builtin& row : kTable) {
    bool listed = false;
    for (std::string_view name : kBuiltinNames) listed = listed || name == row.name;
    if (!listed) return false;
  }
  for (std::string_view name : kBuiltinNames) {
    bool found = false;
    for (const Builtin& row : kTable) found = found || (row.kind == S && row.name == name);
    if (!found) return false;
  }
  return true;
}
static_assert(names_are_the_fixed_names(), "the built-in table and kBuiltinNames differ");

constexpr bool fixed_lists_fit() {
  for (const Builtin& row : kTable)
    if (row.args.count > kMaxFixedArguments) return false;
  return true;
}
static_assert(fixed_lists_fit(), "a built-in takes more arguments than a call can hold");

struct Codes {
  std::array<uint32_t, kTable.size()> name{};
};

const Codes& codes() {
  static const Codes c = [] {
    Codes r;
    for (size_t i = 0; i < kTable.size(); ++i) r.name[i] = name_code(kTable[i].name);
    return r;
  }();
  return c;
}

const Builtin* find(uint32_t code, BuiltinKind kind) {
  const Codes& c = codes();
  for (size_t i = 0; i < kTable.size(); ++i) {
    if (c.name[i] == code && kTable[i].kind == kind) return &kTable[i];
  }
  return nullptr;
}

}  // namespace

std::span<const Builtin> builtin_table() {
  return kTable;
}

uint32_t builtin_key(const Builtin& row) {
  return name_code(row.name) + static_cast<uint32_t>(row.kind);
}

const Builtin* find_builtin(uint32_t code) {
  return find(code, BuiltinKind::kScalar);
}

const Builtin* find_array_builtin(uint32_t code) {
  return find(code, BuiltinKind::kArray);
}

}  // namespace qvex::interp
