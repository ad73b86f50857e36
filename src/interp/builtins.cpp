// Built-in function library: the table and its lookup.
#include "interp/builtins.h"

#include <array>
#include <cstddef>

namespace qvex::interp {
namespace {

// Name code of an identifier (the 32-bit hash the encoder gives every name).
// Kept here until the shared name-code module replaces it.
constexpr uint32_t local_name_code(std::string_view text) {
  const size_t n = text.size() < 20 ? text.size() : 20;
  uint32_t sum = 0;
  size_t k = 0;
  for (; k + 1 < n; k += 2) {
    const int32_t a = static_cast<int32_t>(static_cast<signed char>(text[k])) * 256;
    uint32_t t = static_cast<uint32_t>(a + static_cast<signed char>(text[k + 1]));
    t = t * t;
    t = (t & 0xFFFFFFu) >> 8;
    sum += t << (k / 2);
  }
  if (n % 2 == 1) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[n - 1])) * 256);
  }
  for (int shift = 0; shift < 32; shift += 8) {
    if (((sum >> shift) & 0xFFu) == 0) sum |= 1u << shift;
  }
  return sum;
}

constexpr BuiltinKind S = BuiltinKind::kScalar;
constexpr BuiltinKind A = BuiltinKind::kArray;

// The library, in table order. Handlers are filled in by the modules that
// implement them.
constexpr std::array<Builtin, 48> kTable = {{
    {S, "abs", nullptr},    {S, "acos", nullptr},    {S, "asin", nullptr},   {S, "atan", nullptr},
    {S, "atan2", nullptr},  {S, "atoi", nullptr},    {S, "atof", nullptr},   {S, "ceil", nullptr},
    {S, "cos", nullptr},    {S, "exit", nullptr},    {S, "exp", nullptr},    {S, "fabs", nullptr},
    {S, "floor", nullptr},  {S, "fmod", nullptr},    {S, "free", nullptr},   {S, "log", nullptr},
    {S, "log10", nullptr},  {S, "malloc", nullptr},  {S, "pow", nullptr},    {S, "print", nullptr},
    {S, "printf", nullptr}, {S, "puts", nullptr},    {S, "sin", nullptr},    {S, "sqrt", nullptr},
    {S, "sizeof", nullptr}, {S, "sprintf", nullptr}, {S, "strcat", nullptr}, {S, "strcpy", nullptr},
    {S, "strlen", nullptr}, {S, "tan", nullptr},     {A, "abs", nullptr},    {A, "acos", nullptr},
    {A, "asin", nullptr},   {A, "atan", nullptr},    {A, "atan2", nullptr},  {A, "ceil", nullptr},
    {A, "cos", nullptr},    {A, "exp", nullptr},     {A, "fabs", nullptr},   {A, "floor", nullptr},
    {A, "fmod", nullptr},   {A, "log", nullptr},     {A, "log10", nullptr},  {A, "pow", nullptr},
    {A, "sin", nullptr},    {A, "sqrt", nullptr},    {A, "tan", nullptr},    {S, "verify", nullptr},
}};

struct Codes {
  std::array<uint32_t, kTable.size()> name{};
};

const Codes& codes() {
  static const Codes c = [] {
    Codes r;
    for (size_t i = 0; i < kTable.size(); ++i) r.name[i] = local_name_code(kTable[i].name);
    return r;
  }();
  return c;
}

const Builtin* find(uint32_t name_code, BuiltinKind kind) {
  const Codes& c = codes();
  for (size_t i = 0; i < kTable.size(); ++i) {
    if (c.name[i] == name_code && kTable[i].kind == kind) return &kTable[i];
  }
  return nullptr;
}

}  // namespace

std::span<const Builtin> builtin_table() {
  return kTable;
}

uint32_t builtin_key(const Builtin& row) {
  return local_name_code(row.name) + static_cast<uint32_t>(row.kind);
}

const Builtin* find_builtin(uint32_t name_code) {
  return find(name_code, BuiltinKind::kScalar);
}

const Builtin* find_array_builtin(uint32_t name_code) {
  return find(name_code, BuiltinKind::kArray);
}

}  // namespace qvex::interp
