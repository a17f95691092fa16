// The shift-pair convergence test (action converge): Gaussian noise on the
// proton/heavy-atom shift pairs of list 1, minimum-distance matching of the
// noisy pairs back to the measured ones, and the rate of wrong partners.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/numutil.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/pairmatch.h"
#include "peaks/shiftactions.h"

namespace {

constexpr int kTrials = 1000;

struct Pairs {
  std::vector<int> atom;  // the proton of each pair
  std::vector<double> x, y;
};

Pairs shiftpairs(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  Pairs p;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a) || d.iael(a) != 1 || d.iprot(a, 1) <= 0 || d.nbond(a) < 1) continue;
    int h = d.ibond(1, a);
    if (h < 1 || h > d.na || !mask(h) || d.iprot(h, 1) <= 0) continue;
    p.atom.push_back(a);
    p.x.push_back(d.shift(a, 1));
    p.y.push_back(d.shift(h, 1));
  }
  return p;
}

// Largest minus smallest value; a zero range counts as 1.0 so that the
// normalised distances stay defined.
double range(const std::vector<double>& v) {
  if (v.empty()) return 1.0;
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double r = *hi - *lo;
  return r == 0.0 ? 1.0 : r;
}

// One row of the plot file: four values of 8 columns with 3 decimals and the
// residue number in 5 columns. A value too wide for its columns is written
// whole, apart from the field before it, so that the columns stay readable.
std::string plotrow(double x, double y, double xr, double yr, int res) {
  std::string s = textio::fmtfw(x, 8, 3);
  for (double v : {y, xr, yr}) textio::addcol(s, textio::fmtfw(v, 8, 3));
  return textio::addcol(s, textio::fmtiw(res, 5));
}

}  // namespace

void converge(const DArr<bool>& mask, double hydrogen, double hetero) {
  const Telvadata& d = telvadata;
  Pairs pr = shiftpairs(mask);
  const int n = int(pr.atom.size());
  putlin(2, plural(n, "shift pair") + ":");
  const double dx = range(pr.x), dy = range(pr.y);
  OutFile grf;
  if (!grf.open("test.grf", false)) {
    errmsg("Output file " + strq("test.grf") + " cannot be opened.");
    return;
  }
  int seed = seedneg(d.iseed);
  std::vector<double> xr(static_cast<size_t>(n)), yr(static_cast<size_t>(n));
  std::vector<float> dist(size_t(n) * n);
  std::vector<int> div(size_t(n), 0);
  PairMatch pm;
  for (int t = 1; t <= kTrials; ++t) {
    for (int i = 0; i < n; ++i) {
      xr[size_t(i)] = pr.x[size_t(i)] + hydrogen * gasdev(seed);
      yr[size_t(i)] = pr.y[size_t(i)] + hetero * gasdev(seed);
      if (t == 1) grf.stream() << plotrow(pr.x[size_t(i)], pr.y[size_t(i)], xr[size_t(i)], yr[size_t(i)],
                                 d.ir(d.iar(pr.atom[size_t(i)])))
                      << '\n';
    }
    if (t == 1) {
      grf.stream() << "scale x x\nscale y y1 y3\nframe\nsquare x y1\ntriangle y2 y3\n";
      if (!grf.commit()) {
        errmsg("Output file " + strq("test.grf") + " cannot be written.");
        return;
      }
    }
    if (n == 0) break;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double u = (pr.x[size_t(i)] - xr[size_t(j)]) / dx, v = (pr.y[size_t(i)] - yr[size_t(j)]) / dy;
        dist[size_t(i) * n + j] = float(u * u + v * v);
      }
    pm.match(dist, n);
    const auto& m = pm.partners();
    for (int i = 0; i < n; ++i) div[size_t(i)] += m[size_t(i)] != i;
  }
  int total = 0;
  for (int i = 0; i < n; ++i) {
    if (div[size_t(i)] <= 0) continue;
    putlin(2, strp(adescr(pr.atom[size_t(i)])) + intn(div[size_t(i)], 10));
    total += div[size_t(i)];
  }
  float pct = n > 0 ? 100.0f * float(total) / float(n * kTrials) : 0.0f;
  putlin(2, realp(pct, 3) + strp(" % of shift pairs diverge."));
}
