// Steric pair lists: the special pairs fixed by the covalent geometry and the
// regular pairs close in the current (or any selected) structure, appended to
// the level list, with their refresh schedule during a run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/drange.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "structure/target.h"

namespace {

std::vector<double> refang;  // dval(1..ndfree) at the last regular-pair build

void saveref() {
  const auto& d = telvadata;
  refang.assign(d.dval.data() + (1 - d.dval.lbound()), d.dval.data() + (1 - d.dval.lbound()) + d.ndfree);
}

void addspecial(std::vector<int>& p, std::vector<double>& lim, int a, int b) {
  double l = vdwlim(a, b);
  if (l <= 0.0) return;
  double dmin = 0.0, dmax = 0.0;
  drange(a, b, dmin, dmax);
  if (dmin >= l) return;
  sorta(a, b);
  p.push_back(a), p.push_back(b), lim.push_back(l);
}

// Replaces the regular part of the level list (after nvdws) by the pairs of
// `pairs` (two atoms each), with their limits from the steric table.
void setregular(const std::vector<int>& pairs) {
  auto& d = telvadata;
  int n0 = d.nvdws, n = n0 + int(pairs.size() / 2);
  if (d.ia1.extent() != n) {
    IArr a1, a2;
    RArr b, b2;
    a1.allocraw(n), a2.allocraw(n), b.allocraw(n), b2.allocraw(n);
    for (int e = 1; e <= n0; ++e) a1(e) = d.ia1(e), a2(e) = d.ia2(e), b(e) = d.bound(e), b2(e) = d.bound2(e);
    d.ia1 = std::move(a1), d.ia2 = std::move(a2), d.bound = std::move(b), d.bound2 = std::move(b2);
  }
  for (int e = n0 + 1, k = 0; e <= n; ++e, k += 2) {
    int a = pairs[k], c = pairs[k + 1];
    d.ia1(e) = a, d.ia2(e) = c;
    d.bound(e) = vdwlim(a, c);
    d.bound2(e) = d.bound(e) * d.bound(e);
  }
  d.nvdw = n;
}

// Whether steric positions i and j (in iavdw) of residues at least two
// blocks apart lie within the box h and the squared distance cut2 in one of
// the structure slots.
inline bool close(const double* X, const std::vector<int>& slots, int a, int b, double h, double cut2) {
  const auto& d = telvadata;
  for (int s : slots) {
    const double* xa = X + 3 * (std::size_t(s) * d.na + a);
    const double* xb = X + 3 * (std::size_t(s) * d.na + b);
    double dx = xa[0] - xb[0], dy = xa[1] - xb[1], dz = xa[2] - xb[2];
    if (std::fabs(dx) > h || std::fabs(dy) > h || std::fabs(dz) > h) continue;
    if (dx * dx + dy * dy + dz * dz <= cut2) return true;
  }
  return false;
}

// The pairs of the current structure by a grid of cells at least `box` wide:
// only atoms in neighbouring cells are compared, and each atom's partners are
// sorted by list position, so the list is the one of the full scan.
void gridpairs(double box, double cut2, std::vector<int>& pairs) {
  const auto& d = telvadata;
  static std::vector<int> start, items, cell, cand;
  const double* X = &d.coo(1, 0);
  int n = d.navdw;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int i = 1; i <= n; ++i)
    for (int m = 0; m < 3; ++m) {
      double x = X[3 * d.iavdw(i) + m];
      lo[m] = std::min(lo[m], x), hi[m] = std::max(hi[m], x);
    }
  // At most 64 cells along an axis bound the grid of a stretched chain.
  double w = box;
  for (int m = 0; m < 3; ++m) w = std::max(w, (hi[m] - lo[m]) / 64.0);
  int dim[3];
  for (int m = 0; m < 3; ++m) dim[m] = int((hi[m] - lo[m]) / w) + 1;
  std::size_t ncell = std::size_t(dim[0]) * dim[1] * dim[2];
  start.assign(ncell + 1, 0);
  cell.resize(std::size_t(n) + 1);
  items.resize(std::size_t(n));
  auto coord = [&](int a, int m) { return std::min(int((X[3 * a + m] - lo[m]) / w), dim[m] - 1); };
  for (int i = 1; i <= n; ++i) {
    int a = d.iavdw(i);
    cell[i] = (coord(a, 2) * dim[1] + coord(a, 1)) * dim[0] + coord(a, 0);
    ++start[std::size_t(cell[i]) + 1];
  }
  for (std::size_t c = 0; c < ncell; ++c) start[c + 1] += start[c];
  {
    std::vector<int>& fill = cand;
    fill.assign(start.begin(), start.end() - 1);
    for (int i = 1; i <= n; ++i) items[std::size_t(fill[std::size_t(cell[i])]++)] = i;
  }
  const std::vector<int> slot0 = {0};
  for (int i = 1; i < d.ifirav(d.nr); ++i) {
    int a = d.iavdw(i), r = d.iar(a);
    int from = d.ifirav(std::min(r + 1, d.nr + 1)), to = d.ifirav(std::min(r + d.irvdw, d.nr) + 1);
    if (from >= to) continue;
    int c[3] = {coord(a, 0), coord(a, 1), coord(a, 2)};
    cand.clear();
    for (int z = std::max(c[2] - 1, 0); z <= std::min(c[2] + 1, dim[2] - 1); ++z)
      for (int y = std::max(c[1] - 1, 0); y <= std::min(c[1] + 1, dim[1] - 1); ++y)
        for (int x = std::max(c[0] - 1, 0); x <= std::min(c[0] + 1, dim[0] - 1); ++x) {
          std::size_t k = (std::size_t(z) * dim[1] + y) * dim[0] + x;
          for (int q = start[k]; q < start[k + 1]; ++q) {
            int j = items[std::size_t(q)];
            if (j < from || j >= to) continue;
            int b = d.iavdw(j);
            if (std::abs(d.iarb(a) - d.iarb(b)) <= 1) continue;
            if (close(X, slot0, a, b, box, cut2)) cand.push_back(j);
          }
        }
    std::sort(cand.begin(), cand.end());
    for (int j : cand) pairs.push_back(a), pairs.push_back(d.iavdw(j));
  }
}

