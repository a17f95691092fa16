// The steric atom list: atoms with a steric radius, sorted by residue and
// rigid unit, and the lower distance limits of their pairs.
#include <algorithm>
#include <climits>
#include <new>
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

// The per-position data of the pair rule, taken now so that later changes
// of radii or marks reach the limits only through a new build.
void positions() {
  auto& d = telvadata;
  StericLimits& L = d.vdwlol;
  for (int p = 1; p <= d.navdw; ++p) {
    int a = d.iavdw(p), u = d.iaunit(a);
    StericLimits::Pos& c = L.pos(p);
    c.atom = a, c.unit = u, c.hb = d.ihbond(a), c.rad = d.arad(a);
    c.ax2 = d.ida(2, u), c.ax3 = d.ida(3, u);
  }
}

// Pairs bonded or one bond apart through a link (same connectivity level).
bool linked(int a, int b, int m0) {
  const auto& d = telvadata;
  for (int m = 1; m <= m0; ++m)
    if (d.icntct(m, a) == -d.icntct(m, b) || d.isbond(m, a) == d.isbond(m, b)) return true;
  return false;
}

// Pairs of atoms that carry link marks (few: the atoms of links and their
// neighbours) and are bonded or one bond apart through a link get limit 0.
void link_exceptions() {
  auto& d = telvadata;
  StericLimits& L = d.vdwlol;
  std::vector<int> marked;
  for (int p = 1; p <= d.navdw; ++p)
    if (d.nalik(d.iavdw(p)) > 0) marked.push_back(p);
  for (std::size_t i = 0; i < marked.size(); ++i)
    for (std::size_t j = i + 1; j < marked.size(); ++j) {
      int p = marked[i], q = marked[j], a = d.iavdw(p), b = d.iavdw(q);
      if (L.rule(p, q) != 0.0 && linked(a, b, std::min(d.nalik(a), d.nalik(b)))) L.set(p, q, 0.0);
    }
}

// 1-4 pairs of the same or the next residue across the torsion that carries
// the later atom: the limit is reduced by 2 corr14.
void corr14_exceptions() {
  auto& d = telvadata;
  StericLimits& L = d.vdwlol;
  const double corr14 = d.corr14;
  if (!(corr14 > 0.0)) return;
  int n = d.navdw;
  for (int p = 1; p < n; ++p) {
    int a = d.iavdw(p);
    int r2 = std::min(d.iar(a) + 2, d.nr + 1);
    int last14 = std::min(d.ifirav(r2) - 1, n);
    for (int q = p + 1; q <= last14; ++q) {
      double v = L.get(p, q);
      const StericLimits::Pos& c = L.pos(q);
      if (v != 0.0 && bonded(a, c.ax2) && bonded(c.atom, c.ax3)) L.set(p, q, v - 2.0 * corr14);
    }
  }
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
      // A sequence with more steric atoms than pair numbers can count is
      // refused, not fatal: the caller drops the molecule.
      errmsg("Too many atoms with steric repulsion.");
      d.navdw = 0;
      d.javdw.fill(0);
      return;
    }
    d.vdwlol.reset(n);
    positions();
    if (n >= 2) link_exceptions(), corr14_exceptions();
    d.vdwlol.built();
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("vdwatm", __LINE__);
  }
  if (modelhooks().setsvw) modelhooks().setsvw();
}

double vdwlim(int a, int b) {
  const auto& d = telvadata;
  int p = d.javdw(a), q = d.javdw(b);
  if (p < 1 || q < 1 || p == q) return 0.0;
  return p < q ? d.vdwlol.get(p, q) : d.vdwlol.get(q, p);
}
