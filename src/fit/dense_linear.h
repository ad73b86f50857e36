// Dense linear algebra for least squares: Householder QR, damped solves, a one-sided Jacobi SVD.
#pragma once

#include <cstddef>
#include <vector>

namespace qvex {

// A column-major matrix: element (i, j) at data[j * rows + i].
struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<double> data;

  Matrix() = default;
  Matrix(int r, int c) : rows(r), cols(c), data(static_cast<size_t>(r) * c, 0.0) {}
  void resize(int r, int c) {
    rows = r;
    cols = c;
    data.assign(static_cast<size_t>(r) * c, 0.0);
  }
  double& at(int i, int j) { return data[static_cast<size_t>(j) * rows + i]; }
  double at(int i, int j) const { return data[static_cast<size_t>(j) * rows + i]; }
  double* column(int j) { return data.data() + static_cast<size_t>(j) * rows; }
  const double* column(int j) const { return data.data() + static_cast<size_t>(j) * rows; }
};

// Householder QR of an m x n matrix with m >= n, in place: R in the upper
// triangle, the reflectors below it (with their scale factors in `beta`).
// Orthogonal transformations keep the conditioning of the matrix itself, where
// forming the normal equations would square it.
void qr_factor(Matrix& a, std::vector<double>& beta);
// b (length m) becomes Q^T b, for a matrix factored by qr_factor.
void qr_apply_qt(const Matrix& qr, const std::vector<double>& beta, double* b);

// Scratch space of solve_damped, kept by the caller from one solve to the next.
struct DampedWork {
  Matrix stacked;
  std::vector<double> beta;
  std::vector<double> rhs;
};

// Solves min ||R x + c||^2 + lambda ||D x||^2 for the n x n upper triangle R of a
// qr_factor result (its first n rows), c of length n and the positive diagonal d,
// through a QR of the stacked matrix [R; sqrt(lambda) D]. With lambda > 0 the
// problem has a unique solution even when R is singular.
void solve_damped(const Matrix& r, int n, const double* c, const double* d, double lambda,
                  double* x, DampedWork& work);

// Singular value decomposition A = U S V^T of an m x n matrix (m >= n) by
// one-sided Jacobi rotations: the singular values in `s` (not sorted) and the
// right singular vectors as the columns of `v` (n x n). Accurate to the relative
// precision of each singular value, which the tests of near-singular matrices need.
void jacobi_svd(Matrix a, std::vector<double>& s, Matrix& v);

}  // namespace qvex
