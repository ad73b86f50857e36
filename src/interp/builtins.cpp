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
#include "interp/format.h"
#include "interp/math_functions.h"
#include "interp/name_code.h"
#include "interp/name_table.h"
#include "interp/runtime.h"
#include "interp/token_codes.h"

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
TypeCode math_scalar(Runtime& rt, ValueCell& r) {
  static_assert(I < vec::kMathFunctions.size());
  constexpr const vec::ElementFunction& fn = vec::kMathFunctions[I];
  if constexpr (fn.int_argument) {
    return result_int(r, wrap_abs(fetch_int(rt, ArgPosition::kOnly)));
  } else if constexpr (fn.arity == 2) {
    const double a = fetch_double(rt, ArgPosition::kFirst);
    const double b = fetch_double(rt, ArgPosition::kLast);
    return result_double(r, fn.f2(a, b));
  } else {
    const double d = fetch_double(rt, ArgPosition::kOnly);
    if (!vec::in_domain(fn, d)) raise_error(ErrorCode::kValueOutOfRange);
    return result_double(r, fn.f1(d));
  }
}

// ---------------------------------------------------------------------------
// Text conversion and strings

TypeCode bi_atoi(Runtime& rt, ValueCell& r) {
  const std::string text(fetch_string(rt, ArgPosition::kOnly).text());
  // atoi is undefined beyond the int range; strtol saturates, and so do we.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  const int32_t n = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return result_int(r, n);
}

TypeCode bi_atof(Runtime& rt, ValueCell& r) {
  const std::string text(fetch_string(rt, ArgPosition::kOnly).text());
  return result_double(r, std::strtod(text.c_str(), nullptr));
}

