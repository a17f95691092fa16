// Distance statistics over the structure ensemble and circular statistics
// of angles with a split into two clusters.
#include "model/diststat.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/drange.h"
#include "model/geometry.h"

// Computes averages and spreads of distances and angles. The distance routines walk the selected
// structures isstr(1..nsstr): mdist measures one atom pair, while distab expands its two atoms
// into a pair list once and lets dr6sum reduce that list to one number per structure. angave
// stands apart and works on a plain array of angles, with cluster doing the statistics and the
// search for two groups.
int mdist(int i, int j, double& mean, double& sd, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  double sum = 0.0, sum2 = 0.0;
  dmin = double(1.0e20f), dmax = 0.0;
  mean = sd = 0.0;
  int n = 0;
  for (int k = 1; k <= t.nsstr; ++k) {
    const int s = t.isstr(k);
    if (!hascoo(i, s) || !hascoo(j, s)) continue;
    double d = cdist(i, j, s);
    sum += d, sum2 += d * d, ++n;
    dmin = std::min(dmin, d), dmax = std::max(dmax, d);
  }
  if (n < 1) return 0;
  mean = sum / n;
  sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
  return n;
}

double dr6sum(const IArr& pairs, int n, int s, bool map) {
  const Telvadata& t = telvadata;
  if (n < 1) return 0.0;
  // Slot s keeps its atoms in the columns after na * s: with na = 100, atom 7 of slot 2 is column
  // 207.
  const int off = t.na * s;
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    int p = pairs(1, k) + off, q = pairs(2, k) + off;
    if (map) p = t.ias(p) + off, q = t.ias(q) + off;
    if (p == q) return 0.0;
    const double r2 = sqdist(t.coo.col(p), t.coo.col(q));
    sum += 1.0 / (r2 * r2 * r2);
  }
  // Two pairs at distance 3 give (2/729)^(-1/6) = 2.67, less than either distance.
  return std::pow(sum, double(-1.0f / 6.0f));
}

