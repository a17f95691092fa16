// The steric atom list: atoms with a steric radius, sorted by residue and
// rigid unit, and the table of lower distance limits of all their pairs.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <numeric>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
// that the O(n^2) loop streams through memory without branches.
struct Cols {
  std::vector<int> atom, unit, res, hb, lik;
  std::vector<int> ax2, ax3;  // axis atoms (2nd, 3rd) of the position's rigid unit
  std::vector<double> rad;
};

Cols columns() {
  const auto& d = telvadata;
  Cols c;
  int n = d.navdw;
  for (auto* v : {&c.atom, &c.unit, &c.res, &c.hb, &c.lik, &c.ax2, &c.ax3}) v->resize(n + 1);
  c.rad.resize(n + 1);
  for (int p = 1; p <= n; ++p) {
    int a = d.iavdw(p), u = d.iaunit(a);
    c.atom[p] = a, c.unit[p] = u, c.res[p] = d.iar(a), c.hb[p] = d.ihbond(a);
    c.lik[p] = d.nalik(a), c.rad[p] = d.arad(a);
    c.ax2[p] = d.ida(2, u), c.ax3[p] = d.ida(3, u);
  }
  return c;
}

// Pairs bonded or one bond apart through a link (same connectivity level).
bool linked(int a, int b, int m0) {
  const auto& d = telvadata;
  for (int m = 1; m <= m0; ++m)
    if (d.icntct(m, a) == -d.icntct(m, b) || d.isbond(m, a) == d.isbond(m, b)) return true;
  return false;
}

// The limits of list position p with every later position, into row[0..n-p-1]:
// 0 when the distance is fixed by the tree or the atoms are linked, else the
// radii sum (1.8 for a hydrogen-bonded pair), less 2 corr14 for a 1-4 pair
// across the torsion that carries the later atom.
void pair_row(const Cols& c, int p, int n, int last14, double* row) {
  int a = c.atom[p], ua = c.unit[p], a2 = c.ax2[p], a3 = c.ax3[p], hbp = -c.hb[p];
  double radp = c.rad[p];
  const double hbl = double(1.8f);
  for (int q = p + 1; q <= n; ++q) {
    // Bitwise: no branches in the hot loop.
    bool fixed = (int(c.unit[q] == ua) | int(c.atom[q] == a2) | int(c.atom[q] == a3) |
                  int(c.ax2[q] == a) | int(c.ax3[q] == a)) != 0;
    double lim = c.hb[q] == hbp ? hbl : radp + c.rad[q];
    row[q - p - 1] = fixed ? 0.0 : lim;
  }
  if (c.lik[p] > 0)
    for (int q = p + 1; q <= n; ++q)
      if (c.lik[q] > 0 && row[q - p - 1] != 0.0 &&
          linked(a, c.atom[q], std::min(c.lik[p], c.lik[q])))
        row[q - p - 1] = 0.0;
  const double corr14 = telvadata.corr14;
  if (corr14 > 0.0)
    for (int q = p + 1; q <= last14; ++q)
      if (row[q - p - 1] != 0.0 && bonded(a, c.ax2[q]) && bonded(c.atom[q], c.ax3[q]))
        row[q - p - 1] -= 2.0 * corr14;
}

// The pair table of a large molecule runs to hundreds of megabytes; asking
// for huge pages saves most of the cost of first touching it.
void advise_huge(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const std::size_t huge = std::size_t(2) << 20;
  auto b = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  auto e = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#else
  (void)p, (void)bytes;
#endif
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
    d.vdwlol.release();
    if (n >= 2 && n >= 2LL * (INT_MAX / (n - 1))) {
      // A sequence too large for the pair table is refused, not fatal: the
      // caller drops the molecule.
      errmsg("Too many atoms with steric repulsion.");
      d.navdw = 0;
      d.javdw.fill(0);
      return;
    }
    d.vdwlol.allocraw(int((long long)n * (n - 1) / 2));
    advise_huge(d.vdwlol.data(), d.vdwlol.size() * sizeof(double));
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("vdwatm", __LINE__);
  }
  if (n >= 2) {
    Cols c = columns();
    double* out = d.vdwlol.data();
    for (int p = 1; p < n; ++p) {
      // Positions of the same or the next residue: the only 1-4 candidates.
      int r2 = std::min(c.res[p] + 2, d.nr + 1);
      int last14 = std::min(d.ifirav(r2) - 1, n);
      pair_row(c, p, n, last14, out);
      out += n - p;
    }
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
