// The maths built-ins that have an array form: one table of their element
// functions (name, arguments, domain and a double(double) or
// double(double, double) wrapper), read by the scalar handlers, by the array
// rows of the built-in table and by the vector kernels alike.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace qvex::interp::vec {

struct ElementFunction {
  enum class Domain { kAll, kUnit, kNonNegative };
  std::string_view name;
  int arity = 1;
  bool int_argument = false;  // "abs": int in, int out (wrapping, no wrapper)
  Domain domain = Domain::kAll;
  double (*f1)(double) = nullptr;
  double (*f2)(double, double) = nullptr;
};

// Whether `d` lies in the domain of `fn` (a NaN lies in every domain: the
// function gives NaN).
constexpr bool in_domain(const ElementFunction& fn, double d) {
  switch (fn.domain) {
    case ElementFunction::Domain::kUnit:
      return !(d < -1.0 || d > 1.0);
    case ElementFunction::Domain::kNonNegative:
      return !(d < 0.0);
    default:
      return true;
  }
}

// The wrappers: one address per function, shared by every table and kernel.
inline double m_acos(double d) {
  return std::acos(d);
}
inline double m_asin(double d) {
  return std::asin(d);
}
inline double m_atan(double d) {
  return std::atan(d);
}
inline double m_ceil(double d) {
  return std::ceil(d);
}
inline double m_cos(double d) {
  return std::cos(d);
}
inline double m_exp(double d) {
  return std::exp(d);
}
inline double m_fabs(double d) {
  return std::fabs(d);
}
inline double m_floor(double d) {
  return std::floor(d);
}
inline double m_log(double d) {
  return std::log(d);
}
inline double m_log10(double d) {
  return std::log10(d);
}
inline double m_sin(double d) {
  return std::sin(d);
}
inline double m_sqrt(double d) {
  return std::sqrt(d);
}
inline double m_tan(double d) {
  return std::tan(d);
}
inline double m_atan2(double a, double b) {
  return std::atan2(a, b);
}
inline double m_fmod(double a, double b) {
  return std::fmod(a, b);
}
inline double m_pow(double a, double b) {
  return std::pow(a, b);
}

// In name order, as the array rows of the built-in table.
inline constexpr std::array<ElementFunction, 17> kMathFunctions = {{
    {"abs", 1, true, ElementFunction::Domain::kAll, nullptr, nullptr},
    {"acos", 1, false, ElementFunction::Domain::kUnit, m_acos, nullptr},
    {"asin", 1, false, ElementFunction::Domain::kUnit, m_asin, nullptr},
    {"atan", 1, false, ElementFunction::Domain::kAll, m_atan, nullptr},
    {"atan2", 2, false, ElementFunction::Domain::kAll, nullptr, m_atan2},
    {"ceil", 1, false, ElementFunction::Domain::kAll, m_ceil, nullptr},
    {"cos", 1, false, ElementFunction::Domain::kAll, m_cos, nullptr},
    {"exp", 1, false, ElementFunction::Domain::kAll, m_exp, nullptr},
    {"fabs", 1, false, ElementFunction::Domain::kAll, m_fabs, nullptr},
    {"floor", 1, false, ElementFunction::Domain::kAll, m_floor, nullptr},
    {"fmod", 2, false, ElementFunction::Domain::kAll, nullptr, m_fmod},
    {"log", 1, false, ElementFunction::Domain::kAll, m_log, nullptr},
    {"log10", 1, false, ElementFunction::Domain::kAll, m_log10, nullptr},
    {"pow", 2, false, ElementFunction::Domain::kAll, nullptr, m_pow},
    {"sin", 1, false, ElementFunction::Domain::kAll, m_sin, nullptr},
    {"sqrt", 1, false, ElementFunction::Domain::kNonNegative, m_sqrt, nullptr},
    {"tan", 1, false, ElementFunction::Domain::kAll, m_tan, nullptr},
}};

// The index of `name` in kMathFunctions (its size when there is none).
constexpr size_t math_index(std::string_view name) {
  for (size_t i = 0; i < kMathFunctions.size(); ++i)
    if (kMathFunctions[i].name == name) return i;
  return kMathFunctions.size();
}

// Sorted, distinct names; abs alone takes an int, and only one argument.
// (Whether each row has the wrapper of its arity is a test: addresses of
// functions do not compare in a constant expression in every build.)
constexpr bool math_functions_are_well_formed() {
  for (size_t i = 0; i < kMathFunctions.size(); ++i) {
    const ElementFunction& f = kMathFunctions[i];
    if (i > 0 && !(kMathFunctions[i - 1].name < f.name)) return false;
    if (f.arity != 1 && f.arity != 2) return false;
    if (f.int_argument != (f.name == "abs") || (f.int_argument && f.arity != 1)) return false;
  }
  return true;
}
static_assert(math_functions_are_well_formed(), "the maths function table is malformed");

}  // namespace qvex::interp::vec