void distab(int a, int b, RArr& d, double& mean, double& sd, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  mean = sd = dmin = dmax = 0.0;
  if (a == b || t.nsstr < 1) return;
  IArr pairs;
  int n = 0;
  expand(a, b, pairs, n);
  // The array is enlarged when needed but not shrunk, so elements beyond nsstr may stem from an
  // earlier call.
  if (d.extent() < t.nsstr) d.alloc(t.nsstr);
  double sum = 0.0, sum2 = 0.0;
  for (int k = 1; k <= t.nsstr; ++k) {
    double v = dr6sum(pairs, n, t.isstr(k), true);
    d(k) = v;
    sum += v, sum2 += v * v;
    dmin = k == 1 ? v : std::min(dmin, v);
    dmax = k == 1 ? v : std::max(dmax, v);
  }
  mean = sum / t.nsstr;
  sd = std::sqrt(std::max(0.0, sum2 / t.nsstr - mean * mean));
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;

// Distance on the circle for a difference within 2 pi: angles 3.0 and -3.0 differ by 6.0, which
// folds to 0.28.
inline double fold(double x) {
  x = std::fabs(x);
  return std::min(x, kTwoPi - x);
}

double reduce(double x) {
  double b = std::fmod(x, kTwoPi);
  if (b <= -kPi) b += kTwoPi;
  if (b > kPi) b -= kTwoPi;
  return b;
}

struct Split {
  double mean = 0, sd = 0, mean1 = kNoCluster, mean2 = kNoCluster, sd12 = kNoCluster;
};

// Mean, spread and the best two-cluster split of b; iclu as in angave.
Split cluster(const std::vector<double>& b, int* iclu) {
  const int n = int(b.size());
  std::vector<double> sn(n), cs(n), e1(n), e2(n);
  double ss = 0.0, sc = 0.0;
  for (int k = 0; k < n; ++k) sn[k] = std::sin(b[k]), cs[k] = std::cos(b[k]), ss += sn[k], sc += cs[k];
  Split r;
  r.mean = std::atan2(ss, sc);
  double v = 0.0;
  for (int k = 0; k < n; ++k) v += fold(b[k] - r.mean) * fold(b[k] - r.mean);
  r.sd = std::sqrt(v / n);
  std::vector<double> dist(size_t(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) dist[size_t(i) * n + j] = fold(b[j] - b[i]);
  std::fill(iclu, iclu + n, 0);
  double best = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* di = &dist[size_t(i) * n];
    for (int j = i + 1; j < n; ++j) {
      if (!(di[j] > kPi / 4.0)) continue;
      const double* dj = &dist[size_t(j) * n];
      double s1 = 0, c1 = 0, s2 = 0, c2 = 0;
      for (int k = 0; k < n; ++k) {
        bool in1 = di[k] <= dj[k];
        (in1 ? s1 : s2) += sn[k];
        (in1 ? c1 : c2) += cs[k];
      }
      double m1 = std::atan2(s1, c1), m2 = std::atan2(s2, c2);
      double rs1 = 0, rc1 = 0, rs2 = 0, rc2 = 0;
      for (int k = 0; k < n; ++k) {
        e1[k] = fold(b[k] - m1), e2[k] = fold(b[k] - m2);
        bool in1 = e1[k] <= e2[k];
        (in1 ? rs1 : rs2) += sn[k];
        (in1 ? rc1 : rc2) += cs[k];
      }
      // The first pass groups the angles around two members of the set, the second around the
      // means of those groups. q is the summed length of both groups' vector sums per angle, close
      // to 1 for tight groups: 0, 0.1, 2 and 2.1 reach 0.999. Ties keep the earlier seed pair.
      double q = (std::hypot(rc1, rs1) + std::hypot(rc2, rs2)) / n;
      if (!(q > best)) continue;
      best = q;
      r.mean1 = std::atan2(rs1, rc1), r.mean2 = std::atan2(rs2, rc2);
      double w = 0.0;
      for (int k = 0; k < n; ++k) {
        double e = std::min(e1[k], e2[k]);
        w += e * e;
        iclu[k] = e1[k] <= e2[k] ? 1 : 2;
      }
      r.sd12 = std::sqrt(w / n);
    }
  }
  return r;
}

}  // namespace

void angave(double* a, int n, double& mean, double& sd, double& mean1, double& mean2, double& sd12,
            int* iclu, bool sym) {
  if (n < 1) return;
  std::vector<double> b(a, a + n);
  for (double& x : b) x = reduce(x);
  Split r = cluster(b, iclu);
  if (sym) {
    // cluster numbers its groups by seed order, so cluster 1 may still be the smaller one here;
    // the exchange follows at the end.
    double ref = iclu[0] != 0 ? r.mean1 : r.mean;
    for (double& x : b) {
      double f = x + kPi;
      if (f > kPi) f -= kTwoPi;
      // With a reference of 0.1, an angle of 3.0 becomes -0.14, since a distance of 0.24 beats
      // 2.9.
      if (fold(f - ref) < fold(x - ref)) x = f;
    }
    std::copy(b.begin(), b.end(), a);
    for (double& x : b) x = reduce(x);
    r = cluster(b, iclu);
  }
  int n2 = 0;
  for (int k = 0; k < n; ++k) n2 += iclu[k] == 2;
  // A count above n / 2 implies a split, so the labels are 1 or 2 and 3 - iclu exchanges them.
  // With n = 5 three members trigger this; with n = 4 two do not.
  if (n2 > n / 2) {
    for (int k = 0; k < n; ++k) iclu[k] = 3 - iclu[k];
    std::swap(r.mean1, r.mean2);
  }
  mean = r.mean, sd = r.sd, mean1 = r.mean1, mean2 = r.mean2, sd12 = r.sd12;
}