TypeCode bi_strlen(Runtime& rt, ValueCell& r) {
  const StringArg s = fetch_string(rt, ArgPosition::kOnly);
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

TypeCode bi_strcpy(Runtime& rt, ValueCell& r) {
  const StringArg dest = fetch_string(rt, ArgPosition::kFirst);
  // Copied out first: the source may overlap the destination.
  const std::string src(fetch_string(rt, ArgPosition::kLast).text());
  store_text(dest, 0, src);
  return result_int(r, 0);
}

TypeCode bi_strcat(Runtime& rt, ValueCell& r) {
  const StringArg dest = fetch_string(rt, ArgPosition::kFirst);
  const std::string src(fetch_string(rt, ArgPosition::kLast).text());
  store_text(dest, dest.text().size(), src);
  return result_int(r, 0);
}

// ---------------------------------------------------------------------------
// Output

TypeCode bi_puts(Runtime& rt, ValueCell& r) {
  const StringArg s = fetch_string(rt, ArgPosition::kOnly);
  emit_output_line(rt, s.text());
  return result_int(r, 0);
}

TypeCode bi_print(Runtime& rt, ValueCell& r) {
  expect_open(rt);
  std::string line;
  if (!next_is_close(rt)) {
    for (bool first = true;; first = false) {
      ValueCell v;
      const TypeCode t = eval_argument(rt, v);
      if (!first) append_cut(line, " , ");
      append_cut(line, format_print_item(to_format_arg(v, t)));
      if (!take_comma(rt)) break;
    }
    expect_close(rt);
  }
  emit_output_line(rt, line);
  return result_int(r, 0);
}

[[noreturn]] void raise_format_fault(FormatFault f) {
  switch (f) {
    case FormatFault::kNotAString:
      raise_error(ErrorCode::kNotString);
    case FormatFault::kNullString:
      raise_error(ErrorCode::kNullPointer);
    default:
      raise_error(ErrorCode::kParameterError);
  }
}

// Formats the argument list that follows a format whose text is `format`;
// the token after the format has not been read yet. Ends after the ")".
std::string format_arguments(Runtime& rt, std::string_view format) {
  const std::vector<std::string_view> segments = split_segments(format);
  if (segments.empty()) {
    // The comma after the format is needed only when arguments follow.
    take_comma(rt);
    expect_close(rt);
    return std::string(format.substr(0, kMaxFormattedText));
  }
  expect_comma(rt);
  std::string out;
  for (size_t k = 0; k < segments.size(); ++k) {
    ValueCell v;
    const TypeCode t = eval_argument(rt, v);
    const SegmentResult seg = format_segment(segments[k], to_format_arg(v, t));
    if (seg.fault != FormatFault::kNone) raise_format_fault(seg.fault);
    append_cut(out, seg.text);
    if (k + 1 < segments.size()) expect_comma(rt);
  }
  expect_close(rt);
  return out;
}

TypeCode bi_printf(Runtime& rt, ValueCell& r) {
  expect_open(rt);
  ValueCell f;
  const TypeCode t = eval_argument(rt, f);
  if (t != T_REF) raise_error(ErrorCode::kPointerExpected);
  const std::string format(reference_text(f));
  emit_output_line(rt, format_arguments(rt, format));
  return result_int(r, 0);
}

TypeCode bi_sprintf(Runtime& rt, ValueCell& r) {
  const StringArg dest = fetch_destination(rt, ArgPosition::kFirst);
  // The format is a string variable or a literal, never an expression.
  const std::string format(fetch_format_variable(rt));
  store_text(dest, 0, format_arguments(rt, format));
  return result_int(r, 0);
}

// ---------------------------------------------------------------------------
// Memory, sizes and the end of a run

TypeCode bi_malloc(Runtime& rt, ValueCell& r) {
  const int32_t n = fetch_int(rt, ArgPosition::kOnly);
  if (n < 0) raise_error(ErrorCode::kValueOutOfRange);
  r = ValueCell::of_ref(allocate_buffer(rt, n));
  return T_REF;
}

TypeCode bi_free(Runtime& rt, ValueCell& r) {
  ValueCell p;
  fetch_reference(rt, ArgPosition::kOnly, p);
  release_buffer(rt, p.ref.get());
  return result_int(r, 0);
}

TypeCode bi_sizeof(Runtime& rt, ValueCell& r) {
  return result_int(r, read_sizeof_type(rt));
}

TypeCode bi_exit(Runtime& rt, ValueCell&) {
  const int32_t n = fetch_int(rt, ArgPosition::kOnly);
  expect_semicolon_follows(rt);
  raise_error(n == 0 ? ErrorCode::kExit : ErrorCode::kExitWithError);
}

// ---------------------------------------------------------------------------
// Array forms. The vector planner (vector_plan.cpp) finds a row here and
// reads the call's arguments itself with its own grammar, applying the row's
// element function; called as a handler outside a vectorised loop, an array
// form gives up, which makes the loop run as a plain loop.

TypeCode give_up(Runtime&, ValueCell&) {
  return T_NOVEC;
}

// "verify": binds the workspace first, so that an argument written as Ndat
// already holds the point count, then compares.
TypeCode bi_verify(Runtime& rt, ValueCell& r) {
  const bool bound = verify_bind(rt);
  const int32_t ndat = fetch_int(rt, ArgPosition::kFirst);
  const int32_t nparam = fetch_int(rt, ArgPosition::kMiddle);
  const int32_t nadd = fetch_int(rt, ArgPosition::kLast);
  return result_int(r, verify_compare(rt, bound, ndat, nparam, nadd));
}

// ---------------------------------------------------------------------------
// The table

constexpr BuiltinKind S = BuiltinKind::kScalar;
constexpr BuiltinKind A = BuiltinKind::kArray;

// The scalar forms that have no array form, but for "verify", in name order.
constexpr std::array<Builtin, 13> kOtherScalarRows = {{
    {S, "atof", bi_atof},
    {S, "atoi", bi_atoi},
    {S, "exit", bi_exit},
    {S, "free", bi_free},
    {S, "malloc", bi_malloc},
    {S, "print", bi_print},
    {S, "printf", bi_printf},
    {S, "puts", bi_puts},
    {S, "sizeof", bi_sizeof},
    {S, "sprintf", bi_sprintf},
    {S, "strcat", bi_strcat},
    {S, "strcpy", bi_strcpy},
    {S, "strlen", bi_strlen},
}};

constexpr size_t kMathCount = vec::kMathFunctions.size();
constexpr size_t kTableSize = kOtherScalarRows.size() + 2 * kMathCount + 1;

// The scalar rows of the maths functions, each with the handler made for its row.
template <size_t... I>
constexpr std::array<Builtin, sizeof...(I)> math_scalar_rows(std::index_sequence<I...>) {
  return {Builtin{S, vec::kMathFunctions[I].name, math_scalar<I>, nullptr}...};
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
  for (const vec::ElementFunction& fn : vec::kMathFunctions) t[k++] = {A, fn.name, give_up, &fn};
  t[k] = {S, "verify", bi_verify, nullptr};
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

// The built-ins are found by the name codes of their spellings, so those
// codes must differ from each other's and from the keywords' (the name table
// then gives them those codes, before any name of a program).
constexpr bool fixed_codes_are_distinct() {
  for (size_t i = 0; i < kTable.size(); ++i) {
    const uint32_t code = name_code(kTable[i].name);
    for (const auto& k : kKeywords)
      if (k.code == code) return false;
    for (std::string_view fixed : {std::string_view("main"), std::string_view("fitfunc")})
      if (name_code(fixed) == code) return false;
    for (size_t j = 0; j < i; ++j)
      if (kTable[j].name != kTable[i].name && name_code(kTable[j].name) == code) return false;
  }
  return true;
}
static_assert(fixed_codes_are_distinct(), "a built-in's name code is another fixed name's");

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

void add_fixed_names(NameTable& names) {
  for (const Builtin& row : kTable) names.add_fixed(row.name);
  names.add_fixed("main");
  names.add_fixed("fitfunc");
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