// Close pairs of residues at least two blocks apart over the structure slots
// `slots`: box half-width `box` (plus the atom's radius when `perradius`),
// squared distance limit `cut2`.
void closepairs(const std::vector<int>& slots, double box, bool perradius, double cut2) {
  const auto& d = telvadata;
  static std::vector<int> pairs;
  pairs.clear();
  if (d.wvdw > 0.0 && d.irvdw > 0 && d.navdw > 1) {
    const double* X = &d.coo(1, 0);
    if (slots.size() == 1 && slots[0] == 0 && !perradius && box > 0.0) {
      gridpairs(box, cut2, pairs);
    } else {
      for (int i = 1; i < d.ifirav(d.nr); ++i) {
        int a = d.iavdw(i), r = d.iar(a);
        int from = d.ifirav(std::min(r + 1, d.nr + 1)), to = d.ifirav(std::min(r + d.irvdw, d.nr) + 1);
        double h = perradius ? d.arad(a) + box : box;
        for (int j = from; j < to; ++j) {
          int b = d.iavdw(j);
          if (std::abs(d.iarb(a) - d.iarb(b)) <= 1) continue;
          if (close(X, slots, a, b, h, cut2)) pairs.push_back(a), pairs.push_back(b);
        }
      }
    }
  }
  setregular(pairs);
}

}  // namespace

void setsvw() {
  auto& d = telvadata;
  d.nsvw = 0;
  d.nsvw0 = 0;
  std::vector<int> p;
  std::vector<double> lim;
  if (d.navdw >= 2) {
    for (int i = 1; i < d.navdw; ++i) {
      int a = d.iavdw(i), r = d.iar(a);
      for (int j = i + 1; j < d.ifirav(r + 1); ++j) addspecial(p, lim, a, d.iavdw(j));
    }
    d.nsvw0 = int(lim.size());
    for (int i = 1; i < d.ifirav(d.nr); ++i) {
      int a = d.iavdw(i), r = d.iarb(a);
      if (r > d.nr || r < 1) continue;
      for (int j = d.ifirav(r + 1); j < d.ifirav(std::min(r + 2, d.nr + 1)); ++j) {
        int b = d.iavdw(j);
        if (d.iarb(b) <= d.nr) addspecial(p, lim, a, b);
      }
    }
  }
  d.nsvw = int(lim.size());
  d.isvwa.release(), d.svw.release();
  if (d.nsvw > 0) {
    d.isvwa.alloc(2, d.nsvw);
    d.svw.alloc(d.nsvw);
    std::copy(p.begin(), p.end(), d.isvwa.data());
    std::copy(lim.begin(), lim.end(), d.svw.data());
  }
}

void setlvw() {
  auto& d = telvadata;
  ++d.nlvw;
  d.nvfcn = d.nfcn;
  d.nvdw = d.nvdws;
  closepairs({0}, d.vdwcut, false, d.vdwcut * d.vdwcut);
}

void alllvw() {
  auto& d = telvadata;
  d.nvdw = d.nvdws;
  double r = 0.0;
  for (int i = 1; i <= d.navdw; ++i) r = std::max(r, d.arad(d.iavdw(i)));
  r += double(0.01f);
  std::vector<int> slots;
  for (int k = 1; k <= d.nsstr; ++k) slots.push_back(d.isstr(k));
  closepairs(slots, r, true, 4.0 * r * r);
}

void updvdw(int mode) {
  auto& d = telvadata;
  if (d.nvdw <= d.nlol) return;
  int since = d.nfcn - d.nvfcn;
  bool rebuild = mode == 0 || since >= d.nvrep;
  if (!rebuild) {
    if (since < d.minrep) return;
    for (int k = 1; k <= d.ndfree && k <= int(refang.size()); ++k)
      if (std::fabs(d.dval(k) - refang[k - 1]) > d.ddev) {
        rebuild = true;
        break;
      }
  }
  if (!rebuild) return;
  saveref();
  gener();
  setlvw();
}

// Reference angles of inifcn's first build.
void saverefang() { saveref(); }
