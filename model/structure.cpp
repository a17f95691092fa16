// Structure ensemble records (slot 0 is the current structure) and the
// per-list arrays of peak lists and shift lists.
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/telvadata.h"

namespace {

// The spare structure kept by stswap.
struct Spare {
  RArr ctmp;  // (3, 0:na)
  RArr dtmp;  // (-6:nd)
  double tftmp = 0.0;
} spare;

// The current structure (type, angles, coordinates) whose target-function
// value is not known; empty when none is marked.
struct Unknown {
  bool marked = false;
  int styp = 0;
  std::vector<double> dval, coo;
} unknown;

void current(int& styp, std::vector<double>& dval, std::vector<double>& coo) {
  const auto& d = telvadata;
  styp = d.i0styp;
  dval.assign(size_t(std::max(d.nd, 0)), 0.0);
  for (int j = 1; j <= d.nd; ++j) dval[size_t(j - 1)] = d.dval(j);
  coo.assign(size_t(3) * size_t(std::max(d.na, 0)), 0.0);
  if (d.na > 0 && d.coo.allocated()) std::copy_n(d.coo.col(1), coo.size(), coo.begin());
}

void create(int size) {
  auto& d = telvadata;
  try {
    d.isstr.alloc(size);
    d.target.allocb(0, size);
    d.ssel.alloc(size);
    d.istyp.allocb(0, size);
    d.coo.allocb(1, 3, 0, d.na * (size + 1));
    d.dval.allocb(-6, d.nd * (size + 1));
    d.ias.alloc(d.na * (size + 1));
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("copy", __LINE__);
  }
  d.target.fill(-1.0);
  d.istyp.fill(1);
}

void release_all() {
  auto& d = telvadata;
  d.isstr.release(), d.target.release(), d.ssel.release(), d.istyp.release();
  d.coo.release(), d.dval.release(), d.ias.release();
}

bool layout_fits() {
  const auto& d = telvadata;
  int t = int(d.dval.size()) - 7;
  if (d.nd == 0) return t == 0;
  return t % d.nd == 0 && t >= d.nd;
}

}  // namespace

bool strroom(long long n) {
  const auto& d = telvadata;
  // Atom i of slot s is column s*na + i of coo and entry s*na + i of ias,
  // torsion angle j entry s*nd + j of dval (which starts at -6): every
  // extent must fit the 32-bit indices.
  const long long slots = n + 1, lim = INT_MAX;
  return n >= 0 && slots <= lim && d.na * slots < lim && d.nd * slots + 7 <= lim;
}

void alostr(int n, int extra) {
  auto& d = telvadata;
  const long long wanted = extra > 0 ? static_cast<long long>(n) + extra : n;
  // A capacity beyond the index range fails like any allocation, before
  // the ensemble is touched.
  if (!strroom(wanted)) {
    d.im = 1;
    aloerr("copy", __LINE__);
  }
  const int size = static_cast<int>(wanted);
  if (d.isstr.allocated() && n == 0 && extra == 0) release_all();
  if (!d.isstr.allocated()) {
    create(size);
    return;
  }
  int m = d.isstr.extent();
  bool enough = extra == 0 ? m == n : m >= n;
  if (enough && layout_fits()) return;
  int k = std::min(m, n);
  IArr isstr = d.isstr, istyp = d.istyp, ias = d.ias;
  RArr target = d.target, coo = d.coo, dval = d.dval;
  LArr ssel = d.ssel;
  release_all();
  create(size);
  d.ssel.fill(true);
  for (int i = 1; i <= k; ++i) d.isstr(i) = isstr(i), d.ssel(i) = ssel(i);
  for (int i = 0; i <= k; ++i) d.target(i) = target(i), d.istyp(i) = istyp(i);
  // Only what lies inside both the old and the new arrays is kept.
  int nc = std::min(d.na * (k + 1), std::min(coo.ubound(2), d.coo.ubound(2)));
  for (int j = 0; j <= nc; ++j)
    for (int i = 1; i <= 3; ++i) d.coo(i, j) = coo(i, j);
  int nv = std::min(d.nd * (k + 1), std::min(dval.ubound(), d.dval.ubound()));
  for (int j = -6; j <= nv; ++j) d.dval(j) = dval(j);
  int ni = std::min(d.na * (k + 1), std::min(ias.ubound(), d.ias.ubound()));
  for (int j = 1; j <= ni; ++j) d.ias(j) = ias(j);
}

