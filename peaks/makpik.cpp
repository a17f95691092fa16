// Simulated NOESY peak lists (peaks create): every pair of atoms with shifts
// that is short in enough selected structures becomes an assigned peak.
#include <algorithm>
#include <cmath>
#include <vector>

#include "files/pikfmt.h"
#include "mervol/messages.h"
#include "model/needs.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"

namespace {

// A pair that becomes a peak: its atoms, the heavy atoms of dimensions 3
// and 4, and the mean effective distance over the selected structures.
struct simpair {
  int a1, a2, h1, h2;
  double mean;
};

bool hasshift(int a) {
  const Telvadata& d = telvadata;
  return a >= 1 && d.iprot.allocated() && d.iprot.extent(2) >= 1 && d.iprot(a, 1) > 0;
}

int elem(int a) { return std::max(telvadata.iael(a), 1); }

double calib(int a) {
  const Telvadata& d = telvadata;
  return d.acal.allocated() && d.acal.extent(2) >= 1 ? d.acal(a, 1) : 0.0;
}

// Heavy atom of a for dimension element el, 0 unless it has a shift and
// that element.
int partner(int a, int el) {
  const int h = iaob(a, el);
  return h > 0 && hasshift(h) && elem(h) == el ? h : 0;
}

// The atoms an atom stands for: a pseudo-atom's members, else the atom.
void members(int a, std::vector<int>& out, int depth = 0) {
  const Telvadata& d = telvadata;
  if (d.iael(a) != 0 || d.nqa(a) < 1 || depth > 4) {
    out.push_back(a);
    return;
  }
  for (int k = 1; k <= d.nqa(a); ++k)
    if (d.iqa(k, a) != a) members(d.iqa(k, a), out, depth + 1);
}

// A pseudo-atom and a group that holds it (QD1 and QQD, HD11 and QD1) share
// atoms: their distance is 0 and they make no cross peak.
bool overlap(int a, int b) {
  const Telvadata& d = telvadata;
  if (d.iael(a) != 0 && d.iael(b) != 0) return a == b;
  std::vector<int> ma, mb;
  members(a, ma), members(b, mb);
  for (int x : ma)
    if (std::find(mb.begin(), mb.end(), x) != mb.end()) return true;
  return false;
}

// Sum of r^-6 over the pairs in structure slot s, as dr6sum takes it;
// `same` when two atoms of a pair fall on one column (distance 0).
double r6sum(const IArr& pairs, int n, int s, bool& same) {
  const Telvadata& t = telvadata;
  const int off = t.na * s;
  double sum = 0.0;
  same = false;
  for (int k = 1; k <= n; ++k) {
    const int p = t.ias(pairs(1, k) + off) + off, q = t.ias(pairs(2, k) + off) + off;
    if (p == q) return same = true, 0.0;
    const double r2 = sqdist(t.coo.col(p), t.coo.col(q));
    sum += 1.0 / (r2 * r2 * r2);
  }
  return sum;
}

// Whether the effective distance lies in dmin..dmax. Most pairs lie far
// beyond dmax: their sum is clearly below dmax^-6 and needs no power; near
// the limit the distance is taken exactly as dr6sum gives it.
bool isshort(const IArr& pairs, int n, int s, double dmin, double dmax, double far6) {
  if (n < 1) return dmin <= 0.0 && 0.0 <= dmax;
  bool same = false;
  const double sum = r6sum(pairs, n, s, same);
  if (!same && sum < far6) return false;
  const double r = dr6sum(pairs, n, s, true);
  return dmin <= r && r <= dmax;
}

// The pairs that are short in at least nstruct selected structures, in the
// order their peaks are made.
std::vector<simpair> shortpairs(double dmin, double dmax, int nstruct, int ndim, const int el[4]) {
  const Telvadata& d = telvadata;
  std::vector<int> c1, c2;
  for (int a = 1; a <= d.na; ++a) {
    if (!hasshift(a)) continue;
    if (elem(a) == el[0]) c1.push_back(a);
    if (elem(a) == el[1]) c2.push_back(a);
  }
  std::vector<int> h2of(c2.size(), 0);
  for (size_t k = 0; k < c2.size(); ++k)
    if (ndim >= 3) h2of[k] = partner(c2[k], el[2]);
  std::vector<simpair> out;
  IArr pairs;
  int n = 0;
  const double far6 = dmax > 0.0 ? std::pow(dmax, -6.0) * (1.0 - 1e-6) : 0.0;
  for (int a1 : c1) {
    int h1 = 0;
    if (ndim == 4 && (h1 = partner(a1, el[3])) == 0) continue;
    for (size_t k = 0; k < c2.size(); ++k) {
      const int a2 = c2[k];
      if (a2 == a1 || (ndim >= 3 && h2of[k] == 0) || overlap(a1, a2)) continue;
      expand(a1, a2, pairs, n);
      int nshort = 0;
      for (int s = 1; s <= d.nsstr; ++s) nshort += isshort(pairs, n, d.isstr(s), dmin, dmax, far6);
      if (nshort < nstruct) continue;
      // The mean distance over the structures in which the pair has
      // coordinates (a short pair has them in at least one).
      double sum = 0.0;
      int placed = 0;
      for (int s = 1; s <= d.nsstr; ++s) {
        const double r = dr6sum(pairs, n, d.isstr(s), true);
        if (r < kNoCoord) sum += r, ++placed;
      }
      out.push_back({a1, a2, h1, h2of[k], sum / std::max(placed, 1)});
    }
  }
  return out;
}

}  // namespace

