// The fragment of the grid search: its torsions and atoms, the restraint and
// steric pairs whose distance the fragment torsions change, and per pair the
// torsions that change it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mervol/messages.h"
#include "model/arraykey.h"
#include "model/drange.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "structure/closure.h"
#include "structure/griddata.h"
#include "structure/grisearch.h"

namespace {

// The fragment pair list while it is built.
struct Pairs {
  std::vector<int> a1, a2;
  std::vector<double> bound, weight;
  std::vector<char> closure{0};  // from entry 0 on
  void add(int a, int b, double bd, double w, bool cls = false) {
    a1.push_back(a), a2.push_back(b), bound.push_back(bd), weight.push_back(w), closure.push_back(cls);
  }
};

void release_fragment() {
  auto& g = griddata;
  for (IArr* a : {&g.ifd, &g.ifa, &g.ifda, &g.lfda, &g.ndcod, &g.idcod, &g.ifdord, &g.idd}) a->release();
  g.cdf.release();
  g.swapped.clear();
  g.nfa = 0;
}

// The parent walk of every later torsion must end at the first one's parent.
bool connected(const LArr& mask, int f, int p) {
  const auto& d = telvadata;
  for (int t = f + 1; t <= d.ndfree; ++t) {
    if (!mask(t)) continue;
    int cur = t;
    while (cur >= f && mask(cur)) cur = d.iprev(cur);
    if (cur != p) return false;
  }
  return true;
}

// Distance restraints of single lines between fragment atoms at variable
// distance: upper limits (dco >= 0) or lower limits.
void restraints(Pairs& pl, const std::vector<int>& fnum, bool upper) {
  const auto& d = telvadata;
  for (int i = 1; i <= d.ndco; ++i) {
    if ((d.dco(i) >= 0.0) != upper || d.indco(i) != 1) continue;
    int a = d.idcoa(1, i), b = d.idcoa(2, i);
    if (a < 1 || a > d.na || b < 1 || b > d.na || !fnum[a] || !fnum[b] || !vardis(a, b)) continue;
    sorta(a, b);
    double bd = std::fabs(d.dco(i));
    if (d.iexpnd == 1) {
      if (!upper) bd *= std::pow(float(d.numpro(a) * d.numpro(b)), 0.16666667f);
      bd += d.pacorr(a) + d.pacorr(b);
    }
    pl.add(fnum[a], fnum[b], bd, d.weidco(i));
  }
}

// The ring closures and links between fragment atoms at variable distance:
// upper (or lower) ends of the interval that costs nothing in the target
// function. used marks the restraints taken.
void closures(Pairs& pl, const std::vector<int>& fnum, bool upper, std::vector<char>& used) {
  const auto& d = telvadata;
  for (int k = 1; k <= d.ncls; ++k) {
    int a = d.iacls(1, k), b = d.iacls(2, k);
    if (!fnum[a] || !fnum[b] || !vardis(std::min(a, b), std::max(a, b))) continue;
    sorta(a, b);
    pl.add(fnum[a], fnum[b], upper ? d.dcls(k) + kClsTol : std::max(d.dcls(k) - kClsTol, 0.0), 1.0, true);
    used[std::size_t(k)] = 1;
  }
}

void sterics(Pairs& pl) {
  const auto& d = telvadata;
  CovalentGeometry covalent;
  const auto& g = griddata;
  for (int j1 = 1; j1 <= g.nfa; ++j1)
    for (int j2 = j1 + 1; j2 <= g.nfa; ++j2) {
      int a = g.ifa(j1), b = g.ifa(j2);
      double lim = vdwlim(a, b);
      if (lim <= 0.0) continue;
      double dmin = 0.0, dmax = 0.0;
      drange(a, b, dmin, dmax);
      if (lim <= dmin) continue;
      if (d.iaunit(a) <= d.iaunit(b)) pl.add(j1, j2, lim, 0.0);
      else pl.add(j2, j1, lim, 0.0);
    }
}

template <class T>
void store(DArr<T>& arr, const std::vector<T>& v) {
  arr.alloc(int(v.size()));
  std::copy(v.begin(), v.end(), arr.data());
}

// Torsions that move one atom of the pair but not the other; an atom on the
// rotation axis (second defining atom) is not moved relative to the range.
void dependence(int nf) {
  const auto& d = telvadata;
  auto& g = griddata;
  g.ndcod.alloc(d.nvdw);
  g.idcod.alloc(nf, d.nvdw);
  for (int k = 1; k <= d.nvdw; ++k) {
    int a = d.ia1(k), b = d.ia2(k);
    for (int t = 1; t <= nf; ++t) {
      int s = g.ifda(3, t), x = g.ifda(2, t), e = g.lfda(t);
      bool ina = s < a && a <= e, inb = s < b && b <= e;
      if ((ina && !inb && b != x) || (inb && !ina && a != x)) g.idcod(++g.ndcod(k), k) = t;
    }
  }
}

// The fragment pair list (restraint pairs, then steric pairs, in fragment
// atom numbers) in the target function's pair arrays, the torsions that
// change each pair, and the swaps of `grid swap` made since the definition.
void pairlists(int nf) {
  auto& d = telvadata;
  auto& g = griddata;
  std::vector<int> fnum(std::size_t(d.na) + 1, 0);
  for (int k = 1; k <= g.nfa; ++k) fnum[g.ifa(k)] = k;
  Pairs pl;
  std::vector<char> used(std::size_t(std::max(d.ncls, 0)) + 1, 0);
  restraints(pl, fnum, true);
  closures(pl, fnum, true, used);
  d.nupl = int(pl.a1.size());
  restraints(pl, fnum, false);
  closures(pl, fnum, false, used);
  d.nlol = int(pl.a1.size());
  sterics(pl);
  d.nvdw = int(pl.a1.size());
  store(d.ia1, pl.a1), store(d.ia2, pl.a2), store(d.bound, pl.bound), store(d.weight, pl.weight);
  store(d.inbd, std::vector<int>(pl.a1.size(), 1));
  d.bound2.alloc(d.nvdw);
  g.closure = pl.closure;
  g.closureused = used;
  dependence(nf);
  if (std::find(g.swapped.begin(), g.swapped.end(), 1) != g.swapped.end()) swappairs(g.swapped);
  g.pairkey = pairkey();
}

}  // namespace

