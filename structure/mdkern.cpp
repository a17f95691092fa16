// Torsion-tree mechanics of the dynamics: unit velocities from generalised
// velocities, accelerations by the articulated-body recursion, kinetic
// energy, overall momentum removal and random start velocities.
#include "structure/mdkern.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/vardata.h"
#include "model/molecule.h"
#include "model/telvadata.h"
#include "mervol/linsolve.h"

MdData mddata;

const int kPackRow[21] = {1, 2, 3, 2, 3, 3, 4, 5, 6, 5, 6, 6, 4, 4, 5, 4, 5, 6, 5, 6, 6};
const int kPackCol[21] = {1, 2, 3, 1, 1, 2, 1, 2, 3, 1, 1, 2, 2, 3, 3, 4, 5, 6, 4, 4, 5};

namespace {

inline void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

const double* xyz(int atom) { return &telvadata.coo(1, atom); }

void unpack(const double* pk, double (*m)[6]) {
  // Unrolled: the row and column of every entry become constants.
#pragma GCC unroll 21
  for (int l = 0; l < 21; ++l) {
    int i = kPackRow[l] - 1, j = kPackCol[l] - 1;
    m[i][j] = m[j][i] = pk[l];
  }
}

// Mass and scalar moment of a unit outside mass model 1.
inline double mass(int k) { return telvadata.tinert(0, k); }
inline double minert(int k) { return telvadata.tinert(1, k); }

void ensure(int nf) {
  auto& m = mddata;
  std::size_t u = std::size_t(nf + 1), t = std::size_t(std::max(nf, 1));
  // The mass model may change between runs of one molecule (`atoms set mass`):
  // its per-unit arrays must then be made anew too.
  std::size_t umass = telvadata.masmod == 1 ? 3 * u : 0;
  if (m.nf == nf && !m.v.empty() && m.pw.size() == umass) return;
  try {
    m.v.assign(6 * u, 0.0);
    m.p.assign(21 * u, 0.0);
    m.e.assign(3 * t, 0.0);
    m.dr.assign(3 * t, 0.0);
    m.pw.assign(umass, 0.0);
    m.cm.assign(umass, 0.0);
    m.c.assign(6 * u, 0.0);
    m.z.assign(6 * u, 0.0);
    m.g.assign(6 * u, 0.0);
    m.nu.assign(u, 0.0);
    m.a.assign(6 * u, 0.0);
  } catch (const std::bad_alloc&) {
    aloerr("veloc.f", __LINE__);
  }
  m.nf = nf;
}

// Global inertia R J R^T into p(1:6,k) and R com into cm for mass model 1.
void rotinert(int k) {
  auto& d = telvadata;
  double R[3][3], J[3][3];
  for (int c = 0; c < 3; ++c) R[0][c] = d.g1(c + 1, k), R[1][c] = d.g2(c + 1, k), R[2][c] = d.g3(c + 1, k);
  J[0][0] = d.tinert(1, k), J[1][1] = d.tinert(2, k), J[2][2] = d.tinert(3, k);
  J[0][1] = J[1][0] = d.tinert(4, k), J[0][2] = J[2][0] = d.tinert(5, k);
  J[1][2] = J[2][1] = d.tinert(6, k);
  double G[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) G[i][j] += R[i][a] * J[a][b] * R[j][b];
  double* pk = &mddata.p[21 * k];
  pk[0] = G[0][0], pk[1] = G[1][1], pk[2] = G[2][2], pk[3] = G[1][0], pk[4] = G[2][0], pk[5] = G[2][1];
  if (mddata.cm.empty()) return;
  for (int i = 0; i < 3; ++i)
    mddata.cm[3 * k + i] = R[i][0] * d.com(1, k) + R[i][1] * d.com(2, k) + R[i][2] * d.com(3, k);
}

}  // namespace