void makpik(double dmin, double dmax, int nstruct, int ndim, const int el[4], const int perm[4],
            bool additional, int& created) {
  Telvadata& d = telvadata;
  created = 0;
  // Both failures are found before anything is discarded.
  if (d.nsstr < nstruct) {
    const std::string said = "Not enough structures selected, no peaks created.";
    wrnmsg(d.nsstr == 0 ? nostructures(said) : said);
    return;
  }
  const std::vector<simpair> found = shortpairs(dmin, dmax, nstruct, ndim, el);
  for (const simpair& p : found)
    for (int a : {p.a1, p.a2})
      if (!(calib(a) > 0.0)) {
        errmsg("No calibration constant for " + strp(adescr(a)) + ".@/Set them first: \"atoms calibrate "
               "constant=c\", or from a peak list \"atoms calibrate\".");
        return;
      }
  // No peak found: the peaks held stay, and no list of none is added.
  if (found.empty()) return;
  if (!additional) d.npeaks = 0, d.nvpeaks = 0, d.npkl = 0;
  const int l = ++d.npkl;
  alopkl();
  for (int k = 1; k <= 4; ++k) {
    d.tolpkl(k, l) = 0.0;
    d.iperm(k, l) = k <= ndim && perm[k - 1] ? perm[k - 1] : k;
    d.ipel(k, l) = el[k - 1];
  }
  d.ndim(l) = ndim;
  int highest = 0;
  for (int i = 1; i <= d.npeaks; ++i) highest = std::max(highest, d.npk(i));
  for (const simpair& p : found) {
    const int k = d.npeaks + ++created;
    alopik(k, 5000);
    inipik(k);
    d.npk(k) = ++highest;
    d.ipkl(k) = l;
    d.ipa(1, k) = p.a1, d.ipa(2, k) = p.a2;
    d.ppm(1, k) = d.shift(p.a1, 1), d.ppm(2, k) = d.shift(p.a2, 1);
    if (ndim >= 3) d.ppm(3, k) = d.shift(p.h2, 1);
    if (ndim == 4) d.ppm(4, k) = d.shift(p.h1, 1);
    d.vol(k) = std::sqrt(calib(p.a1) * calib(p.a2)) / std::pow(p.mean, 6);
    d.icolor(k) = 2;
    d.qf(k) = 1.0;
  }
  d.npeaks += created;
  alopik(d.npeaks, 0);
  d.pklnam(l) = "simulated";
  for (int a = 1; a <= d.na; ++a) d.aobs(a, l) = true;
}
