// Kernel benchmark of the shift consolidation: the windowed grid density of
// the program against the plain sums over every value, on the same atoms.
// Built and run by bench/consolidate; prints both times, their ratio and the
// largest difference of the densities.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "peaks/consolkernel.h"

namespace {

void plain(const std::vector<double>& v, const std::vector<double>& w, double t, double wtot, consolk::Grid& g) {
  const double s = consolk::gridstep(t);
  const long long m = consolk::gridsize(v.front(), v.back(), t);
  g.x.resize(size_t(m)), g.rho.resize(size_t(m)), g.dist.resize(size_t(m));
  for (long long k = 0; k < m; ++k) {
    const double x = v.front() - t / 2 + double(k) * s;
    double sum = 0, mean = 0;
    for (size_t j = 0; j < v.size(); ++j) {
      const double z = (v[j] - x) / t;
      sum += w[j] * std::exp(-0.5 * z * z);
      if (std::abs(v[j] - x) <= t) mean += w[j] * v[j];
    }
    g.x[size_t(k)] = x, g.rho[size_t(k)] = sum / wtot, g.dist[size_t(k)] = sum > 1e-8 ? std::abs(x - mean / sum) : 0.0;
  }
}

struct Atom {
  std::vector<double> v, w;
  double t;
};

template <class F>
double seconds(F f) {
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  // 300 proton atoms of 135 observations within 0.03 ppm (assign over 20000
  // peaks), and 300 with 20 observations and two outliers 1 and 2 ppm away.
  std::vector<Atom> atoms;
  for (int a = 0; a < 600; ++a) {
    Atom at{{}, {}, 0.02};
    const int n = a < 300 ? 135 : 20;
    for (int j = 0; j < n; ++j) at.v.push_back(4.0 + a % 50 * 0.1 + ((j * 37 + a) % 31 - 15) * 0.001);
    if (a >= 300) at.v.push_back(at.v[0] + 1.0), at.v.push_back(at.v[0] + 2.0);
    std::sort(at.v.begin(), at.v.end());
    at.w.assign(at.v.size(), 1.0);
    atoms.push_back(at);
  }
  consolk::Grid g, h;
  double diff = 0, points = 0;
  double tk = seconds([&] {
    for (const Atom& at : atoms) consolk::density(at.v.data(), at.w.data(), int(at.v.size()), at.t, double(at.v.size()), g);
  });
  double tp = seconds([&] {
    for (const Atom& at : atoms) plain(at.v, at.w, at.t, double(at.v.size()), h);
  });
  for (const Atom& at : atoms) {
    consolk::density(at.v.data(), at.w.data(), int(at.v.size()), at.t, double(at.v.size()), g);
    plain(at.v, at.w, at.t, double(at.v.size()), h);
    points += double(g.x.size());
    for (size_t k = 0; k < g.x.size(); ++k) diff = std::max(diff, std::abs(g.rho[k] - h.rho[k]));
  }
  std::printf("grid density, 600 atoms, %.0f grid points: program %.4f s, plain sums %.4f s, ratio %.1f, "
              "largest difference %.3g\n", points, tk, tp, tp / tk, diff);
  return 0;
}
