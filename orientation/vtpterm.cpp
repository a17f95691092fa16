// The vector-tensor RDC term and its gradient: each coupling back-calculated
// from the orientation's tensor, either fixed to the frame of a tensor
// molecule or fitted to the current structure by singular value decomposition.
#include "orientation/vtpterm.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "orientation/orisvd.h"
#include "orientation/oriterms.h"
#include "orientation/vapterm.h"

namespace {

// Violations of one evaluation, kept between calls so that an evaluation
// allocates only the exact-size list.
std::vector<trad_viol_record> g_found;
// The fitted tensors (Syy, Szz, Sxy, Sxz, Syz per orientation) of the last
// evaluation in the fitted variant: its gradient holds them fixed.
std::vector<double> g_fitted;
bool g_svd = false;

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline const double* pos(int atom) { return &telvadata.coo(1, atom); }

// True while the term's force constant is wori: full weights asked for, or
// the weight given by reading or making the RDCs.
bool weight_k1() { return ori_data.max_oriw == 1 || ori_data.rdc_k1_weight; }

// Scoped substitution of wori for the force constant while weight_k1 holds.
struct FullWeight {
  double k1;
  bool active;
  FullWeight() : k1(ori_data.rdc_dir_k1), active(weight_k1()) {
    if (active) ori_data.rdc_dir_k1 = telvadata.wori;
  }
  ~FullWeight() {
    if (active) ori_data.rdc_dir_k1 = k1;
  }
};

void frame_violations(double k1) {
  auto& o = ori_data;
  for (int io = 1; io <= o.n_orientations; ++io) {
    orientation_record& ori = o.rdc_ori(io);
    const double* a0 = pos(ori.tatoms(1));
    for (int j = 1; j <= 3; ++j) {
      const double* aj = pos(ori.tatoms(j + 1));
      double e[3] = {aj[0] - a0[0], aj[1] - a0[1], aj[2] - a0[2]};
      const double len = std::sqrt(dot(e, e));
      for (int c = 1; c <= 3; ++c) ori.axes(c, j) = e[c - 1] / len;
    }
  }
  for (int i = 1; i <= o.n_rdc; ++i) {
    // A coupling whose atoms have no coordinates is not evaluated.
    if (!ori_present::rdc(i)) continue;
    rdc_record& r = o.rdc_in(i);
    const orientation_record& ori = o.rdc_ori(r.iori);
    const dipole_type& ty = o.dtypes(r.itype);
    const double *x1 = pos(r.iat(1)), *x2 = pos(r.iat(2));
    double v[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
    const double len = std::sqrt(dot(v, v));
    for (int c = 1; c <= 3; ++c) r.vec(c) = v[c - 1] / len;
    const double cx = dot(r.vec.v, &ori.axes(1, 1)), cy = dot(r.vec.v, &ori.axes(1, 2)),
                 cz = dot(r.vec.v, &ori.axes(1, 3));
    const double D = ty.dmax * ori.axial * (3.0 * cz * cz - 1.0 + 1.5 * ori.rhombic * (cx * cx - cy * cy));
    const double d = ty.dsign * r.value - D;
    if (std::fabs(d) > r.tolerance) {
      trad_viol_record t;
      t.irdc = i, t.viol = d, t.energy = k1 * d * d;
      t.cosines(1) = cx, t.cosines(2) = cy, t.cosines(3) = cz;
      t.iori = r.iori;
      g_found.push_back(t);
    }
  }
}

void fitted_violations(double k1) {
  auto& o = ori_data;
  g_fitted.assign(5 * static_cast<std::size_t>(o.n_orientations), 0.0);
  for (int io = 1; io <= o.n_orientations; ++io) {
    ori_svd::dipolesvd(io, 0, 0);
    std::copy(ori_svd::tensor, ori_svd::tensor + 5, g_fitted.begin() + 5 * (io - 1));
    int k = 0;
    for (int i = 1; i <= o.n_rdc; ++i) {
      const rdc_record& r = o.rdc_in(i);
      if (r.iori != io) continue;
      if (!ori_svd::fitted[size_t(k)]) {
        ++k;
        continue;
      }
      const double d = r.value - ori_svd::tmatrix(++k);
      if (std::fabs(d) > r.tolerance) {
        trad_viol_record t;
        t.irdc = i, t.viol = d, t.energy = k1 * d * d, t.iori = io;
        g_found.push_back(t);
      }
    }
  }
}

// Derivative direction G of the back-calculated coupling with respect to the
// unit vector u of violation t (dD/du, up to the component along u).
void coupling_slope(const trad_viol_record& t, const double* u, double G[3]) {
  const auto& o = ori_data;
  const rdc_record& r = o.rdc_in(t.irdc);
  const dipole_type& ty = o.dtypes(r.itype);
  if (g_svd) {
    // D = M u'Su with S the fitted tensor held fixed: dD/du = 2 M S u.
    const double* T = &g_fitted[5 * static_cast<std::size_t>(t.iori - 1)];
    const double S[3][3] = {{-(T[0] + T[1]), T[2], T[3]}, {T[2], T[0], T[4]}, {T[3], T[4], T[1]}};
    const double m = 2.0 * ty.dmax * ty.dsign;
    for (int c = 0; c < 3; ++c) G[c] = m * (S[c][0] * u[0] + S[c][1] * u[1] + S[c][2] * u[2]);
    return;
  }
  const orientation_record& ori = o.rdc_ori(t.iori);
  // The energy's own scale: Dmax of the RDC's type times Da.
  const double A = ty.dmax * ori.axial, R = ori.rhombic;
  const double cx = t.cosines(1), cy = t.cosines(2), cz = t.cosines(3);
  for (int c = 1; c <= 3; ++c)
    G[c - 1] = 3.0 * A * R * cx * ori.axes(c, 1) - 3.0 * A * R * cy * ori.axes(c, 2) + 6.0 * A * cz * ori.axes(c, 3);
}

// The deepest torsion-tree unit among the frame atoms of orientation io:
// the whole frame moves with it.
int frame_unit(int io) {
  const auto& t = telvadata;
  const orientation_record& ori = ori_data.rdc_ori(io);
  int u = t.iaunit(t.ias(ori.tatoms(1)));
  for (int j = 2; j <= 4; ++j) u = std::max(u, t.iaunit(t.ias(ori.tatoms(j))));
  return u;
}

}  // namespace

namespace ori_viol {

bool trad_viol_fitted() { return g_svd; }

void rdc_trad_viol() {
  auto& o = ori_data;
  const auto& t = telvadata;
  const double k1 = o.rdc_dir_k1;
  o.n_trad_viol = 0;
  g_found.clear();
  if (o.n_orientations >= 1 && o.rdc_ori(1).cres != -1) ori_readrdc::setoricenters();
  g_svd = !(o.n_orientations >= 1 && o.rdc_ori(1).tatoms(1) != -1 && t.use_svd != 1);
  if (g_svd)
    fitted_violations(k1);
  else
    frame_violations(k1);
  o.n_trad_viol = static_cast<int>(g_found.size());
  try {
    o.trad_viol.alloc(o.n_trad_viol);
  } catch (const std::bad_alloc&) {
    aloerr("ori_viol", __LINE__);
  }
  std::copy(g_found.begin(), g_found.end(), o.trad_viol.data());
}

double calcvtpviolsum() {
  auto& o = ori_data;
  auto& t = telvadata;
  if (t.rdc_pot != 1 && t.rdc_pot != 3) return 0.0;
  if (!o.rdc_in.allocated() || o.n_rdc == 0) return 0.0;
  if (t.rdc_vts_on == -1) {
    t.rdc_vts_on = 0;
    o.rdc_dir_k1 = 0.0;
    o.rdc_k1_weight = false;
  }
  FullWeight full;
  rdc_trad_viol();
  double e = 0.0;
  for (int v = 1; v <= o.n_trad_viol; ++v) e += o.rdc_in(o.trad_viol(v).irdc).weight * o.trad_viol(v).energy;
  return e;
}

}  // namespace ori_viol

namespace ori_grad {

void calcr_trad(std::vector<double>& f, double k1) {
  auto& o = ori_data;
  const auto& t = telvadata;
  f.assign(3 * static_cast<std::size_t>(o.n_trad_viol), 0.0);
  for (int v = 1; v <= o.n_trad_viol; ++v) {
    trad_viol_record& tv = o.trad_viol(v);
    const rdc_record& r = o.rdc_in(tv.irdc);
    const int a1 = t.ias(r.iat(1)), a2 = t.ias(r.iat(2));
    double u[3];
    if (g_svd) {
      // The fitted variant leaves no vector behind: the one the fit used.
      const double *x1 = pos(a1), *x2 = pos(a2);
      double e[3] = {x1[0] - x2[0], x1[1] - x2[1], x1[2] - x2[2]};
      const double len = std::sqrt(dot(e, e));
      for (int c = 0; c < 3; ++c) u[c] = len > 0.0 ? e[c] / len : 0.0;
    } else {
      for (int c = 0; c < 3; ++c) u[c] = r.vec.v[c];
    }
    double G[3], c[3];
    coupling_slope(tv, u, G);
    vector_product(G, u, c);
    const double s = 2.0 * k1 * tv.viol * r.weight;
    for (int x = 0; x < 3; ++x) f[3 * static_cast<std::size_t>(v - 1) + x] = s * c[x];
    tv.iunit = std::max(t.iaunit(a1), t.iaunit(a2));
  }
}

void trad_rdc_grad(double* g) {
  auto& o = ori_data;
  const auto& t = telvadata;
  if (t.rdc_pot != 1 && t.rdc_pot != 3) return;
  if (!o.rdc_in.allocated() || o.n_rdc == 0 || o.n_trad_viol <= 0) return;
  if (!g_svd && o.rdc_ori(1).tatoms(1) == -1) ori_readrdc::setoricenters();
  const double k1 = weight_k1() ? t.wori : o.rdc_dir_k1;
  static std::vector<double> f, acc;
  calcr_trad(f, k1);
  // Torques per unit -1..ndfree, unit -1 at offset 0.
  acc.assign(3 * static_cast<std::size_t>(t.ndfree + 2), 0.0);
  double* T = acc.data() + 3;
  for (int v = 1; v <= o.n_trad_viol; ++v) {
    const trad_viol_record& tv = o.trad_viol(v);
    const double* fv = &f[3 * static_cast<std::size_t>(v - 1)];
    const int uv = tv.iunit;
    // The fitted tensor stands still in space; a frame turns with its unit.
    const int uf = g_svd ? 0 : frame_unit(tv.iori);
    if (uv == uf) continue;
    for (int x = 0; x < 3; ++x) T[3 * uv + x] += fv[x], T[3 * uf + x] -= fv[x];
  }
  for (int p = t.ndfree; p >= 1; --p) {
    const int k = t.idgen(p), j = t.iprev(k);
    for (int x = 0; x < 3; ++x) T[3 * j + x] += T[3 * k + x];
  }
  // The axis each unit turns about, as the coordinates are generated: for
  // a torsion whose bond atoms lie in different units (ORI2 of the frame
  // residue) it is not the current bond.
  for (int k = 1; k <= t.ndfree; ++k)
    g[k - 1] += T[3 * k] * t.g1(1, k) + T[3 * k + 1] * t.g2(1, k) + T[3 * k + 2] * t.g3(1, k);
}

}  // namespace ori_grad
