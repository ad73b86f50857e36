// Element loops of the vector fast path: the same results as the scalar rules, element by element.
#include "interp/vector_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qvex::interp::vec {
namespace {

// The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int. Dividing it
// by -1 is undefined in C++, yet here it must give itself with remainder 0. Other rows fix
// truncation toward zero: -7 / 2 is -3, leaving -1.
TEST(VectorKernels, IntArithmeticWrapsAndTruncates) {
  struct Case {
    char op;
    int32_t a, b, r;
    bool ok;
  } cases[] = {
      {'+', 2147483647, 1, -2147483647 - 1, true},
      {'-', -2147483647 - 1, 1, 2147483647, true},
      {'*', 65536, 65536, 0, true},
      {'/', 7, 2, 3, true},
      {'/', -7, 2, -3, true},
      {'/', -2147483647 - 1, -1, -2147483647 - 1, true},
      {'%', -7, 2, -1, true},
      {'%', -2147483647 - 1, -1, 0, true},
      {'/', 7, 0, 0, false},
      {'%', 7, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << c.op << c.b);
    Scalar r;
    EXPECT_EQ(scalar_binary(c.op, ElemType::kInt, Scalar::of_int(c.a), Scalar::of_int(c.b), r),
              c.ok);
    // Compared for the refused rows too: a zero divisor must return false and leave 0 as the
    // result.
    EXPECT_EQ(r.i, c.r);
    // The chunk loop gives the same element.
    Buffer a, b, out;
    a.reset(ElemType::kInt, 3);
    b.reset(ElemType::kInt, 3);
    out.reset(ElemType::kInt, 3);
    for (int k = 0; k < 3; ++k) {
      a.data<int32_t>()[k] = c.a;
      b.data<int32_t>()[k] = c.b;
    }
    EXPECT_EQ(binary(out, ElemType::kInt, c.op, a, true, b, true, 3), c.ok);
    // The last of three equal elements is checked, so a loop that stops short shows up.
    EXPECT_EQ(out.data<int32_t>()[2], c.r);
  }
}

// The result stays in the operand type: 127 + 1 becomes -128 and 16 * 16 = 256 becomes 0 instead
// of growing into an int.
TEST(VectorKernels, CharAndFloatKeepTheirWidth) {
  Scalar r;
  ASSERT_TRUE(scalar_binary('+', ElemType::kChar, Scalar::of_char(127), Scalar::of_char(1), r));
  EXPECT_EQ(r.c, -128);
  ASSERT_TRUE(scalar_binary('*', ElemType::kChar, Scalar::of_char(16), Scalar::of_char(16), r));
  EXPECT_EQ(r.c, 0);
  Scalar a, b;
  a.f = 1.0f;
  b.f = 3.0f;
  ASSERT_TRUE(scalar_binary('/', ElemType::kFloat, a, b, r));
  EXPECT_EQ(r.f, 1.0f / 3.0f);
}

// C++ leaves an out-of-range double to int conversion undefined, so the table fixes the answer:
// 1e10 and NaN give the smallest int. The char column agrees with going through int and keeping
// the low byte: 300 - 256 = 44, and the smallest int has a low byte of 0.
TEST(VectorKernels, ConversionsFollowTheScalarRules) {
  struct Case {
    double from;
    int32_t to_int;
    int8_t to_char;
  } cases[] = {
      {3.9, 3, 3},
      {-3.9, -3, -3},
      {300.0, 300, 44},
      {1e10, std::numeric_limits<int32_t>::min(), 0},
      {std::nan(""), std::numeric_limits<int32_t>::min(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(convert_scalar(Scalar::of_double(c.from), ElemType::kDouble, ElemType::kInt).i,
              c.to_int);
    EXPECT_EQ(convert_scalar(Scalar::of_double(c.from), ElemType::kDouble, ElemType::kChar).c,
              c.to_char);
  }
  EXPECT_EQ(convert_scalar(Scalar::of_int(300), ElemType::kInt, ElemType::kChar).c, 44);
  EXPECT_EQ(convert_scalar(Scalar::of_char(-5), ElemType::kChar, ElemType::kDouble).d, -5.0);
}

// The zero sits at index 2, so four elements fail while the same buffers pass with a count of 2:
// elements beyond the count must not be checked.
TEST(VectorKernels, DivisionByAZeroElementIsReported) {
  Buffer a, b, out;
  a.reset(ElemType::kDouble, 4);
  b.reset(ElemType::kDouble, 4);
  out.reset(ElemType::kDouble, 4);
  const double av[] = {1, 2, 3, 4}, bv[] = {1, 2, 0, 4};
  std::memcpy(a.data<double>(), av, sizeof av);
  std::memcpy(b.data<double>(), bv, sizeof bv);
  EXPECT_FALSE(binary(out, ElemType::kDouble, '/', a, true, b, true, 4));
  EXPECT_TRUE(binary(out, ElemType::kDouble, '/', a, true, b, true, 2));
  EXPECT_EQ(out.data<double>()[1], 1.0);
}

// Values at the edge are the interesting ones: sqrt accepts exactly 0, and acos refuses 1.0000001,
// just past 1. In the buffer form, the -1 at index 2 matters only once the count reaches 3.
TEST(VectorKernels, ElementFunctionsCheckTheirDomain) {
  const ElementFunction* sqrt_fn = element_function("sqrt");
  const ElementFunction* acos_fn = element_function("acos");
  ASSERT_NE(sqrt_fn, nullptr);
  ASSERT_NE(acos_fn, nullptr);
  // A name with no element form gives null, so a caller has to test the result before using it.
  EXPECT_EQ(element_function("printf"), nullptr);
  Scalar r;
  EXPECT_FALSE(scalar_call(*sqrt_fn, Scalar::of_double(-1.0), {}, r));
  EXPECT_TRUE(scalar_call(*sqrt_fn, Scalar::of_double(0.0), {}, r));
  EXPECT_EQ(r.d, 0.0);
  EXPECT_FALSE(scalar_call(*acos_fn, Scalar::of_double(1.0000001), {}, r));
  Buffer x, out;
  x.reset(ElemType::kDouble, 3);
  out.reset(ElemType::kDouble, 3);
  const double xv[] = {4, 9, -1};
  std::memcpy(x.data<double>(), xv, sizeof xv);
  EXPECT_TRUE(call(out, *sqrt_fn, x, nullptr, 2));
  EXPECT_EQ(out.data<double>()[1], 3.0);
  EXPECT_FALSE(call(out, *sqrt_fn, x, nullptr, 3));
}

TEST(VectorKernels, GatherAndScatterFollowTheStep) {
  std::vector<double> data = {0, 1, 2, 3, 4, 5, 6, 7};
  Buffer b;
  b.reset(ElemType::kDouble, 3);
  // Start 1, step 3, three elements: indexes 1, 4 and 7 are packed into the buffer side by side.
  gather(b, ElemType::kDouble, reinterpret_cast<uint8_t*>(data.data()), 1, 3, 3);
  EXPECT_EQ(b.data<double>()[0], 1);
  EXPECT_EQ(b.data<double>()[2], 7);
  scatter(reinterpret_cast<uint8_t*>(data.data()), 0, 2, b, ElemType::kDouble, 3);
  // Scatter put 1, 4, 7 at indexes 0, 2, 4. Comparing the whole vector also proves that the
  // skipped elements kept their values.
  EXPECT_EQ(data, (std::vector<double>{1, 1, 4, 3, 7, 5, 6, 7}));
}

TEST(VectorKernels, CopiesRunInTheLoopsOrder) {
  // y[k] = y[k + 1] for k = 2, 1, 0 (a downward loop) carries the value down.
  std::vector<int32_t> y = {0, 1, 2, 3};
  auto* p = reinterpret_cast<uint8_t*>(y.data());
  // Source and destination are the same storage, one element apart. y[2] takes 3 from y[3], then
  // y[1] takes that new 3, then y[0] does. A block move would give 1, 2, 3, 3 here, so the order
  // of the element copies is part of the result.
  copy_elements(p, 0, ElemType::kInt, p, 1, ElemType::kInt, 0, 1, 3, true);
  EXPECT_EQ(y, (std::vector<int32_t>{3, 3, 3, 3}));
  // Upward, y[k] = y[k + 1] shifts.
  y = {0, 1, 2, 3};
  copy_elements(p, 0, ElemType::kInt, p, 1, ElemType::kInt, 0, 1, 3, false);
  EXPECT_EQ(y, (std::vector<int32_t>{1, 2, 3, 3}));
}

}  // namespace
}  // namespace qvex::interp::vec
