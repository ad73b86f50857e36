#include "fit/dense_linear.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvex {
namespace {

// The reflector of column k turns rows k..m-1 of that column into (r, 0, ..., 0):
// H = I - beta v v^T with v[k] = 1 and v[k+1..] kept below the diagonal.
void make_reflector(Matrix& a, int k, double& beta) {
  double* x = a.column(k);
  double scale = 0.0;
  for (int i = k; i < a.rows; ++i) scale = std::max(scale, std::fabs(x[i]));
  if (scale == 0.0) {
    beta = 0.0;
    return;
  }
  double tail = 0.0;  // sum of squares below the diagonal, scaled against overflow
  for (int i = k + 1; i < a.rows; ++i) tail += (x[i] / scale) * (x[i] / scale);
  if (tail == 0.0) {
    beta = 0.0;  // already in shape
    return;
  }
  const double head = x[k] / scale;
  const double norm = scale * std::sqrt(head * head + tail);
  const double r = x[k] >= 0.0 ? -norm : norm;
  const double v0 = x[k] - r;
  beta = (r - x[k]) / r;
  for (int i = k + 1; i < a.rows; ++i) x[i] /= v0;
  x[k] = r;
}

// Applies the reflector of column k (of `qr`) to the vector b.
void reflect(const Matrix& qr, int k, double beta, double* b) {
  if (beta == 0.0) return;
  const double* v = qr.column(k);
  double w = b[k];
  for (int i = k + 1; i < qr.rows; ++i) w += v[i] * b[i];
  w *= beta;
  b[k] -= w;
  for (int i = k + 1; i < qr.rows; ++i) b[i] -= w * v[i];
}

void back_substitute(const Matrix& r, int n, const double* rhs, double* x) {
  for (int i = n - 1; i >= 0; --i) {
    double sum = rhs[i];
    for (int j = i + 1; j < n; ++j) sum -= r.at(i, j) * x[j];
    const double diag = r.at(i, i);
    x[i] = diag != 0.0 ? sum / diag : 0.0;
  }
}

}  // namespace

void qr_factor(Matrix& a, std::vector<double>& beta) {
  const int n = std::min(a.rows, a.cols);
  beta.assign(static_cast<size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    make_reflector(a, k, beta[k]);
    for (int j = k + 1; j < a.cols; ++j) reflect(a, k, beta[k], a.column(j));
  }
}

void qr_apply_qt(const Matrix& qr, const std::vector<double>& beta, double* b) {
  for (int k = 0; k < static_cast<int>(beta.size()); ++k) reflect(qr, k, beta[k], b);
}

void solve_damped(const Matrix& r, int n, const double* c, const double* d, double lambda,
                  double* x, DampedWork& work) {
  Matrix& s = work.stacked;
  s.resize(2 * n, n);
  const double root = std::sqrt(lambda);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i <= j; ++i) s.at(i, j) = r.at(i, j);
    s.at(n + j, j) = root * d[j];
  }
  work.rhs.assign(static_cast<size_t>(2 * n), 0.0);
  for (int i = 0; i < n; ++i) work.rhs[i] = -c[i];
  qr_factor(s, work.beta);
  qr_apply_qt(s, work.beta, work.rhs.data());
  back_substitute(s, n, work.rhs.data(), x);
}

void jacobi_svd(Matrix a, std::vector<double>& s, Matrix& v) {
  const int m = a.rows;
  const int n = a.cols;
  v.resize(n, n);
  for (int j = 0; j < n; ++j) v.at(j, j) = 1.0;
  const double eps = std::numeric_limits<double>::epsilon();
  // Each sweep rotates every pair of columns until they are orthogonal to working
  // precision; a few sweeps suffice, the cap only guards against a value that
  // never settles (a NaN in the matrix).
  for (int sweep = 0; sweep < 80; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        double* ap = a.column(p);
        double* aq = a.column(q);
        double alpha = 0.0, beta = 0.0, gamma = 0.0;
        for (int i = 0; i < m; ++i) {
          alpha += ap[i] * ap[i];
          beta += aq[i] * aq[i];
          gamma += ap[i] * aq[i];
        }
        if (gamma == 0.0 || std::fabs(gamma) <= eps * std::sqrt(alpha * beta)) continue;
        rotated = true;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::hypot(1.0, zeta));
        const double cs = 1.0 / std::hypot(1.0, t);
        const double sn = cs * t;
        for (int i = 0; i < m; ++i) {
          const double x = ap[i], y = aq[i];
          ap[i] = cs * x - sn * y;
          aq[i] = sn * x + cs * y;
        }
        double* vp = v.column(p);
        double* vq = v.column(q);
        for (int i = 0; i < n; ++i) {
          const double x = vp[i], y = vq[i];
          vp[i] = cs * x - sn * y;
          vq[i] = sn * x + cs * y;
        }
      }
    }
    if (!rotated) break;
  }
  s.assign(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    const double* aj = a.column(j);
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += aj[i] * aj[i];
    s[j] = std::sqrt(sum);
  }
}

}  // namespace qvex
