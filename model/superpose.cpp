// Superposition by singular value decomposition of the 3x3 correlation matrix.
#include "model/superpose.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"

namespace {

double determinant(const double* c) {
  return c[0] * (c[4] * c[8] - c[7] * c[5]) - c[3] * (c[1] * c[8] - c[7] * c[2]) + c[6] * (c[1] * c[5] - c[4] * c[2]);
}

// The rotation R = V D U^T of the correlation matrix c (by columns, U and V
// from its decomposition, replaced by U) that turns the centred first set
// onto the centred second. Reflections are excluded through the sign of
// det C on the smallest singular value(s); with `proper` through the sign
// of det (V U^T) on the smallest one, which holds also where det C is 0
// (three points, or points in a plane).
void rotation(double* c, double det, double R[3][3], bool proper = false) {
  double e[3], v[9];
  svd(c, 3, 3, 3, 3, e, v);  // c now holds U
  double emin = std::fmin(e[0], std::fmin(e[1], e[2]));
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = (e[i] == emin ? det : e[i]) < 0.0 ? -1.0 : 1.0;
  if (proper) {
    const int low = e[0] == emin ? 0 : e[1] == emin ? 1 : 2;
    for (double& x : d) x = 1.0;
    d[low] = determinant(v) * determinant(c) < 0.0 ? -1.0 : 1.0;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += v[i + 3 * k] * d[k] * c[j + 3 * k];
      R[i][j] = s;
    }
}

}  // namespace

double rmsd(double* x, const double* y, int n, int mode, double* z, int m) {
  if (n < 4) return 0.0;
  // The averaging factor is a single-precision value.
  const double w = double(1.0f / float(n));
  double S[3] = {0, 0, 0}, T[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) S[a] += y[3 * k + a], T[a] += x[3 * k + a];
  for (int a = 0; a < 3; ++a) S[a] *= w, T[a] *= w;
  std::vector<double> xc(size_t(3) * size_t(n)), yc(size_t(3) * size_t(n));
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) xc[3 * k + a] = x[3 * k + a] - T[a], yc[3 * k + a] = y[3 * k + a] - S[a];
  // C(a,b) stored by columns: c[a + 3b].
  double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const double* p = &xc[3 * k];
    const double* q = &yc[3 * k];
    for (int b = 0; b < 3; ++b)
      for (int a = 0; a < 3; ++a) c[a + 3 * b] += p[a] * q[b];
  }
  for (double& v : c) v *= w;
  double det = determinant(c);
  if (std::fabs(det) < double(1e-5f)) wrnmsg("Degenerate atom configuration for RMSD calculation.");
  double R[3][3];
  rotation(c, det, R);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double* p = &xc[3 * k];
    for (int i = 0; i < 3; ++i) {
      double r = R[i][0] * p[0] + R[i][1] * p[1] + R[i][2] * p[2];
      double dd = r - yc[3 * k + i];
      sum += dd * dd;
      if (mode < 0) x[3 * k + i] = r + S[i];
    }
  }
  if (mode > 0) {
    for (int j = 0; j < m; ++j) {
      double p[3] = {z[3 * j] - T[0], z[3 * j + 1] - T[1], z[3 * j + 2] - T[2]};
      for (int i = 0; i < 3; ++i) z[3 * j + i] = R[i][0] * p[0] + R[i][1] * p[1] + R[i][2] * p[2] + S[i];
    }
  }
  return std::sqrt(w * sum);
}

bool fitmotion(const double* x, const double* y, int n, double r[9], double t[3]) {
  if (n < 3) return false;
  double S[3] = {0, 0, 0}, T[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) S[a] += y[3 * k + a] / n, T[a] += x[3 * k + a] / n;
  // c: the correlation of the centred sets; s: the spread of x.
  double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, s[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < n; ++k) {
    double p[3], q[3];
    for (int a = 0; a < 3; ++a) p[a] = x[3 * k + a] - T[a], q[a] = y[3 * k + a] - S[a];
    for (int b = 0; b < 3; ++b)
      for (int a = 0; a < 3; ++a) c[a + 3 * b] += p[a] * q[b], s[a + 3 * b] += p[a] * p[b] / n;
  }
  // Points on a line (a spread below a thousandth of an Angstrom across it)
  // leave the turn about it open.
  double e[3], v[9];
  svd(s, 3, 3, 3, 3, e, v);
  std::sort(e, e + 3);
  if (!(e[1] > 1e-6)) return false;
  double R[3][3];
  rotation(c, 0.0, R, true);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[3 * i + j] = R[i][j];
    t[i] = S[i] - (R[i][0] * T[0] + R[i][1] * T[1] + R[i][2] * T[2]);
  }
  return true;
}

void fitmotion_sums(double n, const double sx[3], const double sy[3], const double sxy[9], double r[9], double t[3]) {
  double S[3], T[3], c[9];
  for (int a = 0; a < 3; ++a) S[a] = sy[a] / n, T[a] = sx[a] / n;
  for (int b = 0; b < 3; ++b)
    for (int a = 0; a < 3; ++a) c[a + 3 * b] = sxy[a + 3 * b] - n * T[a] * S[b];
  double R[3][3];
  rotation(c, 0.0, R, true);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[3 * i + j] = R[i][j];
    t[i] = S[i] - (R[i][0] * T[0] + R[i][1] * T[1] + R[i][2] * T[2]);
  }
}
