// Short-distance candidates from the covalent geometry (shodis) and from the
// structure ensemble (strdis), and the single-value ordering by atom (sortcu).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "restraints/noeassign.h"

namespace {

// Result arrays sized to exactly n pairs (unallocated-equivalent size 0).
void sizeres(IArr& pairs, RArr& dist, int n) {
  pairs.alloc(2, n);
  dist.alloc(n);
}

}  // namespace

// Lays out a packed table of the pairs k < l in which l lies in the residue of k or the next one.
// res must ascend. Residues 1, 1, 2, 4 give last = 3, 3, 3, 4 and three stored pairs.
void ShortPack::build(const std::vector<int>& res, int nr) {
  const int m = int(res.size()) - 1;
  // first(r): position of the first position of residue r or later.
  std::vector<int> first(std::size_t(nr + 2), m + 1);
  // Running downwards leaves the lowest position of each residue; a residue without positions then
  // takes the start of the next one.
  for (int k = m; k >= 1; --k) first[std::size_t(res[std::size_t(k)])] = k;
  for (int r = nr; r >= 1; --r)
    if (first[std::size_t(r)] > first[std::size_t(r + 1)]) first[std::size_t(r)] = first[std::size_t(r + 1)];
  auto F = [&](int r) { return first[std::size_t(r)]; };
  last.assign(std::size_t(m + 1), 0);
  j0.assign(std::size_t(m + 1), 0);
  off.assign(std::size_t(m + 2), 0);
  for (int k = 1; k <= m; ++k) {
    int r = res[std::size_t(k)];
    last[std::size_t(k)] = std::max(F(std::min(r + 2, nr + 1)) - 1, k);
    j0[std::size_t(k)] = F(std::max(r - 1, 1));
    off[std::size_t(k + 1)] = off[std::size_t(k)] + last[std::size_t(k)] - k;
  }
  d.assign(std::size_t(off[std::size_t(m + 1)]), 0.0);
}

// Lowers each stored upper limit to the shortest route over a third atom: 3 + 2 replaces 6 by 5.
// Values change in place, so a shortened pair already serves later pairs of the same sweep. It
// stops once no value drops by more than 0.01, or after four sweeps, and returns the sweeps done.
int ShortPack::tighten() {
  const int m = int(last.size()) - 1;
  const double eps = double(0.01f);
  int sweep = 1;
  for (; sweep <= 4; ++sweep) {
    int changed = 0;
    for (int k = 1; k < m; ++k) {
      int lk = last[std::size_t(k)];
      for (int l = k + 1; l <= lk; ++l) {
        double& dkl = at(k, l);
        double old = dkl;
        // This range keeps j near enough to both k and l for the two legs to be stored pairs.
        for (int j = j0[std::size_t(l)]; j <= lk; ++j) {
          if (j == k || j == l) continue;
          double v = at(k, j) + at(j, l);
          if (v < dkl) dkl = v;
        }
        if (old - dkl > eps) ++changed;
      }
    }
    if (changed == 0) return sweep;
  }
  return 4;
}

// Lists the selected atom pairs whose covalent upper limit is within cut. Fewer than two selected
// atoms give empty arrays.
void shodis(const LArr& mask, double cut, IArr& pairs, RArr& dist, int& n) {
  Telvadata& t = telvadata;
  CovalentGeometry covalent;
  std::vector<int> s;
  for (int a = 1; a <= t.na; ++a)
    if (mask(a)) s.push_back(a);
  int m = int(s.size());
  n = 0;
  if (m < 2) {
    sizeres(pairs, dist, 0);
    return;
  }
  auto S = [&](int k) { return s[std::size_t(k - 1)]; };
  std::vector<int> res(std::size_t(m + 1), 0);
  for (int k = 1; k <= m; ++k) res[std::size_t(k)] = t.iar(S(k));
  ShortPack p;
  p.build(res, t.nr);
  for (int k = 1; k < m; ++k)
    for (int l = k + 1; l <= p.last[std::size_t(k)]; ++l) {
      double lo, hi;
      prange(S(k), S(l), lo, hi);
      p.at(k, l) = hi;
    }
  // Tightening comes before the cut, since a pair that starts above cut may fall below it over a
  // third atom.
  p.tighten();
  // The pairs are counted first because the result arrays are sized to exactly n; the second loop
  // must apply the same test.
  for (int k = 1; k < m; ++k)
    for (int l = k + 1; l <= p.last[std::size_t(k)]; ++l)
      if (p.at(k, l) <= cut) ++n;
  sizeres(pairs, dist, n);
  int i = 0;
  for (int k = 1; k < m; ++k)
    for (int l = k + 1; l <= p.last[std::size_t(k)]; ++l)
      if (p.at(k, l) <= cut) {
        ++i;
        pairs(1, i) = S(k), pairs(2, i) = S(l), dist(i) = p.at(k, l);
      }
}

