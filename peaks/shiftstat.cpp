// Shift values of list 1 from the library's shift statistics and from peak
// positions: the actions randomcoil, unusual, adapt and check.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/shiftactions.h"
#include "peaks/shiftops.h"

namespace {

// Library atom (k, t) of atom a: the same place in its residue type's entry.
bool libatom(int a, int& k, int& t) {
  const Telvadata& d = telvadata;
  int r = d.iar(a);
  t = d.irlib(r);
  k = a - d.ifira(r) + d.ifirat(t);
  return d.ncstab(k, t) >= 5;
}

// Statistics for atom a, else for its pseudo-atom; false when neither has
// five observations.
bool statistics(int a, int& k, int& t) {
  if (libatom(a, k, t)) return true;
  int q = telvadata.iaq(a);
  return q >= 1 && libatom(q, k, t);
}

// Atom of dimension dim of peak p: the assigned protons in dimensions 1 and
// 2, the heavy atoms bound to the protons of dimensions 2 and 1 in 3 and 4;
// 0 when there is none.
int dimatom(int p, int dim) {
  const Telvadata& d = telvadata;
  int a = dim == 1 || dim == 4 ? d.ipa(1, p) : d.ipa(2, p);
  if (a < 1 || a > d.na) return 0;
  if (dim >= 3) a = d.iah(a);
  return a >= 1 && a <= d.na ? a : 0;
}

int peakdims(int p) {
  const Telvadata& d = telvadata;
  int l = d.ipkl(p);
  if (l < 1 || l > d.ndim.extent()) return 0;
  return std::clamp(d.ndim(l), 0, 4);
}

}  // namespace

void randomcoil(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  const bool add = option("add"), maximum = option("maximum");
  const double spread = rparam("spread"), gamma = rparam("gamma");
  const int na = d.na;
  Flags sel(size_t(na) + 1, 0);
  for (int a = 1; a <= na; ++a) sel[size_t(a)] = mask(a);
  if (add) {
    Flags pres = shiftentries();
    presence(pres);
    absentforvalues(pres);
    for (int a = 1; a <= na; ++a) sel[size_t(a)] = sel[size_t(a)] && !pres[size_t(a)];
  }
  EntryNumbers numbers(1, Flags(size_t(na) + 1, 1));
  int n = 0;
  for (int a = 1; a <= na; ++a) {
    if (!sel[size_t(a)] || (add ? d.iprot(a, 1) > 0 : d.iprot(a, 1) <= 0)) continue;
    putlin(2, strp(adescr(a)));
    int k, t;
    if (!statistics(a, k, t)) continue;
    ++n;
    double value = d.cstab(1, k, t), dev = d.cstab(2, k, t);
    if (maximum) {
      value = (d.cstab(4, k, t) + d.cstab(3, k, t)) / 2.0;
      dev = (d.cstab(4, k, t) - d.cstab(3, k, t)) / 2.0;
    }
    if (spread > 0.0) dev = spread;
    dev *= gamma;
    if (add) {
      // An entry without a shift keeps the number it holds.
      const int old = d.iprot(a, 1);
      const int e = old == 0 || old == kNoEntryNumber ? numbers.take(a) : std::abs(old);
      if (e == 0) return;
      d.iprot(a, 1) = e;
    }
    d.shift(a, 1) = value, d.dshift(a, 1) = dev;
  }
  putlin(2, plural(n, "shift") + " set to random coil value.");
}

// An atom whose statistics have no spread cannot be judged and is skipped.
void unusual(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  const double limit = rparam("deviation");
  putlin(2, "Atom              Shift     Dev    Mean     +/- Minimum Maximum");
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a) || d.iprot(a, 1) <= 0 || d.ncstat(a) <= 0 || !(d.cstat(2, a) > 0.0)) continue;
    double dev = std::fabs(d.shift(a, 1) - d.cstat(1, a)) / d.cstat(2, a);
    if (!(dev > limit)) continue;
    ++n;
    putlin(2, strp(adescr(a)) + realf(d.shift(a, 1), 9, 3) + realf(dev, 8, 2) + realf(d.cstat(1, a), 8, 2) +
                  realf(d.cstat(2, a), 8, 2) + realf(d.cstat(3, a), 8, 2) + realf(d.cstat(4, a), 8, 2));
  }
  putlin(2, plural(n, "shift") + " outside expected range.");
}

