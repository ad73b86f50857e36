// Element loops of the vector fast path: typed chunk buffers and the operations on them.
#include "interp/vector_kernels.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "interp/cell_arith.h"

namespace qvex::interp::vec {
namespace {

// The mask leaves 0 to 255, which is then read as signed: 200 becomes -56 and -129 becomes 127.
int8_t low_byte(int32_t v) {
  return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

// Integer operation; false for a zero divisor (result 0).
bool int_op(char op, int32_t a, int32_t b, int32_t& r) {
  switch (op) {
    case '+':
      r = wrap_add(a, b);
      return true;
    case '-':
      r = wrap_sub(a, b);
      return true;
    case '*':
      r = wrap_mul(a, b);
      return true;
    case '/':
      // The zero result keeps the output defined, so a loop can go on through the chunk and report
      // the failure at the end.
      if (b == 0) {
        r = 0;
        return false;
      }
      // The quotient 2147483648 does not fit and the division would be undefined, so the minimum
      // divided by -1 gives itself.
      r = (a == std::numeric_limits<int32_t>::min() && b == -1) ? a : a / b;
      return true;
    default:  // '%'
      if (b == 0) {
        r = 0;
        return false;
      }
      // Any remainder by -1 is 0; computing it for the minimum would be undefined like the
      // division.
      r = b == -1 ? 0 : a % b;
      return true;
  }
}

// Floating operation in double; false for a zero divisor. "%" never reaches
// here (it is refused for floating types while planning).
bool real_op(char op, double a, double b, double& r) {
  switch (op) {
    case '+':
      r = a + b;
      return true;
    case '-':
      r = a - b;
      return true;
    case '*':
      r = a * b;
      return true;
    default:
      // Negative zero compares equal to 0.0 and is refused too; a NaN divisor is not, and gives
      // NaN.
      if (b == 0.0) {
        r = 0.0;
        return false;
      }
      r = a / b;
      return true;
  }
}

// The general template has no body, so only the four element types work. Each version reads its
// own member without converting, so T must be the type the scalar really holds.
template <typename T>
T get(Scalar s);
template <>
int8_t get<int8_t>(Scalar s) {
  return s.c;
}
template <>
int32_t get<int32_t>(Scalar s) {
  return s.i;
}
template <>
float get<float>(Scalar s) {
  return s.f;
}
template <>
double get<double>(Scalar s) {
  return s.d;
}

// Element conversion by the scalar rules.
template <typename To, typename From>
To conv(From v) {
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, int8_t>) {
    if constexpr (std::is_floating_point_v<From>) {
      // Floating values reach char through int: 300.7 gives 300 and then 44, while NaN gives
      // INT_MIN and then 0.
      return low_byte(trunc_to_int(static_cast<double>(v)));
    } else {
      return low_byte(static_cast<int32_t>(v));
    }
  } else if constexpr (std::is_same_v<To, int32_t>) {
    if constexpr (std::is_floating_point_v<From>) {
      return trunc_to_int(static_cast<double>(v));
    } else {
      return static_cast<int32_t>(v);
    }
  } else {
    return static_cast<To>(v);
  }
}

// Dispatches `f.template operator()<T>()` on the C++ type of `t`.
template <typename F>
decltype(auto) with_type(ElemType t, F&& f) {
  // All four calls are compiled whatever `t` is, so the callable must be valid for every element
  // type and return the same type for each.
  switch (t) {
    case ElemType::kChar:
      return f.template operator()<int8_t>();
    case ElemType::kInt:
      return f.template operator()<int32_t>();
    case ElemType::kFloat:
      return f.template operator()<float>();
    default:
      return f.template operator()<double>();
  }
}

// One element of a typed operation.
template <typename T>
bool elem_op(char op, T a, T b, T& r) {
  if constexpr (std::is_same_v<T, double>) {
    return real_op(op, a, b, r);
  } else if constexpr (std::is_same_v<T, float>) {
    // Computing in double and narrowing once must match apply() in the loops below, or scalar and
    // vector results could differ in the last bit.
    double v = 0.0;
    const bool ok = real_op(op, a, b, v);
    r = static_cast<float>(v);
    return ok;
  } else {
    int32_t v = 0;
    const bool ok = int_op(op, a, b, v);
    // Char operands are widened to int and the result cut back: 100 + 100 is 200, stored as -56.
    r = std::is_same_v<T, int8_t> ? static_cast<T>(low_byte(v)) : static_cast<T>(v);
    return ok;
  }
}

// The inner loops of floating types, with the operator fixed and the operands
// known not to alias the result, so that they vectorise. Float operands are
// combined in double and rounded once, as the scalar evaluator does.
template <char Op>
inline double apply(double a, double b) {
  if constexpr (Op == '+') return a + b;
  if constexpr (Op == '-') return a - b;
  if constexpr (Op == '*') return a * b;
  // Any operator other than the three above divides, so binary_loop must keep '%' away from here.
  return a / b;
}

// The result must not overlap an operand, or the __restrict promise is broken. The two operands
// may be the same buffer, since both are only read.
template <typename T, char Op>
void loop_vv(T* __restrict o, const T* __restrict a, const T* __restrict b, size_t n) {
  for (size_t k = 0; k < n; ++k) o[k] = static_cast<T>(apply<Op>(a[k], b[k]));
}
// The scalar arrives as double, so a float operand is widened once instead of at every element.
template <typename T, char Op>
void loop_vs(T* __restrict o, const T* __restrict a, double b, size_t n) {
  for (size_t k = 0; k < n; ++k) o[k] = static_cast<T>(apply<Op>(a[k], b));
}
template <typename T, char Op>
void loop_sv(T* __restrict o, double a, const T* __restrict b, size_t n) {
  for (size_t k = 0; k < n; ++k) o[k] = static_cast<T>(apply<Op>(a, b[k]));
}

template <typename T>
bool any_zero(const T* __restrict b, size_t n) {
  bool zero = false;
  // There is no early exit: a loop without a branch can vectorise, and a zero is the rare case.
  for (size_t k = 0; k < n; ++k) zero |= b[k] == 0;
  return zero;
}

template <typename T, char Op>
bool real_loop(T* out, const T* a, bool av, const T* b, bool bv, size_t n) {
  if constexpr (Op == '/') {
    // A zero divisor anywhere is reported; the elements computed then do not matter.
    if (bv ? any_zero(b, n) : b[0] == 0) {
      // Zeros keep the whole chunk defined before the failure is returned.
      for (size_t k = 0; k < n; ++k) out[k] = 0;
      return false;
    }
  }
  // Without its vector flag an operand is one value in element 0 that serves for all n results;
  // testing the flags here keeps them out of the inner loops.
  if (av && bv) {
    loop_vv<T, Op>(out, a, b, n);
  } else if (av) {
    loop_vs<T, Op>(out, a, b[0], n);
  } else if (bv) {
    loop_sv<T, Op>(out, a[0], b, n);
  } else {
    // Two single values need one calculation, which is then spread over the chunk.
    const T v = static_cast<T>(apply<Op>(a[0], b[0]));
    for (size_t k = 0; k < n; ++k) out[k] = v;
  }
  return true;
}

template <typename T, char Op>
bool binary_loop(T* out, const T* a, bool av, const T* b, bool bv, size_t n) {
  // Integer types take the element by element path, because each division needs its own tests for
  // 0 and -1.
  if constexpr (std::is_floating_point_v<T> && Op != '%') {
    return real_loop<T, Op>(out, a, av, b, bv, n);
  } else {
    bool ok = true;
    for (size_t k = 0; k < n; ++k) {
      // The result is gathered without stopping, so every element of `out` is written even after a
      // zero divisor.
      ok &= elem_op<T>(Op, av ? a[k] : a[0], bv ? b[k] : b[0], out[k]);
    }
    return ok;
  }
}

template <typename T>
bool binary_typed(T* out, char op, const T* a, bool av, const T* b, bool bv, size_t n) {
  // Turns the run-time operator into a template argument once per chunk, so the floating loops
  // have no switch per element.
  switch (op) {
    case '+':
      return binary_loop<T, '+'>(out, a, av, b, bv, n);
    case '-':
      return binary_loop<T, '-'>(out, a, av, b, bv, n);
    case '*':
      return binary_loop<T, '*'>(out, a, av, b, bv, n);
    case '/':
      return binary_loop<T, '/'>(out, a, av, b, bv, n);
    default:
      return binary_loop<T, '%'>(out, a, av, b, bv, n);
  }
}

}  // namespace

int elem_size(ElemType t) {
  switch (t) {
    case ElemType::kChar:
      return 1;
    case ElemType::kDouble:
      return 8;
    default:
      return 4;
  }
}

void Buffer::reset(ElemType t, size_t n) {
  type_ = t;
  with_type(t, [&]<typename T>() {
    std::vector<T>* v = nullptr;
    if constexpr (std::is_same_v<T, int8_t>) v = &c_;
    if constexpr (std::is_same_v<T, int32_t>) v = &i_;
    if constexpr (std::is_same_v<T, float>) v = &f_;
    if constexpr (std::is_same_v<T, double>) v = &d_;
    // The vector only grows, so chunks of equal or smaller size reuse the storage. Old elements
    // are not cleared, and growing invalidates pointers taken earlier from data().
    if (v->size() < n) v->resize(n);
  });
}

// Each version returns the vector of T whatever type the last reset named, so callers must ask for
// the type they reset to; another type may be too short or hold old values.
template <>
int8_t* Buffer::data<int8_t>() {
  return c_.data();
}
template <>
int32_t* Buffer::data<int32_t>() {
  return i_.data();
}
template <>
float* Buffer::data<float>() {
  return f_.data();
}
template <>
double* Buffer::data<double>() {
  return d_.data();
}
template <>
const int8_t* Buffer::data<int8_t>() const {
  return c_.data();
}
template <>
const int32_t* Buffer::data<int32_t>() const {
  return i_.data();
}
template <>
const float* Buffer::data<float>() const {
  return f_.data();
}
template <>
const double* Buffer::data<double>() const {
  return d_.data();
}

int32_t trunc_to_int(double v) {
  // Uses the same bounds as the conversion in values.cpp, so both paths store the same number:
  // 2147483647.9 gives 2147483647, and 2147483648.0 gives the minimum.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

Scalar convert_scalar(Scalar v, ElemType from, ElemType to) {
  Scalar r;
  with_type(from, [&]<typename F>() {
    // The source member is read by `from` and only the member of `to` is written: a double 3.9
    // converted to int sets r.i to 3.
    const F x = get<F>(v);
    switch (to) {
      case ElemType::kChar:
        r.c = conv<int8_t>(x);
        break;
      case ElemType::kInt:
        r.i = conv<int32_t>(x);
        break;
      case ElemType::kFloat:
        r.f = conv<float>(x);
        break;
      case ElemType::kDouble:
        r.d = conv<double>(x);
        break;
    }
  });
  return r;
}

bool scalar_binary(char op, ElemType t, Scalar a, Scalar b, Scalar& r) {
  return with_type(t, [&]<typename T>() {
    T out{};
    // Shares elem_op with the integer loops, so a value computed once agrees with one computed per
    // element. After a zero divisor the result member is 0 and the return is false.
    const bool ok = elem_op<T>(op, get<T>(a), get<T>(b), out);
    if constexpr (std::is_same_v<T, int8_t>) r.c = out;
    if constexpr (std::is_same_v<T, int32_t>) r.i = out;
    if constexpr (std::is_same_v<T, float>) r.f = out;
    if constexpr (std::is_same_v<T, double>) r.d = out;
    return ok;
  });
}

void scalar_negate(ElemType t, Scalar a, Scalar& r) {
  switch (t) {
    case ElemType::kChar:
      // Negating -128 gives 128, whose low byte reads as -128 again.
      r.c = low_byte(-static_cast<int32_t>(a.c));
      break;
    case ElemType::kInt:
      r.i = wrap_sub(0, a.i);
      break;
    case ElemType::kFloat:
      // A real sign change, not a subtraction from zero: 0.0 becomes -0.0.
      r.f = -a.f;
      break;
    case ElemType::kDouble:
      r.d = -a.d;
      break;
  }
}

const ElementFunction* element_function(std::string_view name) {
  for (const ElementFunction& f : kMathFunctions) {
    // The name must match exactly. The result points into the table, so the caller has nothing to
    // free, and null means no such function.
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool scalar_call(const ElementFunction& fn, Scalar a, Scalar b, Scalar& r) {
  // This test comes first because such functions take and return int; the others expect arguments
  // already converted to double.
  if (fn.int_argument) {
    r.i = wrap_abs(a.i);
    return true;
  }
  if (fn.arity == 2) {
    r.d = fn.f2(a.d, b.d);
    return true;
  }
  // Outside the domain `r` is left unwritten, so the caller must check the return before using it.
  if (!in_domain(fn, a.d)) return false;
  r.d = fn.f1(a.d);
  return true;
}

void fill(Buffer& out, ElemType t, Scalar v, size_t n) {
  with_type(t, [&]<typename T>() {
    // The buffer is not sized here: it must have been reset to this type with room for n elements,
    // as for the other kernels that write one.
    T* p = out.data<T>();
    const T x = get<T>(v);
    for (size_t k = 0; k < n; ++k) p[k] = x;
  });
}

void fill_index(Buffer& out, int64_t k0, int64_t step, size_t n) {
  int32_t* p = out.data<int32_t>();
  // Computed in 64 bits and narrowed at the end. A negative step counts down: k0 = 10, step = -2
  // and n = 4 give 10, 8, 6, 4.
  for (size_t k = 0; k < n; ++k) p[k] = static_cast<int32_t>(k0 + static_cast<int64_t>(k) * step);
}

void gather(Buffer& out, ElemType t, const uint8_t* data, int64_t first, int64_t step, size_t n) {
  with_type(t, [&]<typename T>() {
    T* p = out.data<T>();
    const uint8_t* src = data + first * static_cast<int64_t>(sizeof(T));
    // Adjacent elements can be copied as one block; other steps, including negative ones, go one
    // at a time.
    if (step == 1) {
      std::memcpy(p, src, n * sizeof(T));
      return;
    }
    // Counted in bytes: for ints with first = 2 and step = 3 the reads start at bytes 8, 20 and
    // 32. memcpy allows for storage that is not aligned for T.
    const int64_t stride = step * static_cast<int64_t>(sizeof(T));
    for (size_t k = 0; k < n; ++k)
      std::memcpy(p + k, src + static_cast<int64_t>(k) * stride, sizeof(T));
  });
}

void negate(Buffer& out, ElemType t, const Buffer& in, size_t n) {
  with_type(t, [&]<typename T>() {
    // Input and output must be different buffers, as __restrict promises.
    T* __restrict o = out.data<T>();
    const T* __restrict a = in.data<T>();
    for (size_t k = 0; k < n; ++k) {
      if constexpr (std::is_same_v<T, int8_t>) {
        o[k] = low_byte(-static_cast<int32_t>(a[k]));
      } else if constexpr (std::is_same_v<T, int32_t>) {
        o[k] = wrap_sub(0, a[k]);
      } else {
        o[k] = -a[k];
      }
    }
  });
}

void convert(Buffer& out, ElemType to, const Buffer& in, ElemType from, size_t n) {
  // The outer dispatch fixes the source type and the inner one the target, so each pair has its
  // own loop and no type test per element.
  with_type(from, [&]<typename F>() {
    const F* a = in.data<F>();
    with_type(to, [&]<typename T>() {
      T* o = out.data<T>();
      for (size_t k = 0; k < n; ++k) o[k] = conv<T>(a[k]);
    });
  });
}

bool binary(Buffer& out, ElemType t, char op, const Buffer& a, bool a_vector, const Buffer& b,
            bool b_vector, size_t n) {
  return with_type(t, [&]<typename T>() {
    // For an operand without its vector flag only element 0 is read, so its buffer need not hold n
    // elements.
    return binary_typed<T>(out.data<T>(), op, a.data<T>(), a_vector, b.data<T>(), b_vector, n);
  });
}

bool call(Buffer& out, const ElementFunction& fn, const Buffer& a, const Buffer* b, size_t n) {
  if (fn.int_argument) {
    int32_t* o = out.data<int32_t>();
    const int32_t* x = a.data<int32_t>();
    for (size_t k = 0; k < n; ++k) o[k] = wrap_abs(x[k]);
    return true;
  }
  double* o = out.data<double>();
  const double* x = a.data<double>();
  if (fn.arity == 2) {
    // `b` is used only here and may be null for functions of one argument.
    const double* y = b->data<double>();
    for (size_t k = 0; k < n; ++k) o[k] = fn.f2(x[k], y[k]);
    return true;
  }
  bool ok = true;
  if (fn.domain != ElementFunction::Domain::kAll) {
    // The whole chunk is tested and then computed anyway; on false the results must not be used.
    for (size_t k = 0; k < n; ++k) ok &= in_domain(fn, x[k]);
  }
  if (fn.f1 == m_exp) {
    // Calling std::exp directly avoids a call through a pointer for each element and lets the
    // compiler vectorise where it can.
    for (size_t k = 0; k < n; ++k) o[k] = std::exp(x[k]);
  } else {
    for (size_t k = 0; k < n; ++k) o[k] = fn.f1(x[k]);
  }
  return ok;
}

// `at` counts elements, not bytes, and `dst` must already have room for at + n of them. The two
// ranges must not overlap, as memcpy requires.
void copy_into(Buffer& dst, size_t at, const Buffer& src, ElemType t, size_t n) {
  with_type(t,
            [&]<typename T>() { std::memcpy(dst.data<T>() + at, src.data<T>(), n * sizeof(T)); });
}

void scatter(uint8_t* data, int64_t first, int64_t step, const Buffer& src, ElemType t, size_t n) {
  with_type(t, [&]<typename T>() {
    const T* p = src.data<T>();
    uint8_t* dst = data + first * static_cast<int64_t>(sizeof(T));
    if (step == 1) {
      std::memcpy(dst, p, n * sizeof(T));
      return;
    }
    // The mirror of gather: ints with first = 2 and step = 3 go to bytes 8, 20 and 32, and the
    // bytes between them stay untouched.
    const int64_t stride = step * static_cast<int64_t>(sizeof(T));
    for (size_t k = 0; k < n; ++k)
      std::memcpy(dst + static_cast<int64_t>(k) * stride, p + k, sizeof(T));
  });
}

void copy_elements(uint8_t* dst, int64_t dshift, ElemType dt, const uint8_t* src, int64_t sshift,
                   ElemType st, int64_t lo, int64_t step, int64_t n, bool downward) {
  with_type(st, [&]<typename S>() {
    with_type(dt, [&]<typename T>() {
      for (int64_t m = 0; m < n; ++m) {
        // Visits indices in loop order, which matters when source and target overlap: lo = 0, step
        // = 2 and n = 4 give 0, 2, 4, 6 going up and 6, 4, 2, 0 going down.
        const int64_t k = lo + (downward ? n - 1 - m : m) * step;
        S v;
        // Each element is read, converted and stored before the next is read. Copying element k to
        // k + 1 upward therefore spreads the first value, as the plain loop does; a block copy
        // would not.
        std::memcpy(&v, src + (sshift + k) * static_cast<int64_t>(sizeof(S)), sizeof(S));
        const T w = conv<T>(v);
        std::memcpy(dst + (dshift + k) * static_cast<int64_t>(sizeof(T)), &w, sizeof(T));
      }
    });
  });
}

}  // namespace qvex::interp::vec