void strdis(const LArr& mask, double maxcut, double meancut, IArr& pairs, RArr& dist, int& n) {
  Telvadata& t = telvadata;
  std::vector<int> s;
  for (int a = 1; a <= t.na; ++a)
    if (mask(a)) s.push_back(a);
  n = 0;
  std::vector<int> pa, pb;
  std::vector<double> val;
  RArr work;
  work.alloc(std::max(t.nsstr, 1));
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      int a = s[i], b = s[j];
      int qa = t.iap.size() ? t.iap(a) : 0, qb = t.iap.size() ? t.iap(b) : 0;
      double mean, sd, lo, hi;
      distab(a, b, work, mean, sd, lo, hi);
      // The first results are copied because each call of more() overwrites mean and hi. The
      // minima are then taken over the pairs with the partner atoms from iap, leaving out any pair
      // of an atom with itself.
      double kmean = mean, kmax = hi;
      auto more = [&](int x, int y) {
        distab(x, y, work, mean, sd, lo, hi);
        kmean = std::min(kmean, mean), kmax = std::min(kmax, hi);
      };
      if (qa >= 1 && qa != b) more(qa, b);
      if (qb >= 1 && qb != a) more(a, qb);
      if (qa >= 1 && qb >= 1 && qa != qb) more(qa, qb);
      if (kmax <= maxcut && kmean <= meancut) {
        pa.push_back(a), pb.push_back(b);
        // The value reported belongs to the tighter cut: the mean if meancut is the smaller one,
        // otherwise the maximum.
        val.push_back(meancut < maxcut ? kmean : kmax);
      }
    }
  n = int(val.size());
  sizeres(pairs, dist, n);
  for (int i = 1; i <= n; ++i)
    pairs(1, i) = pa[std::size_t(i - 1)], pairs(2, i) = pb[std::size_t(i - 1)], dist(i) = val[std::size_t(i - 1)];
}

// Sorts the values by atom and sets icu(a) to the first entry of atom a, so its entries run from
// icu(a) to icu(a+1) - 1. icu needs na + 1 elements.
void sortcu(IArr& icu) {
  Telvadata& t = telvadata;
  int na = t.na;
  if (t.ncu <= 0) {
    for (int a = 1; a <= na + 1; ++a) icu(a) = 1;
    return;
  }
  for (int a = 1; a <= na; ++a) icu(a) = 0;
  icu(na + 1) = t.ncu + 1;
  std::vector<int> key(std::size_t(t.ncu)), idx(key.size());
  for (int j = 1; j <= t.ncu; ++j) key[std::size_t(j - 1)] = t.iacu(j);
  isort(key.data(), idx.data(), t.ncu, false);
  // Copies are needed, as the loop would otherwise read elements that it has already overwritten.
  RArr cu = t.cu, dcu = t.dcu;
  for (int j = 1; j <= t.ncu; ++j) {
    int o = idx[std::size_t(j - 1)];
    t.iacu(j) = key[std::size_t(j - 1)];
    t.cu(j) = cu(o), t.dcu(j) = dcu(o);
  }
  for (int j = t.ncu; j >= 1; --j) icu(t.iacu(j)) = j;
  // An atom without values takes the start of the next atom. Atoms 2, 2, 4 with na = 4 give icu =
  // 1, 1, 3, 3, 4.
  for (int a = na; a >= 1; --a)
    if (icu(a) == 0) icu(a) = icu(a + 1);
}
