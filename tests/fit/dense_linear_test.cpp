// Householder QR, the damped solve and the Jacobi SVD against matrices whose answers are known.
#include "fit/dense_linear.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace qvex {
namespace {

// Rows of a small matrix, written as they are read.
using Rows = std::vector<std::vector<double>>;

Matrix from_rows(const Rows& rows) {
  Matrix a(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.cols; ++j) a.at(i, j) = rows[i][j];
  return a;
}

// Least squares through the factorisation: Q^T b, then R x = (Q^T b)[0..n) by a
// damped solve with no damping, which reduces to the back substitution.
struct LeastSquares {
  std::vector<double> x;
  double residual_ss = 0.0;  // the squared tail of Q^T b
  Matrix r;                  // the factored matrix, R in its upper triangle
};

LeastSquares solve_least_squares(const Rows& a_rows, std::vector<double> b) {
  LeastSquares out;
  out.r = from_rows(a_rows);
  std::vector<double> beta;
  qr_factor(out.r, beta);
  qr_apply_qt(out.r, beta, b.data());
  const int n = out.r.cols;
  std::vector<double> c(n), d(n, 1.0);
  for (int i = 0; i < n; ++i) c[i] = -b[i];
  for (size_t i = n; i < b.size(); ++i) out.residual_ss += b[i] * b[i];
  out.x.assign(n, 0.0);
  DampedWork work;
  solve_damped(out.r, n, c.data(), d.data(), 0.0, out.x.data(), work);
  return out;
}

struct QrCase {
  const char* name;
  Rows a;
  std::vector<double> b;
  std::vector<double> x;  // the solution
  double residual_ss;     // its sum of squared residuals
};

// A straight line through four points (normal equations [[4,6],[6,14]] x = [9,18]),
// a square system with an exact solution, and a column scaled far from the others.
const QrCase kQrCases[] = {
    {"line through four points", {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {1, 2, 2, 4}, {0.9, 0.9}, 0.7},
    {"square and exact", {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}}, {7, -8, 18}, {1, 2, 3}, 0.0},
    {"columns of very different scale", {{1e8, 1}, {0, 1}, {0, 1}}, {2e8 + 3, 3, 3}, {2, 3}, 0.0},
    {"first column already triangular", {{5, 1}, {0, 2}, {0, 0}}, {12, 4, 1}, {2, 2}, 1.0},
};

TEST(DenseLinear, QrSolvesKnownLeastSquaresProblems) {
  for (const QrCase& c : kQrCases) {
    SCOPED_TRACE(c.name);
    const LeastSquares ls = solve_least_squares(c.a, c.b);
    ASSERT_EQ(ls.x.size(), c.x.size());
    for (size_t j = 0; j < c.x.size(); ++j)
      EXPECT_NEAR(ls.x[j], c.x[j], 1e-12 * std::max(1.0, std::fabs(c.x[j]))) << "x" << j;
    EXPECT_NEAR(ls.residual_ss, c.residual_ss, 1e-12);
  }
}

// R^T R = A^T A: the factorisation keeps the matrix, only rotated.
TEST(DenseLinear, QrTriangleReproducesTheGramMatrix) {
  for (const QrCase& c : kQrCases) {
    SCOPED_TRACE(c.name);
    const Matrix a = from_rows(c.a);
    const LeastSquares ls = solve_least_squares(c.a, c.b);
    for (int p = 0; p < a.cols; ++p)
      for (int q = 0; q < a.cols; ++q) {
        double ata = 0.0, rtr = 0.0;
        for (int i = 0; i < a.rows; ++i) ata += a.at(i, p) * a.at(i, q);
        for (int i = 0; i <= std::min(p, q); ++i) rtr += ls.r.at(i, p) * ls.r.at(i, q);
        EXPECT_NEAR(rtr, ata, 1e-12 * std::max(1.0, std::fabs(ata))) << p << "," << q;
      }
  }
}

struct DampedCase {
  const char* name;
  Rows r;  // upper triangle
  std::vector<double> c, d;
  double lambda;
  std::vector<double> x;  // solves (R^T R + lambda D^2) x = -R^T c
};

const DampedCase kDampedCases[] = {
    // R^T R + lambda D^2 = [[4.5, 2], [2, 12]], -R^T c = [-2, 2]
    {"regular triangle", {{2, 1}, {0, 3}}, {1, -1}, {1, 2}, 0.5, {-0.56, 0.26}},
    // singular R: the damping alone makes the answer unique
    {"singular triangle", {{1, 1}, {0, 0}}, {1, 0}, {1, 1}, 1.0, {-1.0 / 3, -1.0 / 3}},
    // no damping: the plain triangular solve R x = -c
    {"no damping", {{2, 1}, {0, 4}}, {-4, -8}, {1, 1}, 0.0, {1, 2}},
};

TEST(DenseLinear, DampedSolveMatchesTheNormalEquations) {
  for (const DampedCase& c : kDampedCases) {
    SCOPED_TRACE(c.name);
    const Matrix r = from_rows(c.r);
    std::vector<double> x(c.x.size(), -99.0);
    DampedWork work;
    solve_damped(r, r.cols, c.c.data(), c.d.data(), c.lambda, x.data(), work);
    for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(x[j], c.x[j], 1e-14) << "x" << j;
  }
}

// Strong damping shrinks the step towards zero, as the trust region needs.
TEST(DenseLinear, DampedStepShrinksAsTheDampingGrows) {
  const Matrix r = from_rows({{2, 1}, {0, 3}});
  const double c[] = {1, -1}, d[] = {1, 2};
  DampedWork work;
  double last = HUGE_VAL;
  for (double lambda : {1e-3, 1.0, 1e3, 1e6}) {
    double x[2];
    solve_damped(r, 2, c, d, lambda, x, work);
    const double norm = std::hypot(x[0], x[1]);
    EXPECT_LT(norm, last) << lambda;
    last = norm;
  }
  EXPECT_LT(last, 1e-5);
}

struct SvdCase {
  const char* name;
  Rows a;
  std::vector<double> s;  // singular values, largest first
  double rel;             // relative tolerance of each
};

// e = (1 + 1e-6) - 1 exactly, as the matrix below holds it.
double near_one_gap() {
  volatile double one_plus = 1.0 + 1e-6;
  return one_plus - 1.0;
}

std::vector<SvdCase> svd_cases() {
  const double e = near_one_gap();
  return {
      // A^T A = [[25, 20], [20, 25]]: eigenvalues 45 and 5
      {"square", {{3, 0}, {4, 5}}, {std::sqrt(45.0), std::sqrt(5.0)}, 1e-14},
      // A^T A = [[2, 1], [1, 2]]: eigenvalues 3 and 1
      {"tall", {{1, 0}, {0, 1}, {1, 1}}, {std::sqrt(3.0), 1.0}, 1e-14},
      {"orthogonal columns", {{0, 2}, {-3, 0}, {0, 0}}, {3.0, 2.0}, 1e-15},
      // symmetric, trace 2 + e and determinant e: the eigenvalues in closed form
      {"nearly singular",
       {{1, 1}, {1, 1 + e}},
       {(2 + e + std::sqrt(4 + e * e)) / 2, e / ((2 + e + std::sqrt(4 + e * e)) / 2)},
       1e-8},
      {"rank one", {{1, 2}, {2, 4}, {3, 6}}, {std::sqrt(70.0), 0.0}, 1e-14},
  };
}

TEST(DenseLinear, JacobiSvdFindsKnownSingularValuesAndVectors) {
  for (const SvdCase& c : svd_cases()) {
    SCOPED_TRACE(c.name);
    const Matrix a = from_rows(c.a);
    std::vector<double> s;
    Matrix v;
    jacobi_svd(a, s, v);
    ASSERT_EQ(s.size(), c.s.size());
    std::vector<double> sorted = s;
    std::sort(sorted.rbegin(), sorted.rend());
    for (size_t j = 0; j < c.s.size(); ++j) {
      if (c.s[j] == 0.0)
        EXPECT_LT(sorted[j], 1e-14 * sorted[0]) << "s" << j;
      else
        EXPECT_NEAR(sorted[j], c.s[j], c.rel * c.s[j]) << "s" << j;
    }
    // V orthonormal, and A v_j of length s_j, orthogonal to A v_k
    const int n = a.cols;
    for (int p = 0; p < n; ++p)
      for (int q = 0; q < n; ++q) {
        double vtv = 0.0, avav = 0.0;
        for (int i = 0; i < n; ++i) vtv += v.at(i, p) * v.at(i, q);
        for (int i = 0; i < a.rows; ++i) {
          double ap = 0.0, aq = 0.0;
          for (int k = 0; k < n; ++k) {
            ap += a.at(i, k) * v.at(k, p);
            aq += a.at(i, k) * v.at(k, q);
          }
          avav += ap * aq;
        }
        EXPECT_NEAR(vtv, p == q ? 1.0 : 0.0, 1e-14) << p << "," << q;
        EXPECT_NEAR(avav, p == q ? s[p] * s[p] : 0.0, 1e-13 * sorted[0] * sorted[0])
            << p << "," << q;
      }
  }
}

}  // namespace
}  // namespace qvex