std::uint64_t pairkey() {
  const auto& d = telvadata;
  ArrayKey k;
  k.add(d.nupl), k.add(d.nlol), k.add(d.nvdw);
  k.add(d.ia1, d.nvdw), k.add(d.ia2, d.nvdw), k.add(d.bound, d.nvdw), k.add(d.weight, d.nvdw);
  return k.h;
}

void swappairs(const std::vector<char>& sw) {
  auto& d = telvadata;
  const auto& g = griddata;
  std::vector<int> fnum(std::size_t(d.na) + 1, 0);
  for (int k = 1; k <= g.nfa; ++k) fnum[g.ifa(k)] = k;
  // A pair entry keeps its atom when the partner is no fragment atom.
  const auto partner = [&](int fa) {
    int a = g.ifa(fa);
    if (std::size_t(a) >= sw.size() || !sw[a]) return fa;
    int p = std::abs(d.iap(a));
    return p >= 1 && p <= d.na && fnum[p] ? fnum[p] : fa;
  };
  for (int r = 1; r <= d.nlol; ++r)
    if (std::size_t(r) >= g.closure.size() || !g.closure[std::size_t(r)])
      d.ia1(r) = partner(d.ia1(r)), d.ia2(r) = partner(d.ia2(r));
}

void grifrp() {
  const auto& g = griddata;
  if (g.nfd >= 1 && g.nfa >= 1 && pairkey() != g.pairkey) pairlists(g.nfd);
}

void grifra(const LArr& mask) {
  auto& d = telvadata;
  auto& g = griddata;
  g.nfd = 0;
  g.swcco.alloc(2, d.ncco);
  release_fragment();
  int nf = 0, f = 0;
  for (int t = 1; t <= d.ndfree; ++t)
    if (mask(t)) nf += 1, f = f ? f : t;
  if (nf == 0) {
    errmsg("No angles in fragment.");
    return;
  }
  g.ifd.alloc(nf), g.ifdord.alloc(nf), g.idd.alloc(nf), g.cdf.alloc(nf);
  g.ifda.allocb(1, 4, -1, nf);
  g.lfda.allocb(-1, nf);
  for (int t = 1, k = 0; t <= d.ndfree; ++t)
    if (mask(t)) g.ifd(++k) = t;
  const int p = d.iprev(f);
  if (!connected(mask, f, p)) {
    errmsg("Fragment is not connected.");
    return;
  }

  std::vector<char> inunit(std::size_t(d.ndfree) + 2, 0);
  for (int k = 1; k <= nf; ++k) inunit[g.ifd(k)] = 1;
  std::vector<int> fnum(std::size_t(d.na) + 1, 0);
  g.nfa = 0;
  // The fragment holds the atoms of its torsions' units, the unit before the
  // first torsion with that unit's axis, and the first torsion's own axis
  // (at the root of the tree its first atom belongs to no unit of the
  // fragment, and the search rotates about it).
  for (int i = 1; i <= d.na; ++i) {
    int u = d.iaunit(i);
    bool in = u == p || (p != 0 && (i == d.ida(2, p) || i == d.ida(3, p))) || i == d.ida(2, f) ||
              i == d.ida(3, f) || (u >= 1 && u <= d.ndfree && inunit[u]);
    if (in) fnum[i] = ++g.nfa;
  }
  g.ifa.alloc(g.nfa);
  for (int i = 1; i <= d.na; ++i)
    if (fnum[i]) g.ifa(fnum[i]) = i;

  for (int k = 1; k <= nf; ++k) {
    int t = g.ifd(k);
    g.idd(k) = 0;
    g.cdf(k).clear();
    int last = 0;
    for (int j = 1; j <= g.nfa && g.ifa(j) <= d.lda(t); ++j) last = j;
    g.lfda(k) = last;
    for (int m = 1; m <= 4; ++m) {
      int a = d.ida(m, t);
      g.ifda(m, k) = a >= 1 && a <= d.na ? fnum[a] : 0;
    }
  }

  g.swapped.assign(std::size_t(d.na) + 1, 0);
  pairlists(nf);
  g.nfd = nf;
  putlin(2, "Fragment with " + intp(nf) + " angles defined.");
  clsreport(false, &g.closureused);
}
