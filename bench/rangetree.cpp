// Benchmark of the measured spectra's range tree: build time and memory for
// 1,000, 5,000 and 20,000 peaks in 2 to 4 dimensions, and box queries per
// second of the tree against a linear scan on window-sized boxes (0.03 ppm
// for hydrogen, 0.4 ppm for carbon and nitrogen), whose hit sets must agree.
//   usage: bench_rangetree [queries]      (default 20000 per size)
// Figures only; nothing here fails on a time.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "assign/rangetree.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Shift ranges of the dimensions: amide H, amide N, C alpha, H alpha.
struct Range {
  double lo, hi, half;
};
const Range kDims[4] = {{6.0, 10.5, 0.03}, {100.0, 135.0, 0.4}, {40.0, 70.0, 0.4}, {3.0, 5.5, 0.03}};

// The straightforward search: every peak tested, hits into the same kind of
// result list as the tree's.
void scan(const std::vector<double>& pts, int ndim, int n, const double* lo, const double* hi, std::int32_t* res) {
  res[0] = 2;
  for (int j = 0; j < n; ++j) {
    const double* p = &pts[size_t(j) * ndim];
    bool in = true;
    for (int d = 0; d < ndim && in; ++d) in = lo[d] <= p[d] && p[d] <= hi[d];
    if (in) res[res[0]++ - 1] = j + 1;
  }
}

void run(int ndim, int n, int nq, std::mt19937& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> pts(size_t(ndim) * n);
  for (int j = 0; j < n; ++j)
    for (int d = 0; d < ndim; ++d) {
      // Shifts on a 0.001 ppm grid, as peak lists give them: ties occur.
      double x = kDims[d].lo + (kDims[d].hi - kDims[d].lo) * u(g);
      pts[size_t(j) * ndim + d] = std::round(x * 1000.0) / 1000.0;
    }
  double build = 1e30;
  rangetree t;
  for (int rep = 0; rep < 3; ++rep) {
    rangetree_class::del_rangetree(t);
    auto a = Clock::now();
    rangetree_class::build(t, pts.data(), ndim, n);
    build = std::min(build, seconds(a, Clock::now()));
  }
  // Boxes around peaks moved by up to one window: most hold a few peaks.
  std::vector<double> lo(size_t(nq) * ndim), hi(size_t(nq) * ndim);
  for (int q = 0; q < nq; ++q) {
    int j = int(g() % unsigned(n));
    for (int d = 0; d < ndim; ++d) {
      double c = pts[size_t(j) * ndim + d] + kDims[d].half * (2.0 * u(g) - 1.0);
      lo[size_t(q) * ndim + d] = c - kDims[d].half;
      hi[size_t(q) * ndim + d] = c + kDims[d].half;
    }
  }
  std::vector<std::int32_t> res(size_t(n) + 1);
  long total = 0;
  bool same = true;
  for (int q = 0; q < nq; ++q) {
    res[0] = 2;
    rangetree_class::get_range(t, &lo[size_t(q) * ndim], &hi[size_t(q) * ndim], res.data());
    std::vector<int> tree(res.begin() + 1, res.begin() + (res[0] - 1));
    std::sort(tree.begin(), tree.end());
    scan(pts, ndim, n, &lo[size_t(q) * ndim], &hi[size_t(q) * ndim], res.data());
    same = same && tree == std::vector<int>(res.begin() + 1, res.begin() + (res[0] - 1));
    total += res[0] - 2;
  }
  double ttree = 1e30, tscan = 1e30;
  long sink = 0;
  for (int rep = 0; rep < 3; ++rep) {
    auto a = Clock::now();
    for (int q = 0; q < nq; ++q) {
      res[0] = 2;
      rangetree_class::get_range(t, &lo[size_t(q) * ndim], &hi[size_t(q) * ndim], res.data());
      sink += res[0];
    }
    auto b = Clock::now();
    for (int q = 0; q < nq; ++q) {
      scan(pts, ndim, n, &lo[size_t(q) * ndim], &hi[size_t(q) * ndim], res.data());
      sink += res[0];
    }
    auto c = Clock::now();
    ttree = std::min(ttree, seconds(a, b));
    tscan = std::min(tscan, seconds(b, c));
  }
  std::printf("%dD %6d peaks  build %8.3f s  tree %8.1f MB  peak RSS %8.1f MB  | queries/s tree %10.0f  scan %10.0f"
              "  ratio %6.1f  hits/query %.2f  hit sets %s%s\n",
              ndim, n, build, double(rangetree_class::memory(t)) / 1048576.0, double(peak_rss_kb()) / 1024.0,
              nq / ttree, nq / tscan, tscan / ttree, double(total) / nq, same ? "identical" : "DIFFERENT",
              sink == 0 ? " " : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int nq = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::mt19937 g(20240531);
  for (int n : {1000, 5000, 20000})
    for (int ndim = 2; ndim <= 4; ++ndim) run(ndim, n, nq, g);
  return 0;
}
