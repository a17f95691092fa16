// Grid density and maximum search of the shift consolidation.
#include "peaks/consolkernel.h"

#include <algorithm>
#include <cmath>

namespace consolk {

namespace {
// Beyond this many tolerances exp(-z*z/2) underflows to exactly 0, so the
// sums over a window of the sorted values equal the sums over all values.
constexpr double kReach = 38.7;
}  // namespace

double gridstep(double t) { return std::max(0.001, 0.01 * t); }

long long gridsize(double vf, double ve, double t) { return std::llround((ve + t - vf) / gridstep(t)) + 1; }

void density(const double* v, const double* w, int n, double t, double wtot, Grid& g) {
  const double s = gridstep(t);
  const long long m = gridsize(v[0], v[n - 1], t);
  g.x.resize(size_t(m)), g.rho.resize(size_t(m)), g.dist.resize(size_t(m));
  const double x0 = v[0] - t / 2, reach = kReach * t;
  int lo = 0, hi = 0;
  for (long long k = 0; k < m; ++k) {
    const double x = x0 + double(k) * s;
    while (lo < n && v[lo] < x - reach) ++lo;
    if (hi < lo) hi = lo;
    while (hi < n && v[hi] <= x + reach) ++hi;
    double sum = 0.0, mean = 0.0;
    for (int j = lo; j < hi; ++j) {
      const double z = (v[j] - x) / t;
      sum += w[j] * std::exp(-0.5 * z * z);
      if (std::abs(v[j] - x) <= t) mean += w[j] * v[j];
    }
    g.x[size_t(k)] = x;
    g.rho[size_t(k)] = sum / wtot;
    g.dist[size_t(k)] = sum > 1e-8 ? std::abs(x - mean / sum) : 0.0;
  }
}

int clusters(const Grid& g, double t, int ambiguity, std::vector<char>& flag, std::vector<double>& pos,
             std::vector<double>& dens) {
  const size_t m = g.x.size();
  flag.assign(m, 1);
  int found = 0;
  for (int it = 0; it < ambiguity; ++it) {
    size_t kmax = m;
    for (size_t k = 0; k < m; ++k)
      if (flag[k] && (kmax == m || g.rho[k] > g.rho[kmax])) kmax = k;
    if (kmax == m) break;
    // Near the highest point, the point closest to its local mean.
    const double thr = 0.99 * g.rho[kmax];
    size_t kbest = kmax;
    bool any = false;
    for (size_t k = 0; k < m; ++k) {
      if (!flag[k] || !(g.rho[k] > thr) || !(std::abs(g.x[k] - g.x[kmax]) < t)) continue;
      if (!any || g.dist[k] < g.dist[kbest]) kbest = k;
      any = true;
    }
    // A point whose neighbour was taken by an earlier cluster lies on its flank.
    const size_t km = kbest > 0 ? kbest - 1 : 0, kp = std::min(kbest + 1, m - 1);
    if (flag[km] && flag[kp]) {
      pos.push_back(g.x[kbest]);
      dens.push_back(g.rho[kbest]);
      ++found;
    }
    const double xb = g.x[kbest];
    for (size_t k = 0; k < m; ++k)
      if (g.rho[k] < 0.04 || std::abs(g.x[k] - xb) < 2 * t) flag[k] = 0;
  }
  return found;
}

}  // namespace consolk