void veloc(const double* vel) {
  auto& d = telvadata;
  int nf = d.ndfree;
  ensure(nf);
  auto& m = mddata;
  if (d.masmod == 1)
    for (int k = 0; k <= nf; ++k) rotinert(k);
  for (int k = 1; k <= nf; ++k) {
    const double *x2 = xyz(d.ida(2, k)), *x3 = xyz(d.ida(3, k)), *xp = xyz(d.ida(2, d.iprev(k)));
    double s = d.dinvbl(k);
    double* e = &m.e[3 * (k - 1)];
    double* r = &m.dr[3 * (k - 1)];
    for (int i = 0; i < 3; ++i) e[i] = (x3[i] - x2[i]) * s, r[i] = x2[i] - xp[i];
  }
  const double* q = vel + 6;  // entry 0
  double* v0 = m.v.data();
  v0[3] = q[-4], v0[4] = q[-5], v0[5] = q[-6];
  double q0 = d.dval(0), qv[3] = {d.dval(-1), d.dval(-2), d.dval(-3)};
  double r0 = q[0], rv[3] = {q[-1], q[-2], q[-3]}, qx[3];
  cross(qv, rv, qx);
  for (int i = 0; i < 3; ++i) v0[i] = 2.0 * (q0 * rv[i] - r0 * qv[i] + qx[i]);
  for (int k = 1; k <= nf; ++k) {
    const double* vp = &m.v[6 * d.iprev(k)];
    double* vk = &m.v[6 * k];
    const double* e = &m.e[3 * (k - 1)];
    double t = q[k], w[3];
    cross(vp, &m.dr[3 * (k - 1)], w);
    for (int i = 0; i < 3; ++i) vk[i] = vp[i] + e[i] * t, vk[3 + i] = vp[3 + i] + w[i];
  }
  if (d.masmod == 1)
    for (int k = 0; k <= nf; ++k) {
      double J[6][6];
      unpack(&m.p[21 * k], J);
      const double* w = &m.v[6 * k];
      for (int i = 0; i < 3; ++i) m.pw[3 * k + i] = J[i][0] * w[0] + J[i][1] * w[1] + J[i][2] * w[2];
    }
}

void accel(const double* grd, const double* vel, double* acc) {
  auto& d = telvadata;
  auto& m = mddata;
  int nf = d.ndfree;
  const double* q = vel + 6;
  double* c = m.c.data();
  double* z = m.z.data();
  double* G = m.g.data();
  double* A = m.a.data();
  // 1. Velocity-product accelerations.
  for (int k = 1; k <= nf; ++k) {
    const double *vk = &m.v[6 * k], *vp = &m.v[6 * d.iprev(k)];
    double* ck = c + 6 * k;
    cross(vk, &m.e[3 * (k - 1)], ck);
    for (int i = 0; i < 3; ++i) ck[i] *= q[k];
    double du[3] = {vk[3] - vp[3], vk[4] - vp[4], vk[5] - vp[5]};
    cross(vp, du, ck + 3);
  }
  // 2. Rigid inertias and bias forces.
  for (int k = 0; k <= nf; ++k) {
    double* pk = &m.p[21 * k];
    double* zk = z + 6 * k;
    if (d.masmod == 1) {
      const double* cc = &m.cm[3 * k];
      double M = mass(k);
      for (int l = 6; l < 15; ++l) pk[l] = 0.0;
      // S(c) in rows 1..3, columns 4..6: its transpose below the diagonal.
      pk[12] = cc[2], pk[13] = -cc[1], pk[14] = cc[0];  // (4,2) (4,3) (5,3): S(c)^T
      pk[11] = -cc[0], pk[10] = cc[1], pk[9] = -cc[2];  // (6,2) (6,1) (5,1)
      pk[15] = pk[16] = pk[17] = M;
      pk[18] = pk[19] = pk[20] = 0.0;
      const double* w = &m.v[6 * k];
      double wc[3];
      cross(w, &m.pw[3 * k], zk);
      cross(w, cc, wc);
      cross(w, wc, zk + 3);
    } else {
      double M = mass(k), I = minert(k);
      for (int l = 0; l < 21; ++l) pk[l] = 0.0;
      pk[0] = pk[1] = pk[2] = I;
      pk[15] = pk[16] = pk[17] = M;
      for (int i = 0; i < 6; ++i) zk[i] = 0.0;
    }
  }
  // 3. Backward pass.
  for (int k = nf; k >= 1; --k) {
    double P[6][6];
    unpack(&m.p[21 * k], P);
    double* zk = z + 6 * k;
    const double* ck = c + 6 * k;
    const double* e = &m.e[3 * (k - 1)];
    double U[6];
    for (int i = 0; i < 6; ++i) {
      double s = 0.0, u = 0.0;
      for (int j = 0; j < 6; ++j) s += P[i][j] * ck[j];
      for (int j = 0; j < 3; ++j) u += P[i][j] * e[j];
      zk[i] += s;
      U[i] = u;
    }
    double D = dot3(e, U);
    double eps = -grd[k - 1] - dot3(e, zk);
    double* Gk = G + 6 * k;
    for (int i = 0; i < 6; ++i) Gk[i] = U[i] / D;
    m.nu[k] = eps / D;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) P[i][j] -= U[i] * Gk[j];
      zk[i] += Gk[i] * eps;
    }
    // Transfer to the parent: X P X^T with X = [[1, S(r)], [0, 1]].
    const double* r = &m.dr[3 * (k - 1)];
    double S[3][3] = {{0, -r[2], r[1]}, {r[2], 0, -r[0]}, {-r[1], r[0], 0}};
    double SC[3][3], T[6][6];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) SC[i][j] = S[i][0] * P[3][3 + j] + S[i][1] * P[4][3 + j] + S[i][2] * P[5][3 + j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double B = P[i][3 + j] + SC[i][j];  // B + S C
        T[i][3 + j] = B;
        T[3 + j][i] = B;
        T[3 + i][3 + j] = P[3 + i][3 + j];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) {
        // A + S B^T + B S^T + S C S^T, with (B + S C) S^T folded in.
        double s = P[i][j];
        for (int l = 0; l < 3; ++l) s += S[i][l] * P[j][3 + l] + T[i][3 + l] * S[j][l];
        T[i][j] = T[j][i] = s;
      }
    double* pp = &m.p[21 * d.iprev(k)];