// An atom without any contributing peak dimension is never adapted, whatever
// nmin says: it has no position to move to.
void adapt(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  const int nmin = iparam("nmin");
  const double contribution = rparam("contribution");
  const int na = d.na;
  std::vector<int> cnt(size_t(na) + 1, 0);
  std::vector<double> sum(size_t(na) + 1, 0.0);
  int used = 0;
  for (int p = 1; p <= d.npeaks; ++p) {
    if (!d.psel(p) || !(d.volcon(p) >= contribution)) continue;
    ++used;
    for (int dim = 1, nd = peakdims(p); dim <= nd; ++dim) {
      int a = dimatom(p, dim);
      if (a < 1 || !mask(a)) continue;
      ++cnt[size_t(a)];
      sum[size_t(a)] += d.ppm(dim, p);
    }
  }
  if (used == 0) wrnmsg("No peaks selected.");
  int n = 0;
  double total = 0.0;
  for (int a = 1; a <= na; ++a) {
    if (!mask(a) || cnt[size_t(a)] < 1 || cnt[size_t(a)] < nmin) continue;
    double v = sum[size_t(a)] / cnt[size_t(a)];
    total += std::fabs(v - d.shift(a, 1));
    d.shift(a, 1) = v;
    ++n;
  }
  putlin(2, plural(n, "atom chemical shift") + " adapted.");
  if (n > 0) putlin(3, realf(total / n, 6, 3) + " ppm average deviation.");
  if (!option("purge")) return;
  int deleted = 0;
  for (int p = 1; p <= d.npeaks; ++p) {
    int a = d.ipa(1, p), b = d.ipa(2, p);
    if (!d.psel(p) || a < 1 || b < 1 || a > na || b > na) continue;
    bool off = (std::fabs(d.ppm(1, p) - d.shift(a, 1)) > d.tolppm[0] && cnt[size_t(a)] > 0) ||
               (std::fabs(d.ppm(2, p) - d.shift(b, 1)) > d.tolppm[1] && cnt[size_t(b)] > 0);
    if (!off) continue;
    d.ipa(1, p) = d.ipa(2, p) = 0;
    ++deleted;
  }
  putlin(2, plural(deleted, "peak assignment") + " deleted.");
}

void check(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  const int na = d.na;
  // Positions of every peak dimension, selected or not, grouped by atom.
  std::vector<int> first(size_t(na) + 2, 0);
  std::vector<double> tol(size_t(na) + 1, 0.0);
  for (int p = 1; p <= d.npeaks; ++p)
    for (int dim = 1, nd = peakdims(p); dim <= nd; ++dim)
      if (int a = dimatom(p, dim)) ++first[size_t(a) + 1];
  for (int a = 1; a <= na; ++a) first[size_t(a) + 1] += first[size_t(a)];
  std::vector<double> pos(static_cast<size_t>(first[size_t(na) + 1]));
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (int p = 1; p <= d.npeaks; ++p)
    for (int dim = 1, nd = peakdims(p); dim <= nd; ++dim)
      if (int a = dimatom(p, dim)) {
        pos[size_t(fill[size_t(a)]++)] = d.ppm(dim, p);
        tol[size_t(a)] = std::max(tol[size_t(a)], d.tolppm[dim - 1]);
      }
  putlin(3, "Atom  Residue      Shift    Median Deviation Peaks");
  int n = 0;
  std::vector<double> v;
  for (int a = 1; a <= na; ++a) {
    if (!mask(a) || d.iprot(a, 1) <= 0) continue;
    int k = first[size_t(a) + 1] - first[size_t(a)];
    if (k < 1) continue;
    v.assign(pos.begin() + first[size_t(a)], pos.begin() + first[size_t(a) + 1]);
    double median, spread;
    medspread(v, d.shift(a, 1), median, spread);
    if (!(spread > tol[size_t(a)])) continue;
    ++n;
    putlin(3, strp(adescr(a)) + realf(d.shift(a, 1), 10, 3) + realf(median, 10, 3) + realf(spread, 10, 3) +
                  intn(k, 6));
  }
  putlin(2, plural(n, "shift") + " with spread larger than tolerance.");
}
