// The shift-pair convergence test (action converge): Gaussian noise on the
// proton/heavy-atom shift pairs of list 1, minimum-distance matching of the
// noisy pairs back to the measured ones, and the rate of wrong partners.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/shiftactions.h"
#include "peaks/shiftops.h"

namespace {

constexpr int kTrials = 1000;
constexpr int kBlock = 32;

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

}  // namespace

void PairMatch::match(const std::vector<float>& d, int n) {
  d_ = d.data();
  n_ = n;
  m_.assign(size_t(n), 0);
  if (n == 0) return;
  greedy();
  exchanges();
  rotations();
}

// Each free row keeps its smallest distance over the free columns (first
// column on ties); a row is scanned again only when its column is taken.
// This picks the same pairs as a full scan of the free rows and columns.
void PairMatch::greedy() {
  const int n = n_;
  freei_.assign(size_t(n), 1);
  freej_.assign(size_t(n), 1);
  rowmin_.assign(size_t(n), 0.0f);
  rowarg_.assign(size_t(n), -1);
  auto rescan = [&](int i) {
    float best = std::numeric_limits<float>::infinity();
    int arg = -1;
    for (int j = 0; j < n; ++j)
      if (freej_[size_t(j)] && dist(i, j) < best) best = dist(i, j), arg = j;
    rowmin_[size_t(i)] = best, rowarg_[size_t(i)] = arg;
  };
  for (int i = 0; i < n; ++i) rescan(i);
  for (int step = 0; step < n; ++step) {
    float best = 1e10f;
    int bi = -1;
    for (int i = 0; i < n; ++i)
      if (freei_[size_t(i)] && rowarg_[size_t(i)] >= 0 && rowmin_[size_t(i)] < best) best = rowmin_[size_t(i)], bi = i;
    int bj;
    if (bi >= 0) {
      bj = rowarg_[size_t(bi)];
    } else {
      // No distance below 1e10 (overflowing noise): the first free pairs.
      bi = int(std::find(freei_.begin(), freei_.end(), 1) - freei_.begin());
      bj = int(std::find(freej_.begin(), freej_.end(), 1) - freej_.begin());
    }
    m_[size_t(bi)] = bj;
    freei_[size_t(bi)] = freej_[size_t(bj)] = 0;
    for (int i = 0; i < n; ++i)
      if (freei_[size_t(i)] && rowarg_[size_t(i)] == bj) rescan(i);
  }
}

void PairMatch::exchanges() {
  const int n = n_;
  std::vector<int>& m = m_;
  for (int pass = 0; pass < 5; ++pass) {
    bool any = false;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        int mi = m[size_t(i)], mj = m[size_t(j)];
        if (dist(i, mi) + dist(j, mj) > dist(i, mj) + dist(j, mi)) {
          std::swap(m[size_t(i)], m[size_t(j)]);
          any = true;
        }
      }
    if (!any) break;
  }
}

// (m(i), m(j), m(k)) become (a, b, c); the cached columns follow.
void PairMatch::rotate(int i, int j, int k, int a, int b, int c) {
  const int n = n_;
  m_[size_t(i)] = a, m_[size_t(j)] = b, m_[size_t(k)] = c;
  for (int s : {i, j, k}) {
    int ms = m_[size_t(s)];
    dm_[size_t(s)] = dist(s, ms);
    for (int r = 0; r < n; ++r) p_[size_t(r) * n + s] = dist(r, ms);
  }
}

// The n^3 pass. For fixed (i, j) every term of both tests is a contiguous
// row: p_ gives d(j, m(k)) and d(i, m(k)), dt_ gives d(k, m(i)) and
// d(k, m(j)). Blocks without any candidate are passed over by a branch-free
// test; a block with one is rescanned in order with the exact tests, so the
// outcome is that of the plain triple loop.
void PairMatch::rotations() {
  const int n = n_;
  const size_t nn = size_t(n) * n;
  dt_.resize(nn), p_.resize(nn), dm_.resize(size_t(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) dt_[size_t(j) * n + i] = dist(i, j);
  for (int k = 0; k < n; ++k) dm_[size_t(k)] = dist(k, m_[size_t(k)]);
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < n; ++k) p_[size_t(r) * n + k] = dist(r, m_[size_t(k)]);
  const float* dm = dm_.data();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      int k = 0;
      while (k < n) {
        const int mi = m_[size_t(i)], mj = m_[size_t(j)];
        const float a = dm[i] + dm[j], dimj = dist(i, mj), djmi = dist(j, mi);
        const float* pi = &p_[size_t(i) * n];
        const float* pj = &p_[size_t(j) * n];
        const float* ci = &dt_[size_t(mi) * n];
        const float* cj = &dt_[size_t(mj) * n];
        int hit = -1, kind = 0;
        for (int b = k; b < n && hit < 0; b += kBlock) {
          const int e = std::min(n, b + kBlock);
          int any = 0;
          for (int q = b; q < e; ++q) {
            float c = a + dm[q];
            any |= int(c > dimj + pj[q] + ci[q]) | int(c > pi[q] + djmi + cj[q]);
          }
          if (!any) continue;
          for (int q = b; q < e && hit < 0; ++q) {
            if (q == i || q == j) continue;
            float c = a + dm[q];
            if (c > dimj + pj[q] + ci[q]) hit = q, kind = 1;
            else if (c > pi[q] + djmi + cj[q]) hit = q, kind = 2;
          }
        }
        if (hit < 0) break;
        const int mk = m_[size_t(hit)];
        if (kind == 1) rotate(i, j, hit, mj, mk, mi);
        else rotate(i, j, hit, mk, mi, mj);
        k = hit + 1;
      }
    }
}

void converge(const DArr<bool>& mask, double hydrogen, double hetero) {
  const Telvadata& d = telvadata;
  Pairs pr = shiftpairs(mask);
  const int n = int(pr.atom.size());
  putlin(2, plural(n, "shift pair") + ":");
  const double dx = range(pr.x), dy = range(pr.y);
  std::ofstream grf("test.grf", std::ios::out | std::ios::trunc);
  if (!grf) {
    errmsg("Output file " + strq("test.grf") + " cannot be opened.");
    return;
  }
  int seed = -d.iseed;
  std::vector<double> xr(static_cast<size_t>(n)), yr(static_cast<size_t>(n));
  std::vector<float> dist(size_t(n) * n);
  std::vector<int> div(size_t(n), 0);
  PairMatch pm;
  for (int t = 1; t <= kTrials; ++t) {
    for (int i = 0; i < n; ++i) {
      xr[size_t(i)] = pr.x[size_t(i)] + hydrogen * gasdev(seed);
      yr[size_t(i)] = pr.y[size_t(i)] + hetero * gasdev(seed);
      if (t == 1)
        grf << textio::fmtf(pr.x[size_t(i)], 8, 3) << textio::fmtf(pr.y[size_t(i)], 8, 3)
            << textio::fmtf(xr[size_t(i)], 8, 3) << textio::fmtf(yr[size_t(i)], 8, 3)
            << textio::fmti(d.ir(d.iar(pr.atom[size_t(i)])), 5) << '\n';
    }
    if (t == 1) {
      grf << "scale x x\nscale y y1 y3\nframe\nsquare x y1\ntriangle y2 y3\n";
      grf.close();
      if (!grf) {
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
