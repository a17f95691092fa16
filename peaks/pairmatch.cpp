// Minimum-distance matching of measured to noisy shift pairs: greedy
// assignment, pair exchanges and three-way rotations.
#include "peaks/pairmatch.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kBlock = 32;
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
  maxdm_ = *std::max_element(dm_.begin(), dm_.end());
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
  rmin_.assign(size_t(n), std::numeric_limits<float>::infinity());
  cmin_.assign(size_t(n), std::numeric_limits<float>::infinity());
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < n; ++k) {
      rmin_[size_t(r)] = std::min(rmin_[size_t(r)], dist(r, k));
      cmin_[size_t(k)] = std::min(cmin_[size_t(k)], dist(r, k));
    }
  maxdm_ = *std::max_element(dm_.begin(), dm_.end());
  const float* dm = dm_.data();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      int k = 0;
      while (k < n) {
        const int mi = m_[size_t(i)], mj = m_[size_t(j)];
        const float a = dm[i] + dm[j], dimj = dist(i, mj), djmi = dist(j, mi);
        // No k can pass either test when even the largest d(k, m(k)) stays
        // below the smallest sums the row and column minima allow (rounding
        // is monotonic, so the bound is exact).
        const float top = a + maxdm_;
        if (!(top > dimj + rmin_[size_t(j)] + cmin_[size_t(mi)]) &&
            !(top > rmin_[size_t(i)] + djmi + cmin_[size_t(mj)]))
          break;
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
