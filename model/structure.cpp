// Structure ensemble records (slot 0 is the current structure) and the
// per-list arrays of peak lists and shift lists.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/molecule.h"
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

// The fixed torsion angles of the current structure (storage indices
// ndfree+1 .. nd), on which the frames of the rigid units rest.
std::vector<double> fixed_angles() {
  const auto& d = telvadata;
  std::vector<double> v;
  for (int k = std::max(d.ndfree, 0) + 1; k <= d.nd; ++k) v.push_back(d.dval(k));
  return v;
}

// The frames of the rigid units are built from the library with the fixed
// angles of the structure current then (gencor): a structure brought into
// slot 0 with other fixed angles (the OMEGA values of another model) gets
// frames of its own, or every coordinate generated later would mix its free
// angles with the fixed ones of the structure before.
void refit_frames(const std::vector<double>& before) {
  const auto& d = telvadata;
  if (d.nd < 1 || !d.coo0.allocated() || !d.iaunit.allocated()) return;
  if (fixed_angles() != before) gencor(1);
}

bool held(const double* x) { return std::fabs(x[0]) < 1e8 && std::fabs(x[1]) < 1e8 && std::fabs(x[2]) < 1e8; }

// Rotation (rows) and translation that carry the points x onto y in the
// least-squares sense, reflections excluded; false when the points do not
// fix an orientation.
bool superposition(const std::vector<double>& x, const std::vector<double>& y, double R[3][3], double t[3]) {
  const size_t n = x.size() / 3;
  if (n < 3) return false;
  double cx[3] = {0, 0, 0}, cy[3] = {0, 0, 0};
  for (size_t k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) cx[a] += x[3 * k + a], cy[a] += y[3 * k + a];
  for (int a = 0; a < 3; ++a) cx[a] /= double(n), cy[a] /= double(n);
  double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // c[a + 3b] = sum x_a y_b, by columns
  for (size_t k = 0; k < n; ++k)
    for (int b = 0; b < 3; ++b)
      for (int a = 0; a < 3; ++a) c[a + 3 * b] += (x[3 * k + a] - cx[a]) * (y[3 * k + b] - cy[b]);
  double e[3], v[9];
  if (!svd(c, 3, 3, 3, 3, e, v)) return false;
  const double emin = std::min({e[0], e[1], e[2]}), emax = std::max({e[0], e[1], e[2]});
  // Collinear points leave two singular values at zero: no orientation.
  if (!(emax > 0.0) || e[0] + e[1] + e[2] - emax - emin < 1e-12 * emax) return false;
  // C = U S V^T (U now in c): the rotation V U^T, with the axis of the
  // smallest singular value turned over when that would be a reflection.
  auto det3 = [](const double* m) {
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) + m[6] * (m[1] * m[5] - m[4] * m[2]);
  };
  const bool reflect = det3(c) * det3(v) < 0.0;
  int small = 0;
  for (int k = 1; k < 3; ++k)
    if (e[k] < e[small]) small = k;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double r = 0.0;
      for (int k = 0; k < 3; ++k) r += v[i + 3 * k] * (reflect && k == small ? -1.0 : 1.0) * c[j + 3 * k];
      R[i][j] = r;
    }
  for (int i = 0; i < 3; ++i) t[i] = cy[i] - (R[i][0] * cx[0] + R[i][1] * cx[1] + R[i][2] * cx[2]);
  return true;
}

// The placement (quaternion and translation, as gener composes them) of a
// rotation matrix and a translation.
void set_placement(const double R[3][3], const double t[3]) {
  auto& d = telvadata;
  double q[4];
  const double tr = R[0][0] + R[1][1] + R[2][2];
  if (tr > 0.0) {
    const double s = 2.0 * std::sqrt(tr + 1.0);
    q[0] = 0.25 * s, q[1] = (R[2][1] - R[1][2]) / s, q[2] = (R[0][2] - R[2][0]) / s, q[3] = (R[1][0] - R[0][1]) / s;
  } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + R[0][0] - R[1][1] - R[2][2]);
    q[0] = (R[2][1] - R[1][2]) / s, q[1] = 0.25 * s, q[2] = (R[0][1] + R[1][0]) / s, q[3] = (R[0][2] + R[2][0]) / s;
  } else if (R[1][1] > R[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + R[1][1] - R[0][0] - R[2][2]);
    q[0] = (R[0][2] - R[2][0]) / s, q[1] = (R[0][1] + R[1][0]) / s, q[2] = 0.25 * s, q[3] = (R[1][2] + R[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + R[2][2] - R[0][0] - R[1][1]);
    q[0] = (R[1][0] - R[0][1]) / s, q[1] = (R[0][2] + R[2][0]) / s, q[2] = (R[1][2] + R[2][1]) / s, q[3] = 0.25 * s;
  }
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  d.dval(0) = q[0] / n, d.dval(-1) = q[1] / n, d.dval(-2) = q[2] / n, d.dval(-3) = q[3] / n;
  d.dval(-4) = t[0], d.dval(-5) = t[1], d.dval(-6) = t[2];
}

