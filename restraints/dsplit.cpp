// Splitting of ambiguous distance restraints (`dsplit`) and ambiguously
// assigned peaks (`psplit`) by the r^-6 share of each possibility over the
// selected structures.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mervol/messages.h"
#include "model/needs.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"
#include "peaks/peaks.h"
#include "restraints/restraints.h"
#include "structure/target.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// 1/r^6 of every possibility i..i+m-1 in the selected structures in which
// each possibility has coordinates, one row per such structure; returns how
// many those are. A structure where a possibility has none says nothing of
// the shares: that possibility would seem to contribute nothing.
int weights(const IArr& atoms, int i, int m, DArr<double>& w) {
  const Telvadata& d = telvadata;
  DArr<double> all;
  all.alloc(d.nsstr, m);
  std::vector<char> usable(size_t(d.nsstr) + 1, 1);
  for (int j = 0; j < m; ++j) {
    IArr pairs;
    int n = 0;
    const int a = atoms(1, i + j), b = atoms(2, i + j);
    if (a >= 1 && b >= 1) expand(a, b, pairs, n);
    for (int s = 1; s <= d.nsstr; ++s) {
      if (n < 1) {
        all(s, j + 1) = 0.0;
        continue;
      }
      double r = dr6sum(pairs, n, d.isstr(s), true);
      if (r >= kNoCoord) usable[size_t(s)] = 0;
      all(s, j + 1) = r > 0.0 ? 1.0 / std::pow(r, 6.0) : kInf;
    }
  }
  int rows = 0;
  for (int s = 1; s <= d.nsstr; ++s) rows += usable[size_t(s)];
  w.alloc(std::max(rows, 1), m);
  for (int s = 1, k = 0; s <= d.nsstr; ++s)
    if (usable[size_t(s)]) {
      ++k;
      for (int j = 1; j <= m; ++j) w(k, j) = all(s, j);
    }
  return rows;
}

}  // namespace

void splitshares(const DArr<double>& w, int nstr, int m, DArr<double>& share) {
  share.alloc(m);
  for (int s = 1; s <= nstr; ++s) {
    double t = 0.0;
    int zero = 0;
    for (int j = 1; j <= m; ++j) {
      if (std::isinf(w(s, j))) ++zero;
      else t += w(s, j);
    }
    for (int j = 1; j <= m; ++j) {
      if (zero > 0) share(j) += std::isinf(w(s, j)) ? 1.0 / zero : 0.0;
      else if (t > 0.0) share(j) += w(s, j) / t;
    }
  }
  for (int j = 1; j <= m; ++j) share(j) /= nstr;
}

double splitbound(double share, double exponent, double extension, double b, const double* uplval, int nuv) {
  const double c = -1.0 / exponent;
  double v = ((std::pow(share, c) - 1.0) * extension + 1.0) * b;
  if (nuv >= 1) v = std::max(std::min(v, uplval[nuv - 1]), uplval[0]);
  return v;
}

// The common start of both splits: structures must be selected, their swap
// state is brought up to date, and the distance classes (none when unset) clip
// the new bounds.
static bool splitstart(const double*& upl, int& nuv) {
  Telvadata& d = telvadata;
  if (d.nsstr == 0) {
    errmsg(nostructures());
    return false;
  }
  swapup();
  upl = d.uplval.allocated() ? d.uplval.data() : nullptr;
  nuv = upl ? d.nuv : 0;
  return true;
}

void dsplit(const DArr<bool>& mask, double keep, double exponent, double extension) {
  Telvadata& d = telvadata;
  const double* upl = nullptr;
  int nuv = 0;
  if (!splitstart(upl, nuv)) return;
  int items = 0, kept = 0, unplaced = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    const int m = d.indco(i);
    if (m <= 1 || !mask(i) || d.dco(i) <= 0.0) continue;
    DArr<double> w, share;
    const int rows = weights(d.idcoa, i, m, w);
    if (rows == 0) {
      ++unplaced;
      continue;
    }
    ++items;
    splitshares(w, rows, m, share);
    const double b = d.dco(i);
    for (int j = 0; j < m; ++j) {
      if (share(j + 1) <= keep) {
        d.idcoa(1, i + j) = -1;
        continue;
      }
      ++kept;
      d.dco(i + j) = splitbound(share(j + 1), exponent, extension, b, upl, nuv);
    }
  }
  // Restraints that were not split keep their continuation lines: the
  // pointers are rebuilt from the bounds.
  int n = 0;
  for (int i = 1; i <= d.ndco; ++i)
    if (d.idcoa(1, i) > 0) copdco(i, ++n);
  d.ndco = n;
  if (n > 0) dcopoi();
  putlin(2, plural(items, "ambiguous distance restraint") + " replaced by " + plural(kept, "unambiguous one") +
                ".");
  if (unplaced > 0)
    putlin(2, plural(unplaced, "ambiguous distance restraint") +
                  (unplaced == 1 ? " kept as it is" : " kept as they are") +
                  ": atoms without coordinates in every selected structure.");
}

void psplit(const DArr<bool>& mask, double keep, double exponent, double extension) {
  Telvadata& d = telvadata;
  const double* upl = nullptr;
  int nuv = 0;
  if (!splitstart(upl, nuv)) return;
  int items = 0, kept = 0, unplaced = 0;
  // Peaks left whole: their lines stay one peak.
  std::vector<char> whole(size_t(d.npeaks) + 1, 0);
  for (int i = 1; i <= d.npeaks; ++i) {
    const int m = d.inpk(i);
    if (m <= 1 || !mask(i) || d.vol(i) <= 0.0) continue;
    DArr<double> w, share;
    const int rows = weights(d.ipa, i, m, w);
    if (rows == 0) {
      ++unplaced;
      for (int j = 0; j < m; ++j) whole[size_t(i + j)] = 1;
      continue;
    }
    ++items;
    splitshares(w, rows, m, share);
    const double b = d.pupl(i);
    for (int j = 0; j < m; ++j) {
      const double f = share(j + 1);
      if (f <= keep) {
        d.ipa(1, i + j) = -1;
        continue;
      }
      ++kept;
      d.pupl(i + j) = splitbound(f, exponent, extension, b, upl, nuv);
      d.vol(i + j) *= (f - 1.0) * extension + 1.0;
    }
  }
  int top = 0;
  for (int i = 1; i <= d.npeaks; ++i) top = std::max(top, d.npk(i));
  PikCompactor c;
  bool first = false;
  for (int i = 1; i <= d.npeaks; ++i) {
    if (d.inpk(i) > 0) first = true;
    if (d.ipa(1, i) < 0) continue;
    if (whole[size_t(i)]) {
      const int in = d.inpk(i);
      c.keep(i);
      d.inpk(c.count()) = in;
      first = false;
      continue;
    }
    if (!first) d.npk(i) = ++top;
    first = false;
    c.keep(i);
    d.inpk(c.count()) = 1;
  }
  c.finish();
  putlin(2, plural(items, "ambiguously assigned peak") + " replaced by " + plural(kept, "unambiguous one") + ".");
  if (unplaced > 0)
    putlin(2, plural(unplaced, "ambiguously assigned peak") +
                  (unplaced == 1 ? " kept as it is" : " kept as they are") +
                  ": atoms without coordinates in every selected structure.");
}