void copstr(int from, int to) {
  auto& d = telvadata;
  if (from == to) return;
  if (from > (d.target.allocated() ? d.target.ubound() : 0)) return;
  alostr(std::max(from, to), -1);
  d.target(0) = d.tf, d.istyp(0) = d.i0styp;
  d.target(to) = d.target(from), d.istyp(to) = d.istyp(from);
  for (int j = 1; j <= d.nd; ++j) d.dval(to * d.nd + j) = d.dval(from * d.nd + j);
  if (to == 0) {
    d.dval(0) = 1.0;
    for (int j = -6; j <= -1; ++j) d.dval(j) = 0.0;
  }
  for (int a = 1; a <= d.na; ++a)
    for (int i = 1; i <= 3; ++i) d.coo(i, to * d.na + a) = d.coo(i, from * d.na + a);
  for (int a = 1; a <= d.na; ++a) d.ias(to * d.na + a) = d.ias(from * d.na + a);
  d.tf = d.target(0), d.i0styp = d.istyp(0);
}

void stswap() {
  auto& d = telvadata;
  if (spare.ctmp.allocated() && spare.ctmp.extent(2) == d.na + 1 && spare.dtmp.extent() == d.nd + 7) {
    std::swap(d.target(0), spare.tftmp);
    for (int j = -6; j <= d.nd; ++j) std::swap(d.dval(j), spare.dtmp(j));
    for (int a = 0; a <= d.na; ++a)
      for (int i = 1; i <= 3; ++i) std::swap(d.coo(i, a), spare.ctmp(i, a));
    return;
  }
  try {
    spare.ctmp.allocb(1, 3, 0, d.na);
    spare.dtmp.allocb(-6, d.nd);
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("struct", __LINE__);
  }
  spare.tftmp = d.target(0);
  for (int j = -6; j <= d.nd; ++j) spare.dtmp(j) = d.dval(j);
  for (int a = 0; a <= d.na; ++a)
    for (int i = 1; i <= 3; ++i) spare.ctmp(i, a) = d.coo(i, a);
}

void marktfunknown() {
  unknown.marked = true;
  current(unknown.styp, unknown.dval, unknown.coo);
}

bool tfunknown() {
  if (!unknown.marked) return false;
  int styp = 0;
  std::vector<double> dval, coo;
  current(styp, dval, coo);
  return styp == unknown.styp && dval == unknown.dval && coo == unknown.coo;
}

void tfknown() {
  unknown = Unknown();
}

void alopkl() {
  auto& d = telvadata;
  int old = d.ndim.allocated() ? d.ndim.extent() : 0;
  int n = d.npkl, na = d.na;
  try {
    d.ndim.grow(n, 0);
    d.iperm.grow2(4, n, 0, 0), d.ipel.grow2(4, n, 0, 0), d.tolpkl.grow2(4, n, 0, 0);
    d.aobs.grow2(na, n, 0, 0), d.acal.grow2(na, n, 0, 0), d.iprot.grow2(na, n, 0, 0);
    d.shift.grow2(na, n, 0, 0), d.dshift.grow2(na, n, 0, 0), d.iprotr.grow2(na, n, 0, 0);
    d.shiftr.grow2(na, n, 0, 0);
    d.pklnam.grow(n, 0), d.cslnam.grow(n, 0), d.specnam.grow(n, 0);
    d.sw.grow2(4, n, 0, 0), d.sf.grow2(4, n, 0, 0), d.lab.grow2(4, n, 0, 0);
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("alloc", __LINE__);
  }
  if (n > old && old >= 1) {
    for (int a = 1; a <= na; ++a) d.acal(a, n) = d.acal(a, old);
    d.cslnam(n) = d.cslnam(old);
    for (int a = 1; a <= na; ++a) {
      d.iprot(a, n) = d.iprot(a, old), d.iprotr(a, n) = d.iprotr(a, old);
      d.shift(a, n) = d.shift(a, old), d.shiftr(a, n) = d.shiftr(a, old);
      d.dshift(a, n) = d.dshift(a, old);
    }
  }
}
