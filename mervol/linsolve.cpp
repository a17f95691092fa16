// LU (Crout, implicit row scaling) and Cholesky decompositions with their
// back-substitutions, for small dense systems.
#include "mervol/linsolve.h"

#include <algorithm>
#include <cmath>
#include <utility>


namespace {

// Factors small dense matrices in place and solves with the factors. The LU pair passes the row
// interchanges from ludcmp to lubksb in indx; the Cholesky pair passes the diagonal separately in
// p. Each solver needs the output of its own factorisation, which can serve several right-hand
// sides.
constexpr double kTiny = double(1e-20f);
constexpr int kMaxRows = 500;

}  // namespace

void ludcmp(double* a, int n, int np, int* indx, double& d) {
  auto A = [&](int i, int j) -> double& { return a[(j - 1) * np + i - 1]; };
  double vv[kMaxRows];
  d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(A(i, j)));
    if (!(big > 0.0) || !std::isfinite(big)) throw SingularSystem{"Singular matrix in ludcmp."};
    if (i <= kMaxRows) vv[i - 1] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double s = A(i, j);
      for (int k = 1; k < i; ++k) s -= A(i, k) * A(k, j);
      A(i, j) = s;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double s = A(i, j);
      for (int k = 1; k < j; ++k) s -= A(i, k) * A(k, j);
      A(i, j) = s;
      // Pivots are compared relative to the largest entry of their original row: of the rows (1,
      // 1000) and (1, 1), the second wins with 1 against 0.001.
      double dum = vv[i - 1] * std::fabs(s);
      if (dum >= big) big = dum, imax = i;
    }
    if (j != imax) {
      // Whole rows are swapped, including the multipliers already stored to the left of column j,
      // so that both factors belong to the same row order.
      for (int k = 1; k <= n; ++k) std::swap(A(imax, k), A(j, k));
      d = -d;
      vv[imax - 1] = vv[j - 1];
    }
    indx[j - 1] = imax;
    // An exactly zero pivot does not throw; the tiny value only keeps the divisions finite here,
    // and solutions may become huge.
    if (A(j, j) == 0.0) A(j, j) = kTiny;
    if (j != n) {
      double dum = 1.0 / A(j, j);
      for (int i = j + 1; i <= n; ++i) A(i, j) *= dum;
    }
  }
}

void lubksb(const double* a, int n, int np, const int* indx, double* b) {
  auto A = [&](int i, int j) { return a[(j - 1) * np + i - 1]; };
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    int ll = indx[i - 1];
    double s = b[ll - 1];
    b[ll - 1] = b[i - 1];
    // ii stays 0 until the first nonzero element of b, as sums over leading zeros would add
    // nothing.
    if (ii != 0) {
      for (int j = ii; j < i; ++j) s -= A(i, j) * b[j - 1];
    } else if (s != 0.0) {
      ii = i;
    }
    b[i - 1] = s;
  }
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int j = i + 1; j <= n; ++j) s -= A(i, j) * b[j - 1];
    b[i - 1] = s / A(i, i);
  }
}

void choldc(double* a, int n, int np, double* p) {
  auto A = [&](int i, int j) -> double& { return a[(j - 1) * np + i - 1]; };
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      double s = A(i, j);
      for (int k = 1; k < i; ++k) s -= A(i, k) * A(j, k);
      if (i == j) {
        if (!(s > 0.0) || !std::isfinite(s)) throw SingularSystem{"Cholesky decomposition failed."};
        p[i - 1] = std::sqrt(s);
      } else {
        // The factor goes below the diagonal while sums start from the upper triangle, so the
        // original diagonal and upper part survive. For rows (4, 2) and (2, 5), p is (2, 2) and
        // the entry below the diagonal is 1.
        A(j, i) = s / p[i - 1];
      }
    }
}

void cholsl(const double* a, int n, int np, const double* p, const double* b, double* x) {
  auto A = [&](int i, int j) { return a[(j - 1) * np + i - 1]; };
  for (int i = 1; i <= n; ++i) {
    double s = b[i - 1];
    for (int k = 1; k < i; ++k) s -= A(i, k) * x[k - 1];
    x[i - 1] = s / p[i - 1];
  }
  for (int i = n; i >= 1; --i) {
    double s = x[i - 1];
    // The indices are swapped because this pass uses the transpose of L, stored only below the
    // diagonal.
    for (int k = i + 1; k <= n; ++k) s -= A(k, i) * x[k - 1];
    x[i - 1] = s / p[i - 1];
  }
}

bool solvespd(std::vector<double> a, const std::vector<double>& b, std::vector<double>& x) {
  const int n = int(b.size());
  std::vector<double> p(b.size()), out(b.size());
  try {
    choldc(a.data(), n, n, p.data());
  } catch (const SingularSystem&) {
    return false;
  }
  cholsl(a.data(), n, n, p.data(), b.data(), out.data());
  // Assigned only after success and after b was last read, so x may be the same vector as b.
  x = out;
  return true;
}
