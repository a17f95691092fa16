// Conversion between flags on a grid of torsion angles and intervals of
// allowed angles, with the angle arithmetic they share.
#include <algorithm>
#include <cmath>

#include "structure/griddata.h"

namespace {

// Shrink of an interval at both ends before grid points are tested.
constexpr double kShrink = double(0.001f);

// Middle of the arc that runs upwards from x to y. If x > y the arc passes through 0 and the plain
// mean lies on the opposite side, hence the half period: 350 and 10 degrees give 180 + 180, that
// is 0.
double midpoint(double x, double y) {
  return x > y ? angmod((x + y) / 2.0 + kGridH) : angmod((x + y) / 2.0);
}

bool inside(double a, double lo, double hi) { return hi >= lo ? (lo <= a && a <= hi) : (a >= lo || a <= hi); }

// Circular distance of two reduced angles.
double cdist(double a, double b) {
  // Both angles must already lie within one period, otherwise kGridP - d could become negative.
  double d = std::fabs(a - b);
  return std::min(d, kGridP - d);
}

}  // namespace

const double* gridangles() {
  static const auto t = [] {
    std::vector<double> v(kGridN);
    for (int j = 0; j < kGridN; ++j) v[j] = j * (2.0 * 3.141592653589793 / 180.0);
    return v;
  }();
  return t.data();
}

double angmod(double x) {
  double r = std::fmod(x, kGridP);
  return r < 0.0 ? r + kGridP : r;
}

// Distance travelled upwards from a to b, so the order matters: from 350 to 10 degrees it is 20,
// from 10 to 350 it is 340.
double angdis(double a, double b) {
  double ma = angmod(a), mb = angmod(b);
  return ma > mb ? mb - ma + kGridP : mb - ma;
}

// The angles must ascend around the circle and n must be at least 1. An interval ends halfway
// between an allowed point and its forbidden neighbour: if only 10 and 12 degrees of the 2-degree
// grid are allowed, the result is 9 to 13.
int grtoin(const double* t, const bool* flags, int n, double gap, double margin,
           std::vector<AngInt>& iv) {
  iv.clear();
  const double g = gap > 0.0 ? gap : kGridP, w = 2.0 * margin;
  std::vector<double> a;
  std::vector<char> f;
  a.reserve(3 * std::size_t(n)), f.reserve(3 * std::size_t(n));
  for (int i = 0; i < n; ++i) {
    double x = angmod(t[i]), y = angmod(t[(i + 1) % n]);
    a.push_back(x), f.push_back(flags[i]);
    // The two forbidden points added in a wide gap put the interval ends, as midpoints, one margin
    // beyond the grid angles. Without a positive gap, g is the full period and nothing is added.
    if (angdis(x, y) > g) {
      a.push_back(angmod(x + w)), f.push_back(false);
      a.push_back(angmod(y - w)), f.push_back(false);
    }
  }
  const int m = int(a.size());
  auto prev = [m](int k) { return k == 0 ? m - 1 : k - 1; };
  auto next = [m](int k) { return k == m - 1 ? 0 : k + 1; };
  // The walk must begin at the first point of an allowed run, so that iv.back() exists when a run
  // closes. If there is no such point all flags are equal, and the first one decides.
  int j = -1;
  for (int k = 0; k < m && j < 0; ++k)
    if (f[k] && !f[prev(k)]) j = k;
  if (j < 0) return f[0] ? -1 : 0;
  for (int s = 0, k = j; s < m; ++s, k = next(k)) {
    if (!f[k]) continue;
    if (!f[prev(k)]) iv.push_back({midpoint(a[prev(k)], a[k]), 0.0});
    if (!f[next(k)]) iv.back().hi = midpoint(a[k], a[next(k)]);
  }
  return int(iv.size());
}

void intogr(const std::vector<AngInt>& iv, int count, int mode, const double* t, bool* flags,
            int n) {
  std::fill(flags, flags + n, count < 0);
  if (count <= 0) return;
  std::vector<double> r(n), c0, c1;
  for (int i = 0; i < n; ++i) r[i] = angmod(t[i]);
  auto nearest = [&](auto dist) {
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (dist(r[i]) < dist(r[best])) best = i;
    flags[best] = true;
  };
  if (mode != 1) {
    c0.resize(n), c1.resize(n);
    for (int i = 0; i < n; ++i) {
      c0[i] = midpoint(r[(i + n - 1) % n], r[i]);
      c1[i] = midpoint(r[i], r[(i + 1) % n]);
    }
  }
  for (int k = 0; k < count; ++k) {
    const double width = angdis(iv[k].lo, iv[k].hi);
    // Shrinking would turn an interval this narrow inside out and select
    // nearly the whole circle: it stands for the one point nearest its middle.
    if (width < 2.0 * kShrink) {
      double mid = angmod(iv[k].lo + width / 2.0);
      nearest([mid](double x) { return cdist(x, mid); });
      continue;
    }
    // Keeps a target point that coincides with an interval end from counting as covered.
    const double lo = angmod(iv[k].lo + kShrink), hi = angmod(iv[k].hi - kShrink);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (inside(r[i], lo, hi)) {
        flags[i] = any = true;
      } else if (mode != 1 && (inside(lo, c0[i], c1[i]) || inside(hi, c0[i], c1[i]))) {
        flags[i] = true;
      }
    }
    if (mode == 1 && !any)
      nearest([lo, hi](double x) { return std::min(cdist(x, lo), cdist(x, hi)); });
  }
}

void grtogr(const double* ts, const bool* fs, int ns, double gap, double margin, int mode,
            const double* tt, bool* ft, int nt) {
  std::vector<AngInt> iv;
  int count = grtoin(ts, fs, ns, gap, margin, iv);
  intogr(iv, count, mode, tt, ft, nt);
}

void oneint(const std::vector<AngInt>& iv, int count, double& lo, double& hi) {
  lo = hi = 0.0;
  if (count < 1) return;
  int best = 0;
  double bestgap = -1.0;
  for (int i = 0; i < count; ++i) {
    const AngInt& nx = iv[(i + 1) % count];
    // A single interval is its own successor, and the gap is then the rest of the circle. For 10
    // to 20 and 100 to 120 degrees the gaps are 80 and 250, so the result is 10 to 120.
    double gap = nx.lo > iv[i].hi ? nx.lo - iv[i].hi : kGridP + nx.lo - iv[i].hi;
    if (gap > bestgap) bestgap = gap, best = i;
  }
  lo = iv[(best + 1) % count].lo;
  hi = iv[best].hi;
}