#pragma GCC unroll 21
    for (int l = 0; l < 21; ++l) pp[l] += T[kPackRow[l] - 1][kPackCol[l] - 1];
    double* zp = z + 6 * d.iprev(k);
    double rz[3];
    cross(r, zk + 3, rz);
    for (int i = 0; i < 3; ++i) zp[i] += zk[i] + rz[i], zp[3 + i] += zk[3 + i];
  }
  // 4. Base.
  double P0[36], pd[6], a0[6], b[6];
  {
    double F[6][6];
    unpack(m.p.data(), F);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) P0[j * 6 + i] = F[i][j];
  }
  choldc(P0, 6, 6, pd);
  for (int i = 0; i < 6; ++i) b[i] = -z[i];
  cholsl(P0, 6, 6, pd, b, a0);
  for (int i = 0; i < 6; ++i) A[i] = a0[i];
  double* o = acc + 6;  // entry 0
  o[-4] = a0[3], o[-5] = a0[4], o[-6] = a0[5];
  double q0 = d.dval(0), qv[3] = {d.dval(-1), d.dval(-2), d.dval(-3)};
  double r0 = q[0], rv[3] = {q[-1], q[-2], q[-3]};
  const double* w = m.v.data();
  double aq[3], wr[3];
  cross(a0, qv, aq);
  cross(w, rv, wr);
  o[0] = -(dot3(a0, qv) + dot3(w, rv)) / 2.0;
  for (int i = 0; i < 3; ++i) o[-1 - i] = (q0 * a0[i] + aq[i] + r0 * w[i] + wr[i]) / 2.0;
  // 5. Forward pass.
  for (int k = 1; k <= nf; ++k) {
    const double* ap = A + 6 * d.iprev(k);
    const double* r = &m.dr[3 * (k - 1)];
    double ar[3], a1[6];
    cross(ap, r, ar);
    for (int i = 0; i < 3; ++i) a1[i] = ap[i], a1[3 + i] = ap[3 + i] + ar[i];
    const double* Gk = G + 6 * k;
    double t = m.nu[k];
    for (int i = 0; i < 6; ++i) t -= Gk[i] * a1[i];
    o[k] = t;
    const double* ck = c + 6 * k;
    const double* e = &m.e[3 * (k - 1)];
    double* ak = A + 6 * k;
    for (int i = 0; i < 3; ++i) ak[i] = a1[i] + ck[i] + e[i] * t, ak[3 + i] = a1[3 + i] + ck[3 + i];
  }
}

