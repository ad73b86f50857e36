// Element loops of the vector fast path: typed chunk buffers and the operations on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/math_functions.h"

namespace qvex::interp::vec {

// Element types in widening order (the wider of two operands is the larger).
enum class ElemType : uint8_t { kChar = 1, kInt = 2, kFloat = 3, kDouble = 4 };

// Elements per chunk: the operands of one statement are evaluated this many
// elements at a time, so they stay in the cache whatever the range.
inline constexpr size_t kChunk = 512;

int elem_size(ElemType t);

// A scalar of one of the element types; only the member of its type counts.
struct Scalar {
  int8_t c = 0;
  int32_t i = 0;
  float f = 0.0f;
  double d = 0.0;
  static Scalar of_char(int8_t v) {
    Scalar s;
    s.c = v;
    return s;
  }
  static Scalar of_int(int32_t v) {
    Scalar s;
    s.i = v;
    return s;
  }
  static Scalar of_double(double v) {
    Scalar s;
    s.d = v;
    return s;
  }
};

// A run of elements of one type. Storage is kept when the buffer is reset for
// another statement, so a loop allocates only when it meets a longer range.
class Buffer {
 public:
  void reset(ElemType t, size_t n);
  ElemType type() const { return type_; }
  template <typename T>
  T* data();
  template <typename T>
  const T* data() const;

 private:
  ElemType type_ = ElemType::kInt;
  std::vector<int8_t> c_;
  std::vector<int32_t> i_;
  std::vector<float> f_;
  std::vector<double> d_;
};

// Conversion, arithmetic and negation by the scalar evaluator's rules: char and
// int wrap around, float results are rounded to single precision, float and
// double go to char and int by truncation toward zero (values outside the int
// range, and NaN, give the most negative int). Division and "%" by zero
// return false (the result is then 0).
int32_t trunc_to_int(double v);
Scalar convert_scalar(Scalar v, ElemType from, ElemType to);
bool scalar_binary(char op, ElemType t, Scalar a, Scalar b, Scalar& r);
void scalar_negate(ElemType t, Scalar a, Scalar& r);

// The element function of the built-in `name` (kMathFunctions), or null.
const ElementFunction* element_function(std::string_view name);
// Applies `fn` to scalars (doubles, or an int for "abs"); false outside its domain.
bool scalar_call(const ElementFunction& fn, Scalar a, Scalar b, Scalar& r);

// Chunk operations. Buffers hold `n` elements of the type given.
void fill(Buffer& out, ElemType t, Scalar v, size_t n);
void fill_index(Buffer& out, int64_t k0, int64_t step, size_t n);
// Elements first, first + step, ... of typed storage at `data`.
void gather(Buffer& out, ElemType t, const uint8_t* data, int64_t first, int64_t step, size_t n);
void negate(Buffer& out, ElemType t, const Buffer& in, size_t n);
void convert(Buffer& out, ElemType to, const Buffer& in, ElemType from, size_t n);
// Operands of type t; a scalar operand (`*_vector` false) is element 0 of its buffer.
// False when a divisor element is 0 (those results are 0).
bool binary(Buffer& out, ElemType t, char op, const Buffer& a, bool a_vector, const Buffer& b,
            bool b_vector, size_t n);
// False when an element lies outside the function's domain.
bool call(Buffer& out, const ElementFunction& fn, const Buffer& a, const Buffer* b, size_t n);
// Copies n elements of `src` into `dst` from element `at` on.
void copy_into(Buffer& dst, size_t at, const Buffer& src, ElemType t, size_t n);
// Stores n elements of `src` at elements first, first + step, ... of `data`.
void scatter(uint8_t* data, int64_t first, int64_t step, const Buffer& src, ElemType t, size_t n);
// dst[dshift + k] = src[sshift + k] converted, element by element for the n
// values k of the range in the plain loop's order (downward: from the top).
void copy_elements(uint8_t* dst, int64_t dshift, ElemType dt, const uint8_t* src, int64_t sshift,
                   ElemType st, int64_t lo, int64_t step, int64_t n, bool downward);

}  // namespace qvex::interp::vec