// A flexible structure copied into slot 0 is placed where its coordinates
// lie: the coordinates stored with it were generated in a placement of their
// own (the file's frame, the overall turn of a dynamics run) that the slot
// does not keep, so that generating them from the angles with no placement
// would move the current structure away from the one stored. The placement
// stays the identity when that already reproduces them. The coordinates
// copied are kept as they are.
void place_copied() {
  auto& d = telvadata;
  if (d.i0styp != 1 || d.na < 1 || !d.r0.allocated() || !d.coo0.allocated()) return;
  std::vector<double> copied(size_t(3) * size_t(d.na));
  for (int a = 1; a <= d.na; ++a)
    for (int c = 0; c < 3; ++c) copied[size_t(3 * (a - 1) + c)] = d.coo(c + 1, a);
  auto put_back = [&] {
    for (int a = 1; a <= d.na; ++a)
      for (int c = 0; c < 3; ++c) d.coo(c + 1, a) = copied[size_t(3 * (a - 1) + c)];
  };
  gener();
  std::vector<double> x, y;
  double off = 0.0;
  for (int a = 1; a <= d.na; ++a) {
    const double* p = &copied[size_t(3 * (a - 1))];
    const double g[3] = {d.coo(1, a), d.coo(2, a), d.coo(3, a)};
    if (!held(p) || !held(g)) continue;
    for (int c = 0; c < 3; ++c) off = std::max(off, std::fabs(g[c] - p[c]));
    x.insert(x.end(), g, g + 3), y.insert(y.end(), p, p + 3);
  }
  if (off < 1e-6) return put_back();
  double R[3][3], t[3];
  if (!superposition(x, y, R, t)) return put_back();
  set_placement(R, t);
  gener();
  put_back();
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
  const std::vector<double> fixed = to == 0 ? fixed_angles() : std::vector<double>();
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
  if (to != 0) return;
  refit_frames(fixed);
  place_copied();
}

void stswap() {
  auto& d = telvadata;
  if (spare.ctmp.allocated() && spare.ctmp.extent(2) == d.na + 1 && spare.dtmp.extent() == d.nd + 7) {
    const std::vector<double> fixed = fixed_angles();
    std::swap(d.target(0), spare.tftmp);
    for (int j = -6; j <= d.nd; ++j) std::swap(d.dval(j), spare.dtmp(j));
    for (int a = 0; a <= d.na; ++a)
      for (int i = 1; i <= 3; ++i) std::swap(d.coo(i, a), spare.ctmp(i, a));
    refit_frames(fixed);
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

KeepCurrent::KeepCurrent() {
  const auto& d = telvadata;
  na_ = d.na, nd_ = d.nd, tf_ = d.tf, styp_ = d.i0styp;
  const bool slot = d.target.allocated();
  target0_ = slot ? d.target(0) : -1.0;
  styp0_ = slot && d.istyp.allocated() ? d.istyp(0) : 1;
  if (d.coo.allocated() && d.coo.ubound(2) >= na_) coo_.assign(d.coo.col(0), d.coo.col(0) + 3 * (size_t(na_) + 1));
  if (d.dval.allocated() && d.dval.ubound() >= nd_) dval_.assign(&d.dval(-6), &d.dval(-6) + size_t(nd_) + 7);
  if (d.ias.allocated() && d.ias.ubound() >= na_ && na_ > 0) ias_.assign(&d.ias(1), &d.ias(1) + size_t(na_));
  r0_ = d.r0, coo0_ = d.coo0, g1_ = d.g1, g2_ = d.g2, g3_ = d.g3, com_ = d.com, tinert_ = d.tinert;
  totmas_ = d.totmas;
  umarked_ = unknown.marked, ustyp_ = unknown.styp, udval_ = unknown.dval, ucoo_ = unknown.coo;
}

KeepCurrent::~KeepCurrent() {
  auto& d = telvadata;
  if (d.na != na_ || d.nd != nd_) return;
  d.tf = tf_, d.i0styp = styp_;
  if (d.target.allocated()) d.target(0) = target0_;
  if (d.istyp.allocated()) d.istyp(0) = styp0_;
  if (!coo_.empty() && d.coo.allocated() && d.coo.ubound(2) >= na_) std::copy(coo_.begin(), coo_.end(), d.coo.col(0));
  if (!dval_.empty() && d.dval.allocated() && d.dval.ubound() >= nd_) std::copy(dval_.begin(), dval_.end(), &d.dval(-6));
  if (!ias_.empty() && d.ias.allocated() && d.ias.ubound() >= na_) std::copy(ias_.begin(), ias_.end(), &d.ias(1));
  d.r0 = r0_, d.coo0 = coo0_, d.g1 = g1_, d.g2 = g2_, d.g3 = g3_, d.com = com_, d.tinert = tinert_;
  d.totmas = totmas_;
  unknown.marked = umarked_, unknown.styp = ustyp_, unknown.dval = udval_, unknown.coo = ucoo_;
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