double ekin() {
  auto& d = telvadata;
  const auto& m = mddata;
  double s = 0.0;
  for (int k = 0; k <= m.nf; ++k) {
    const double* v = &m.v[6 * k];
    if (d.masmod == 1) {
      double wc[3];
      cross(v, &m.cm[3 * k], wc);
      s += 0.5 * mass(k) * dot3(v + 3, v + 3) + 0.5 * dot3(v, &m.pw[3 * k]) + dot3(v + 3, wc);
    } else {
      s += 0.5 * (mass(k) * dot3(v + 3, v + 3) + minert(k) * dot3(v, v));
    }
  }
  return s;
}

namespace {

// Momentum of unit k moving with angular velocity w and origin velocity u in
// mass model 1: P = M u + w x c and, about the coordinate origin,
// L = r x P + c x u + J w (c the first mass moment, J the inertia about the
// origin atom, both in the global frame; jw is J w).
void unit_momentum(int k, const double* w, const double* u, const double* jw, double* L, double* P) {
  const double* r = xyz(telvadata.ida(2, k));
  const double* c = &mddata.cm[3 * k];
  double wc[3], cu[3], rp[3], p[3];
  cross(w, c, wc);
  cross(c, u, cu);
  for (int i = 0; i < 3; ++i) p[i] = mass(k) * u[i] + wc[i];
  cross(r, p, rp);
  for (int i = 0; i < 3; ++i) L[i] += rp[i] + cu[i] + jw[i], P[i] += p[i];
}

// Overall angular momentum about the origin (L) and linear momentum (P).
void momentum(double* L, double* P) {
  auto& d = telvadata;
  const auto& m = mddata;
  for (int i = 0; i < 3; ++i) L[i] = P[i] = 0.0;
  if (d.masmod == 1) {
    for (int k = 0; k <= m.nf; ++k) unit_momentum(k, &m.v[6 * k], &m.v[6 * k + 3], &m.pw[3 * k], L, P);
    return;
  }
  for (int k = 0; k <= m.nf; ++k) {
    const double* v = &m.v[6 * k];
    const double* r = xyz(d.ida(2, k));
    double M = mass(k), I = minert(k), rv[3];
    cross(r, v + 3, rv);
    for (int i = 0; i < 3; ++i) L[i] += M * rv[i] + I * v[i], P[i] += M * v[3 + i];
  }
}

// Mass model 1: the 6 x 6 map H from a rigid motion of the whole molecule
// (angular velocity w about r0, velocity ub of r0) to its momentum (L, P),
// column by column from the momenta of the six unit motions. Needs the
// global inertias and mass moments of `veloc`.
void rigid_map(const double* r0, double* H) {
  auto& d = telvadata;
  for (int j = 0; j < 6; ++j) {
    double w[3] = {0, 0, 0}, ub[3] = {0, 0, 0}, L[3] = {0, 0, 0}, P[3] = {0, 0, 0};
    if (j < 3) w[j] = 1.0;
    else ub[j - 3] = 1.0;
    for (int k = 0; k <= d.ndfree; ++k) {
      const double* r = xyz(d.ida(2, k));
      double s[3] = {r[0] - r0[0], r[1] - r0[1], r[2] - r0[2]}, ws[3], u[3], J[6][6], jw[3];
      cross(w, s, ws);
      for (int i = 0; i < 3; ++i) u[i] = ub[i] + ws[i];
      unpack(&mddata.p[21 * k], J);
      for (int i = 0; i < 3; ++i) jw[i] = J[i][0] * w[0] + J[i][1] * w[1] + J[i][2] * w[2];
      unit_momentum(k, w, u, jw, L, P);
    }
    for (int i = 0; i < 3; ++i) H[j * 6 + i] = L[i], H[j * 6 + 3 + i] = P[i];
  }
}

// The map H of `rigid_map` for cluster masses (each unit's mass at its origin
// atom, a scalar moment of inertia), in closed form.
void rigid_map_cluster(const double* r0, double* H) {
  auto& d = telvadata;
  double M = d.totmas, S[3] = {0, 0, 0}, J[3][3] = {};
  for (int k = 0; k <= d.ndfree; ++k) {
    const double* r = xyz(d.ida(2, k));
    double mk = mass(k), rr = dot3(r, r);
    for (int i = 0; i < 3; ++i) {
      S[i] += mk * r[i];
      for (int j = 0; j < 3; ++j) J[i][j] += mk * ((i == j ? rr : 0.0) - r[i] * r[j]);
      J[i][i] += minert(k);
    }
  }
  auto h = [&](int i, int j) -> double& { return H[j * 6 + i]; };
  double sr = dot3(S, r0), c[3];
  for (int i = 0; i < 3; ++i) c[i] = S[i] - M * r0[i];
  double Ss[3][3] = {{0, -S[2], S[1]}, {S[2], 0, -S[0]}, {-S[1], S[0], 0}};
  double Sc[3][3] = {{0, -c[2], c[1]}, {c[2], 0, -c[0]}, {-c[1], c[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      h(i, j) = J[i][j] - (i == j ? sr : 0.0) + r0[i] * S[j];
      h(i, 3 + j) = Ss[i][j];
      h(3 + i, j) = -Sc[i][j];
      h(3 + i, 3 + j) = i == j ? M : 0.0;
    }
}

}  // namespace

void moment(double* a) {
  for (int i = 0; i < 6; ++i) a[i] = 0.0;
  momentum(a, a + 3);
}

void comass(double* c) {
  auto& d = telvadata;
  for (int i = 0; i < 3; ++i) c[i] = 0.0;
  if (d.masmod == 1) ensure(d.ndfree);
  for (int k = 0; k <= d.ndfree; ++k) {
    for (int i = 0; i < 3; ++i) c[i] += mass(k) * xyz(d.ida(2, k))[i];
    if (d.masmod != 1) continue;
    rotinert(k);
    for (int i = 0; i < 3; ++i) c[i] += mddata.cm[3 * k + i];
  }
  for (int i = 0; i < 3; ++i) c[i] /= d.totmas;
}

void nomom(double* vel, const char*) {
  auto& d = telvadata;
  gener();
  veloc(vel);
  double L[3], P[3];
  momentum(L, P);
  const double* r0 = xyz(d.ida(2, 0));
  double H[36] = {};
  if (d.masmod == 1) rigid_map(r0, H);
  else rigid_map_cluster(r0, H);
  int indx[6];
  double dd, x[6] = {L[0], L[1], L[2], P[0], P[1], P[2]};
  ludcmp(H, 6, 6, indx, dd);
  lubksb(H, 6, 6, indx, x);
  double* o = vel + 6;
  o[-4] -= x[3], o[-5] -= x[4], o[-6] -= x[5];
  double q0 = d.dval(0), qv[3] = {d.dval(-1), d.dval(-2), d.dval(-3)}, wq[3];
  cross(x, qv, wq);
  o[0] += dot3(x, qv) / 2.0;
  for (int i = 0; i < 3; ++i) o[-1 - i] -= (q0 * x[i] + wq[i]) / 2.0;
  veloc(vel);
}

void scavel(double f) {
  for (double& x : mddata.v) x *= f;
  if (telvadata.masmod == 1)
    for (double& x : mddata.pw) x *= f;
}

void inivel(double* vel) {
  auto& d = telvadata;
  d.iseed = -seedabs(d.iseed);
  for (int k = 1; k <= d.ndfree; ++k) vel[k + 6] = double(0.01f) * gasdev(d.iseed);
  impi("seed", {d.iseed}, 1);
  for (int k = -6; k <= 0; ++k) vel[k + 6] = 0.0;
}

void inert() {
  ensure(telvadata.ndfree);
  for (int k = 0; k <= telvadata.ndfree; ++k) rotinert(k);
}
