// The grid actions on the search results and the fragment: angle restraints
// from the allowed grid points, torsion correlations, stereospecific swaps.
#include <memory>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "structure/grisearch.h"

// Turns the grid search state into changes of the molecule's data and back. griaco writes the
// allowed grid points of each torsion as angle restraints, gricor makes one torsion a function of
// another or of itself, and griswa exchanges diastereotopic partners. They work directly on
// telvadata and griddata, so counts, flags and keys there must stay consistent when a step is
// changed.
void griaco(bool replacing, bool multiple) {
  auto& d = telvadata;
  auto& g = griddata;
  const int old = d.naco;
  const double* tg = gridangles();
  std::vector<AngInt> iv;
  std::unique_ptr<bool[]> flags(new bool[kGridN]);
  for (int k = 1; k <= d.ndfree && k <= g.allow.extent(2); ++k) {
    bool* al = g.allow.col(k);
    int na = 0;
    for (int j = 0; j < kGridN; ++j) na += al[j];
    // With no point or every point allowed there is nothing to restrain, and existing restraints
    // of this torsion stay as they are.
    if (na == 0 || na == kGridN) continue;
    std::vector<int> olds;
    if (replacing) {
      for (int i = 1; i <= d.naco; ++i) {
        if (d.iacod(i) != k) continue;
        std::vector<AngInt> one{{d.aco(1, i), d.aco(2, i)}};
        intogr(one, 1, 2, tg, flags.get(), kGridN);
        // al points into griddata.allow, so the old restraints also narrow the stored table, not
        // just the new intervals.
        for (int j = 0; j < kGridN; ++j) al[j] = al[j] && flags[j];
        olds.push_back(i);
      }
    }
    int c = grtoin(tg, al, kGridN, 0.0, 0.0, iv);
    if (!multiple && c > 0) {
      double lo = 0.0, hi = 0.0;
      oneint(iv, c, lo, hi);
      iv.assign(1, AngInt{lo, hi});
      c = 1;
    }
    if (c < 0) c = 0;
    const double twopi = 6.283185307179586;
    for (int j = 1; j <= c; ++j) {
      int slot;
      if (j <= int(olds.size())) {
        slot = olds[std::size_t(j) - 1];
      } else {
        slot = d.naco + 1;
        if (!d.aco.allocated() || slot > d.aco.extent(2)) aloaco(slot, 1000);
        d.naco = slot;
      }
      // Each restraint excludes one gap: it runs from the start of interval j round to the end of
      // the one before it, cyclically. For allowed 0.5..1 and 2..3 the restraints are 0.5..3 and
      // 2..1, the second excluding only 1..2; together they leave both intervals.
      double lo = iv[std::size_t(j) - 1].lo, hi = iv[std::size_t((j + c - 2) % c)].hi;
      d.iacod(slot) = k, d.aco(1, slot) = lo, d.aco(2, slot) = hi;
      d.inaco(slot) = 1, d.iactyp(slot) = 1, d.weiaco(slot) = 1.0;
      // Two over the width of the excluded gap; for the restraint 2..1 that is 2 / (2 - 1) = 2.
      d.acowid(slot) = hi <= lo ? 2.0 / (lo - hi) : 2.0 / (twopi - hi + lo);
    }
    // Old records beyond the c reused ones get angle 0, which the compaction below drops.
    for (std::size_t j = std::size_t(c); j < olds.size(); ++j) d.iacod(olds[j]) = 0;
  }
  int n = 0;
  for (int i = 1; i <= d.naco; ++i)
    if (d.iacod(i) > 0) copaco(i, ++n);
  putlin(2, plural(n - old, "angle restraint") + " added.");
  d.naco = n;
  aloaco(n, 0);
}

void gricor(const LArr& mask, const std::string& function) {
  auto& g = griddata;
  if (g.nfd < 1) {
    wrnmsg("No angle correlated.");
    return;
  }
  const auto blank = [&](int t) { return g.cdf(t).find_first_not_of(' ') == std::string::npos; };
  int f = 0, s = 0, ind = 0, dep = 0;
  for (int k = 1; k <= g.nfd; ++k) {
    int u = g.ifd(k);
    if (u < mask.lbound() || u > mask.ubound() || !mask(u)) continue;
    if (!f) {
      f = k;
    } else if (!s) {
      s = k;
      // The leading torsion needs a function of its own and must not depend on another. A positive
      // idd names the torsion depended on; a negative one counts dependents, so -2 means two.
      if (!blank(f) && g.idd(f) <= 0) ind = f, dep = s;
      else if (!blank(s) && g.idd(s) <= 0) ind = s, dep = f;
      else {
        errmsg("Illegal dihedral angle correlation.");
        return;
      }
    } else {
      errmsg("More than two dihedral angles selected.");
      return;
    }
  }
  if (!f) {
    wrnmsg("No angle correlated.");
    return;
  }
  if (!s) {
    g.cdf(f) = function;
  } else {
    // The torsion D depended on loses a dependent. Only a leading torsion
    // counts its dependents: when that torsion has become a dependent
    // itself, its own dependence stays (the search then reports the
    // grouping).
    const int was = g.idd(dep);
    if (was >= 1 && was <= g.nfd && g.idd(was) < 0) g.idd(was) += 1;
    // If dep already depended on ind, this cancels the increment above and the count stays right.
    g.idd(ind) -= 1;
    g.idd(dep) = ind;
    g.cdf(dep) = function;
  }
  putlin(2, "Dihedral angle correlated.");
}

void griswa(const LArr& mask) {
  auto& d = telvadata;
  const auto& g = griddata;
  grifrp();
  std::vector<int> fnum(std::size_t(d.na) + 1, 0);
  for (int k = 1; k <= g.nfa; ++k) fnum[g.ifa(k)] = k;
  std::vector<char> sw(std::size_t(d.na) + 1, 0);
  for (int a = 1; a <= d.na; ++a)
    if (a >= mask.lbound() && a <= mask.ubound() && mask(a) && d.iap(a) != 0 && fnum[a]) sw[a] = 1;
  for (int a = 1; a <= d.na; ++a)
    if (sw[a] == 1) {
      int p = std::abs(d.iap(a));
      // Marks the partner too, so that selecting one atom of a pair swaps both.
      if (p >= 1 && p <= d.na && !sw[p]) sw[p] = 2;
    }
  swappairs(sw);
  auto& sp = griddata.swapped;
  sp.resize(std::size_t(d.na) + 1, 0);
  // Toggling makes a second swap of the same pair restore the first state.
  for (int a = 1; a <= d.na; ++a)
    if (sw[a]) sp[a] ^= 1;
  griddata.pairkey = pairkey();
  auto& swc = griddata.swcco;
  const int nc = std::min(d.ncco, swc.extent(2));
  for (int j = 1; j <= nc; ++j)
    for (int m = 1; m <= 2; ++m) {
      int a = d.iccoa(m, j);
      if (a >= 1 && a <= d.na && sw[a]) swc(m, j) = !swc(m, j);
    }
  int n = 0;
  for (int k = 1; k <= g.nfa; ++k) n += sw[g.ifa(k)] != 0;
  putlin(2, plural(n / 2, "diastereotopic pair") + " swapped.");
}
