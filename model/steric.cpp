// The steric atom list: atoms with a steric radius, sorted by residue and
// rigid unit, and the table of lower distance limits of all their pairs.
#include <algorithm>
#include <climits>
#include <new>
#include <numeric>
#include <vector>

#include "mervol/messages.h"
#include "model/hooks.h"
#include "model/molecule.h"

namespace {

bool bonded(int a, int b) {
  const auto& d = telvadata;
  for (int k = 1; k <= d.nbond(a); ++k)
    if (d.ibond(k, a) == b) return true;
  return false;
}

void make_list() {
  auto& d = telvadata;
  d.navdw = 0;
  double r = -1.0;
  for (int a = 1; a <= d.na; ++a)
    if (d.arad(a) > 0.0) {
      d.iavdw(++d.navdw) = a;
      r = std::max(r, d.arad(a));
    }
  d.vdwcut = r < 0.0 ? -1.0 : 1.0 + 2.0 * r;
  int* first = d.iavdw.data();
  std::stable_sort(first, first + d.navdw, [&](int a, int b) {
    return d.iar(a) != d.iar(b) ? d.iar(a) < d.iar(b) : d.iaunit(a) < d.iaunit(b);
  });
}

void residue_starts() {
  auto& d = telvadata;
  int p = 1;
  for (int r = 1; r <= d.nr; ++r) {
    while (p <= d.navdw && d.iar(d.iavdw(p)) < r) ++p;
    d.ifirav(r) = p;
  }
  d.ifirav(d.nr + 1) = d.navdw + 1;
}

// Per list position, the fields the pair loop reads, held contiguously so
// that the O(n^2) loop streams through memory.
struct Cols {
  std::vector<int> atom, unit, res, hb, lik;
  std::vector<double> rad;
  std::vector<int> ax2, ax3;  // per rigid unit (index + 1): its axis atoms
};

Cols columns() {
  const auto& d = telvadata;
  Cols c;
  int n = d.navdw;
  c.atom.resize(n + 1), c.unit.resize(n + 1), c.res.resize(n + 1), c.hb.resize(n + 1);
  c.lik.resize(n + 1), c.rad.resize(n + 1);
  for (int p = 1; p <= n; ++p) {
    int a = d.iavdw(p);
    c.atom[p] = a, c.unit[p] = d.iaunit(a), c.res[p] = d.iar(a), c.hb[p] = d.ihbond(a);
    c.lik[p] = d.nalik(a), c.rad[p] = d.arad(a);
  }
  c.ax2.resize(d.ndfree + 2), c.ax3.resize(d.ndfree + 2);
  for (int u = -1; u <= d.ndfree; ++u) c.ax2[u + 1] = d.ida(2, u), c.ax3[u + 1] = d.ida(3, u);
  return c;
}

// Lower limit of the pair of list positions p < q; 0 when the distance is
// fixed by the tree or the atoms are bonded or one bond apart through a link.
double pair_limit(const Cols& c, int p, int q) {
  const auto& d = telvadata;
  int a = c.atom[p], b = c.atom[q], ua = c.unit[p], ub = c.unit[q];
  if (ua == ub) return 0.0;
  if (b == c.ax2[ua + 1] || b == c.ax3[ua + 1] || a == c.ax2[ub + 1] || a == c.ax3[ub + 1]) return 0.0;
  int m0 = std::min(c.lik[p], c.lik[q]);
  for (int m = 1; m <= m0; ++m)
    if (d.icntct(m, a) == -d.icntct(m, b) || d.isbond(m, a) == d.isbond(m, b)) return 0.0;
  double lim = c.hb[p] == -c.hb[q] ? double(1.8f) : c.rad[p] + c.rad[q];
  if (d.corr14 > 0.0 && c.res[p] + 1 >= c.res[q] && bonded(a, c.ax2[ub + 1]) && bonded(b, c.ax3[ub + 1]))
    lim -= 2.0 * d.corr14;
  return lim;
}

}  // namespace

void vdwatm() {
  auto& d = telvadata;
  try {
    d.iavdw.grow(d.na, 0);
    d.ifirav.grow(d.nr + 1, 0);
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("vdwatm", __LINE__);
  }
  if (d.na == 0) d.navdw = 0, d.vdwcut = -1.0;
  else make_list();
  residue_starts();
  int n = d.navdw;
  try {
    d.javdw.alloc(d.na);
    for (int p = 1; p <= n; ++p) d.javdw(d.iavdw(p)) = p;
    if (n >= 2 * (INT_MAX / std::max(n - 1, 1))) fatmsg("Too many atoms with steric repulsion.");
    d.vdwlol.allocraw(int((long long)n * (n - 1) / 2));
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("vdwatm", __LINE__);
  }
  if (n >= 2) {
    Cols c = columns();
    double* out = d.vdwlol.data();
    for (int p = 1; p < n; ++p)
      for (int q = p + 1; q <= n; ++q) *out++ = pair_limit(c, p, q);
  }
  if (modelhooks().setsvw) modelhooks().setsvw();
}

double vdwlim(int a, int b) {
  const auto& d = telvadata;
  int p = d.javdw(a), q = d.javdw(b);
  if (p < 1 || q < 1 || p == q) return 0.0;
  long long lo = std::min(p, q), hi = std::max(p, q);
  return d.vdwlol(int((lo - 1) * d.navdw - lo * (lo + 1) / 2 + hi));
}
