// Superposition by singular value decomposition of the 3x3 correlation matrix.
#include "model/superpose.h"

#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"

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
  double det = c[0] * (c[4] * c[8] - c[7] * c[5]) - c[3] * (c[1] * c[8] - c[7] * c[2]) +
               c[6] * (c[1] * c[5] - c[4] * c[2]);
  if (std::fabs(det) < double(1e-5f)) wrnmsg("Degenerate atom configuration for RMSD calculation.");
  double e[3], v[9];
  svd(c, 3, 3, 3, 3, e, v);  // c now holds U
  // Reflections are excluded through the sign of det C on the smallest
  // singular value(s).
  double emin = std::fmin(e[0], std::fmin(e[1], e[2]));
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = (e[i] == emin ? det : e[i]) < 0.0 ? -1.0 : 1.0;
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += v[i + 3 * k] * d[k] * c[j + 3 * k];
      R[i][j] = s;
    }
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
