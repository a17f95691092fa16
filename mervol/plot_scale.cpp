// Autoscaling, tick spacing, cubic splines and curve thinning.
#include "mervol/plot_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/plot_map.h"

void autos(const double* table, int ld, int n, int ncol, double& lo, double& hi, bool exact) {
  double m = table[0], big = table[0];
  for (int j = 0; j < ncol; ++j) {
    const double* col = table + static_cast<size_t>(j) * ld;
    for (int i = 0; i < n; ++i) {
      m = std::min(m, col[i]);
      big = std::max(big, col[i]);
    }
  }
  if (exact) {
    lo = m, hi = big;
  } else if (m == 0.0 && big == 0.0) {
    lo = -1.0, hi = 1.0;
  } else if (m == big) {
    if (m > 0.0) lo = 0.0, hi = 2.0 * big;
    else lo = 2.0 * m, hi = 0.0;
  } else {
    double d = static_cast<double>(0.05f) * (big - m);
    // Values near the largest double: the margin taken from each end apart.
    if (!std::isfinite(d)) d = static_cast<double>(0.05f) * big - static_cast<double>(0.05f) * m;
    if (m == 0.0) lo = 0.0, hi = big + d;
    else if (big == 0.0) lo = m - d, hi = 0.0;
    else if (m > 0.0 && 3.0 * d > m) lo = 0.0, hi = big + d;
    else if (big < 0.0 && 3.0 * d > -big) lo = m - d, hi = 0.0;
    else lo = m - d, hi = big + d;
  }
  // A margin past the largest double ends at the value itself: the window
  // stays finite for every finite value.
  if (!std::isfinite(lo)) lo = m;
  if (!std::isfinite(hi)) hi = big;
}

void ticpts(double a, double b, long long& i1, long long& i2, double& step) {
  // The window may run either way (a ppm axis runs from high to low): the
  // ticks cover it from its lower to its upper end.
  const double lo = std::min(a, b), hi = std::max(a, b);
  const double r0 = static_cast<double>(0.1f) * (hi - lo);
  const double l = std::log10(r0);
  i1 = 1, i2 = 0;
  step = 0.0;
  if (!std::isfinite(l)) return;  // empty or unbounded window: no ticks
  const long long k = static_cast<long long>(l);  // truncated toward zero
  const double p = std::pow(10.0, static_cast<double>(l >= 0.0 ? k : k - 1));
  const double r = r0 / p;
  const double f = r < 1.5 ? 1.0 : r < 3.5 ? 2.0 : r < 7.5 ? 5.0 : 10.0;
  step = f * p;
  const double limit = 9.0e18;  // within the range of a 64-bit index
  if (!(step > 0.0) || !std::isfinite(step) || std::fabs(lo / step) > limit ||
      std::fabs(hi / step) > limit) {
    step = 0.0;
    return;
  }
  // A window far from zero has large indices: they are counted in 64 bits,
  // which hold every index a finite window of nonzero width can give.
  // Every multiple of the step within the window gets a tick, and none lies
  // outside it. The ends are matched to a small fraction of the step, not of
  // the value: a window typed as 0 to 1.2 ends a hair below 12 * 0.1, and
  // one far from zero has indices whose quotient rounds either way.
  const double slack = 1e-4 * step;
  const auto at = [step](long long j) { return static_cast<double>(j) * step; };
  i1 = static_cast<long long>(std::ceil((lo - slack) / step));
  i2 = static_cast<long long>(std::floor((hi + slack) / step));
  // The quotients may be off by one where the multiple itself rounds; the
  // positions drawn decide. Two moves at most: past 2^53 neighbouring
  // indices may give the same position.
  for (int k = 0; k < 2 && at(i1 - 1) >= lo - slack; ++k) --i1;
  for (int k = 0; k < 2 && at(i1) < lo - slack; ++k) ++i1;
  for (int k = 0; k < 2 && at(i2 + 1) <= hi + slack; ++k) ++i2;
  for (int k = 0; k < 2 && at(i2) > hi + slack; ++k) --i2;
}

void spline(const double* x0, const double* y0, int n, double yp1, double ypn, double* y20) {
  // 1-based views keep the recurrences as written.
  const double* x = x0 - 1;
  const double* y = y0 - 1;
  double* y2 = y20 - 1;
  std::vector<double> u(n + 1, 0.0);
  const double natural = static_cast<double>(0.99e30f);
  if (yp1 > natural) {
    y2[1] = u[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (6.0 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  double qn = 0.0, un = 0.0;
  if (!(ypn > natural)) {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double splint(const double* x0, const double* y0, const double* y20, int n, double t) {
  const double* x = x0 - 1;
  const double* y = y0 - 1;
  const double* y2 = y20 - 1;
  int klo = 1, khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (x[k] > t) khi = k;
    else klo = k;
  }
  const double h = x[khi] - x[klo];
  if (h == 0.0) fatmsg("Illegal parameter for spline.");
  const double a = (x[khi] - t) / h, b = (t - x[klo]) / h;
  return a * y[klo] + b * y[khi] +
         ((a * a * a - a) * y2[klo] + (b * b * b - b) * y2[khi]) * (h * h) / 6.0;
}

namespace {

// One thinning pass; returns the new number of points.
int thin_pass(double* x, double* y, int m) {
  int kept = 1;
  int j = 1;  // 1-based index of P
  while (j <= m - 2) {
    const double xp = xgrf(x[j - 1]), yp = ygrf(y[j - 1]);
    const double xq = xgrf(x[j]), yq = ygrf(y[j]);
    const double xr = xgrf(x[j + 1]), yr = ygrf(y[j + 1]);
    const double cross = (xq - xp) * (yr - yp) - (yq - yp) * (xr - xp);
    const double d2 = cross * cross / ((xr - xp) * (xr - xp) + (yr - yp) * (yr - yp));
    if (d2 > 0.25 || yq > std::max(yp, yr) || yq < std::min(yp, yr)) j += 1;
    else j += 2;
    x[kept] = x[j - 1];
    y[kept] = y[j - 1];
    ++kept;
  }
  if (j != m) {
    x[kept] = x[m - 1];
    y[kept] = y[m - 1];
    ++kept;
  }
  return kept;
}

}  // namespace

void redpts(double* x, double* y, int& n) {
  while (n > 0) {
    const int m = thin_pass(x, y, n);
    if (m >= n) break;
    n = m;
  }
}
