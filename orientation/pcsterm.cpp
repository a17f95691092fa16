// The pseudocontact-shift term of the target function and its gradient: the
// shift of each atom in the frame of its metal, the flat-bottomed penalty
// beyond the tolerance, and the derivative summed over the torsion tree.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/telvadata.h"
#include "orientation/oriterms.h"

namespace {

// Scratch kept between calls, so that an evaluation allocates nothing once
// the sizes have been reached.
struct PcsWork {
  std::vector<pcs_viol_record> viol;
  std::vector<double> acc;  // 6 per unit -1..ndfree: moment, force
};
PcsWork work;

inline const double* xyz(int a) { return &telvadata.coo(1, a); }

// Raw and unit axes of every metal from its frame atoms; a metal whose frame
// has not been located yet is located first. False (an error given) when a
// frame cannot be located.
bool frames() {
  OriData& o = ori_data;
  for (int m = 1; m <= o.n_metals; ++m)
    if (o.metal_mol(m).tatoms(1) < 1) {
      if (!ori_readpcs::setmetalcenters()) return false;
      break;
    }
  for (int m = 1; m <= o.n_metals; ++m) {
    metal_record& mm = o.metal_mol(m);
    const double* c = xyz(mm.tatoms(1));
    for (int j = 1; j <= 3; ++j) {
      const double* p = xyz(mm.tatoms(j + 1));
      double a[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      for (int k = 1; k <= 3; ++k) {
        mm.raw_axes(k, j) = a[k - 1];
        mm.axes(k, j) = len > 0.0 ? a[k - 1] / len : 0.0;
      }
    }
  }
  return true;
}

// The atoms a PCS atom stands for: itself, or the members of a pseudo-atom.
inline int members(int a) {
  int n = telvadata.nqa1(a);
  return n > 1 ? n : 1;
}
inline int member(int a, int n, int k) { return n > 1 ? telvadata.iqa(k, a) : a; }

// Shift at the (mapped) atom b from metal m; r is left in dist.
inline double shift(const metal_record& m, int b, double& dist) {
  const double* x = xyz(telvadata.ias(b));
  const double* c = xyz(m.tatoms(1));
  double r[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
  double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  dist = std::sqrt(r2);
  double r5 = r2 * r2 * dist;
  double X = r[0] * m.raw_axes(1, 1) + r[1] * m.raw_axes(2, 1) + r[2] * m.raw_axes(3, 1);
  double Y = r[0] * m.raw_axes(1, 2) + r[1] * m.raw_axes(2, 2) + r[2] * m.raw_axes(3, 2);
  double Z = r[0] * m.raw_axes(1, 3) + r[1] * m.raw_axes(2, 3) + r[2] * m.raw_axes(3, 3);
  return (m.rhombic * (X * X - Y * Y) + m.axial * (3.0 * Z * Z - r2)) / r5;
}

// Steps 4 to 7: calculated shifts, differences, distances and the violations
// with weight w.
void evaluate(double w) {
  OriData& o = ori_data;
  work.viol.clear();
  // Without every metal's frame the term has no violations.
  if (!frames()) {
    o.n_pcs_viol = 0;
    return;
  }
  for (int i = 1; i <= o.n_pcs; ++i) {
    pcs_record& p = o.pcs_in(i);
    const int a = p.iat, n = members(a);
    // A shift whose atom or metal frame has no coordinates is not evaluated.
    if (!ori_present::pcs(i)) {
      p.calc = p.diff = p.dist = 0.0;
      continue;
    }
    double s = 0.0, dist = 0.0;
    for (int k = 1; k <= n; ++k) {
      int b = member(a, n, k);
      for (int m = 1; m <= o.n_metals; ++m)
        if (o.metal_mol(m).number == p.imetal) s += shift(o.metal_mol(m), b, dist);
    }
    if (n > 1) s /= n;
    p.calc = s;
    p.diff = s - p.value;
    p.dist = dist;
    double ad = std::fabs(p.diff);
    if (ad > p.tolerance) {
      double v = std::copysign(ad - p.tolerance, p.diff);
      work.viol.push_back({i, a, p.imetal, v, w * v * v, p.weight});
    }
  }
  o.n_pcs_viol = int(work.viol.size());
  if (!o.pcs_viol.allocated() || o.pcs_viol.extent() != o.n_pcs_viol) o.pcs_viol.alloc(o.n_pcs_viol);
  for (int k = 1; k <= o.n_pcs_viol; ++k) o.pcs_viol(k) = work.viol[k - 1];
}

bool havepcs() { return ori_data.pcs_in.allocated() && ori_data.n_pcs > 0; }

// The weight of the term: the full weight while the terms are evaluated at
// full weight or while the read or made PCSs gave it, else the scheduled one,
// never above weight_pcs (0 turns the term off whatever a ramp left).
double pcsweight() {
  const double full = std::max(telvadata.pcs_max_k1, 0.0);
  return ori_data.max_oriw == 1 || ori_data.pcs_full_weight ? telvadata.pcs_max_k1 : std::min(ori_data.pcs_w, full);
}

// The deepest unit of a metal's frame atoms: every torsion that moves one of
// them moves the frame as a whole, because the others lie on its axis.
int frameunit(const metal_record& m) {
  const Telvadata& t = telvadata;
  int u = t.iaunit(m.tatoms(1));
  for (int j = 2; j <= 4; ++j) u = std::max(u, t.iaunit(m.tatoms(j)));
  return u;
}

// Adds the 6-vector (q x x, q) of the mapped atom b, scaled by f.
inline void derivative(const metal_record& m, int b, double f, double* acc6) {
  const double* x = xyz(telvadata.ias(b));
  const double* c = xyz(m.tatoms(1));
  double r[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
  double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  double r5 = r2 * r2 * std::sqrt(r2);
  const double* a1 = &m.raw_axes(1, 1);
  const double* a2 = &m.raw_axes(1, 2);
  const double* a3 = &m.raw_axes(1, 3);
  double X = r[0] * a1[0] + r[1] * a1[1] + r[2] * a1[2];
  double Y = r[0] * a2[0] + r[1] * a2[1] + r[2] * a2[2];
  double Z = r[0] * a3[0] + r[1] * a3[1] + r[2] * a3[2];
  const double Ax = m.axial, Rh = m.rhombic;
  double c1 = 2.0 * Rh * X / r5, c2 = -2.0 * Rh * Y / r5, c3 = 6.0 * Ax * Z / r5;
  double c0 = (-Ax * (5.0 * (3.0 * Z * Z - r2) / r2 + 2.0) - 5.0 * Rh * (X * X - Y * Y) / r2) / r5;
  double q[3];
  for (int k = 0; k < 3; ++k) q[k] = f * (c1 * a1[k] + c2 * a2[k] + c3 * a3[k] + c0 * r[k]);
  acc6[0] += q[1] * x[2] - q[2] * x[1];
  acc6[1] += q[2] * x[0] - q[0] * x[2];
  acc6[2] += q[0] * x[1] - q[1] * x[0];
  acc6[3] += q[0], acc6[4] += q[1], acc6[5] += q[2];
}

}  // namespace

namespace ori_viol {

double calcpcsviolsum() {
  OriData& o = ori_data;
  Telvadata& t = telvadata;
  if (!havepcs()) return 0.0;
  if (t.pcs_ws_on == -1) t.pcs_ws_on = 0, o.pcs_w = 0.0, o.pcs_full_weight = false;
  evaluate(pcsweight());
  double e = 0.0;
  for (int k = 1; k <= o.n_pcs_viol; ++k) {
    const pcs_viol_record& v = o.pcs_viol(k);
    e += o.pcs_in(v.ipcs).weight * v.energy;
  }
  return e;
}

void pseudo_viol() {
  if (ori_data.pcs_in.allocated()) evaluate(pcsweight());
}

}  // namespace ori_viol

namespace ori_grad {

void pcs_grad(double* g) {
  const OriData& o = ori_data;
  const Telvadata& t = telvadata;
  if (!havepcs() || t.pcs_max_k1 <= 0.0 || o.n_pcs_viol < 1) return;
  const double w = pcsweight();
  if (w == 0.0) return;
  work.acc.assign(6 * (t.ndfree + 2), 0.0);
  double* acc = work.acc.data() + 6;  // unit -1 at offset 0
  auto unitacc = [&](int u) { return acc + 6 * std::max(u, -1); };
  for (int m = 1; m <= o.n_metals; ++m) {
    const metal_record& mm = o.metal_mol(m);
    const int fu = frameunit(mm);
    for (int k = 1; k <= o.n_pcs_viol; ++k) {
      const pcs_viol_record& v = o.pcs_viol(k);
      if (v.imetal != mm.number) continue;
      const int a = v.iat, n = members(a);
      const double f = v.weight * 2.0 * w * v.viol / n;
      // Each member atom moves with its own unit; the frame takes the
      // reaction, since the shift is unchanged when atom and frame move together.
      double frame[6] = {0, 0, 0, 0, 0, 0};
      for (int j = 1; j <= n; ++j) {
        int b = member(a, n, j);
        double one[6] = {0, 0, 0, 0, 0, 0};
        derivative(mm, b, f, one);
        double* pa = unitacc(t.iaunit(t.ias(b)));
        for (int c = 0; c < 6; ++c) pa[c] += one[c], frame[c] += one[c];
      }
      if (fu <= t.ndfree) {
        double* pf = unitacc(fu);
        for (int c = 0; c < 6; ++c) pf[c] -= frame[c];
      }
    }
  }
  for (int p = t.ndfree; p >= 1; --p) {
    int k = t.idgen(p), j = std::max(t.iprev(k), -1);
    for (int c = 0; c < 6; ++c) acc[6 * j + c] += acc[6 * k + c];
  }
  // Each torsion turns its unit about the axis of the unit's placement (first
  // column and origin of g1, g2, g3 after gener). That is the line through
  // ida(2) and ida(3) for a torsion about a bond, but not for ORI2, whose
  // second atom lies in another unit than its third.
  for (int k = 1; k <= t.ndfree; ++k) {
    double e[3] = {t.g1(1, k), t.g2(1, k), t.g3(1, k)};
    const double p[3] = {t.g1(4, k), t.g2(4, k), t.g3(4, k)};
    double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (len == 0.0) continue;
    for (double& v : e) v /= len;
    double ep[3] = {e[1] * p[2] - e[2] * p[1], e[2] * p[0] - e[0] * p[2], e[0] * p[1] - e[1] * p[0]};
    const double* T = acc + 6 * k;
    // The moment about the axis through p of forces q at x,
    // e.((x - p) x q) = -e.(q x x) - q.(e x p), with T = (sum q x x, sum q).
    g[k - 1] -= T[0] * e[0] + T[1] * e[1] + T[2] * e[2] + T[3] * ep[0] + T[4] * ep[1] + T[5] * ep[2];
  }
}

}  // namespace ori_grad
