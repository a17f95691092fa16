// Kernel benchmark of the shift-pair matching: the matcher of the program
// against the plain loops on the same 150-pair noisy copies (1000 trials).
// Built and run by bench/converge; prints both times, their ratio and
// whether every matching agrees.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "peaks/pairmatch.h"

namespace {

// Three stages work on m, where m[i] is the partner of i: a greedy start, exchanges between two
// pairs, and rotations among three. Each stage after the first only permutes entries of m, so the
// result stays one-to-one.
std::vector<int> plainmatch(const std::vector<float>& d, int n) {
  auto D = [&](int i, int j) { return d[size_t(i) * n + j]; };
  std::vector<int> m(size_t(n), 0);
  std::vector<char> fi(size_t(n), 1), fj(size_t(n), 1);
  for (int s = 0; s < n; ++s) {
    // Distances must lie below this start value, or a round finds no pair and bi and bj stay -1.
    // The strict comparison gives ties to the lowest i, then the lowest j.
    float best = 1e10f;
    int bi = -1, bj = -1;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (fi[size_t(i)] && fj[size_t(j)] && D(i, j) < best) best = D(i, j), bi = i, bj = j;
    m[size_t(bi)] = bj;
    fi[size_t(bi)] = fj[size_t(bj)] = 0;
  }
  // An exchange takes effect at once for the comparisons that follow. Partner distances of 3 and 4
  // are swapped if the crossed ones are 2 and 3, since 7 > 5. Passes end early when nothing
  // changes.
  for (int pass = 0; pass < 5; ++pass) {
    bool any = false;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (j != i && D(i, m[i]) + D(j, m[j]) > D(i, m[j]) + D(j, m[i])) std::swap(m[i], m[j]), any = true;
    if (!any) break;
  }
  // One sweep over the ordered triples; the second rotation is tried only if the first does not
  // lower the sum. Partners are read anew for each triple because an earlier rotation may have
  // moved them.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        if (j == i || k == i || k == j) continue;
        int mi = m[i], mj = m[j], mk = m[k];
        float c = D(i, mi) + D(j, mj) + D(k, mk);
        if (c > D(i, mj) + D(j, mk) + D(k, mi)) m[i] = mj, m[j] = mk, m[k] = mi;
        else if (c > D(i, mk) + D(j, mi) + D(k, mj)) m[i] = mk, m[j] = mi, m[k] = mj;
      }
  return m;
}

// Box-Muller transform. Adding 0.5 keeps u above 0, so the logarithm stays finite; the smallest u,
// 0.5 / 2^32, limits the result to about 6.8 in size.
double gauss(std::mt19937& g) {
  double u = (double(g()) + 0.5) / 4294967296.0, v = (double(g()) + 0.5) / 4294967296.0;
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

}  // namespace

int main() {
  const int n = 150, trials = 1000;
  std::mt19937 g(4711);
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) x[size_t(i)] = 7.5 + 1.5 * (double(g()) / 4294967296.0);
  for (int i = 0; i < n; ++i) y[size_t(i)] = 105.0 + 25.0 * (double(g()) / 4294967296.0);
  auto [xl, xh] = std::minmax_element(x.begin(), x.end());
  auto [yl, yh] = std::minmax_element(y.begin(), y.end());
  const double dx = *xh - *xl, dy = *yh - *yl;
  std::vector<std::vector<float>> ds(trials, std::vector<float>(size_t(n) * n));
  for (auto& d : ds) {
    std::vector<double> xr(n), yr(n);
    for (int i = 0; i < n; ++i) xr[size_t(i)] = x[size_t(i)] + 0.3 * gauss(g), yr[size_t(i)] = y[size_t(i)] + gauss(g);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Dividing by the ranges puts both coordinates on one scale. With ranges of 1.5 and 25, an
        // offset of 0.15 in x counts as much as 2.5 in y: 0.1 squared, or 0.01.
        double u = (x[size_t(i)] - xr[size_t(j)]) / dx, v = (y[size_t(i)] - yr[size_t(j)]) / dy;
        d[size_t(i) * n + j] = float(u * u + v * v);
      }
  }
  using clock = std::chrono::steady_clock;
  PairMatch pm;
  std::vector<std::vector<int>> fast(trials);
  auto t0 = clock::now();
  for (int t = 0; t < trials; ++t) {
    pm.match(ds[size_t(t)], n);
    fast[size_t(t)] = pm.partners();
  }
  auto t1 = clock::now();
  int differ = 0;
  // The comparison yields 0 or 1, so differ counts trials, not single pairs.
  for (int t = 0; t < trials; ++t) differ += plainmatch(ds[size_t(t)], n) != fast[size_t(t)];
  auto t2 = clock::now();
  double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t2 - t1).count();
  std::printf("matching of %d pairs, %d trials: program %.3f s, plain loops %.3f s, ratio %.1f, %d differ\n", n,
              trials, a, b, b / a, differ);
  return differ != 0;
}
