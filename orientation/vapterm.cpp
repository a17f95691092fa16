// The vector-angle RDC term and its gradient: angles between pairs of RDC
// vectors held within the ranges of the orientation-independent restraints.
#include "orientation/vapterm.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "orientation/oirestr.h"
#include "orientation/oriterms.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMargin = 1e-12;

// Violations of one evaluation, kept between calls so that an evaluation
// allocates only the exact-size list.
std::vector<oi_viol_record> g_found;
// Unit vector of each RDC in the current structure (3 per record): each
// vector serves every restraint it takes part in.
std::vector<double> g_unit;

void diff(int a, int b, double v[3]) {
  const Telvadata& t = telvadata;
  const double* x = &t.coo(1, t.ias(a));
  const double* y = &t.coo(1, t.ias(b));
  v[0] = x[0] - y[0], v[1] = x[1] - y[1], v[2] = x[2] - y[2];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// True when RDC i joins atoms a and b, so that its unit vector serves.
bool cached(int i, int a, int b) {
  const OriData& d = ori_data;
  return i >= 1 && i <= d.n_rdc && d.rdc_in(i).iat(1) == a && d.rdc_in(i).iat(2) == b;
}

// The force constants in use: the full ones (oi_k1, oi_k2) while full
// weights are asked for or while the read or made RDCs gave them, else the
// scheduled k1_oi and k2_oi. With both RDC terms (rdc_potential 3) the gap
// penalty is not given by the data.
double k1_in_use() {
  const OriData& d = ori_data;
  return d.max_oriw == 1 || d.oi_k1_weight ? telvadata.oim_k1 : d.k1_oi;
}
double k2_in_use() {
  const OriData& d = ori_data;
  return d.max_oriw == 1 || (d.oi_k2_weight && telvadata.rdc_pot != 3) ? telvadata.oim_k2 : d.k2_oi;
}

// Scoped substitution of the force constants in use for k1_oi and k2_oi.
struct FullConstants {
  double k1, k2;
  FullConstants() : k1(ori_data.k1_oi), k2(ori_data.k2_oi) {
    const double a = k1_in_use(), b = k2_in_use();
    ori_data.k1_oi = a, ori_data.k2_oi = b;
  }
  ~FullConstants() { ori_data.k1_oi = k1, ori_data.k2_oi = k2; }
};

}  // namespace

namespace ori_viol {

double vectorangle(const double a[3], const double b[3]) {
  double c = dot(a, b) / (std::sqrt(dot(a, a)) * std::sqrt(dot(b, b)));
  if (c > 1.0 && c < 1.01) c = 1.0;
  return std::acos(c);
}

double rdc_oi_angle(const oi_record& m) {
  double u[3], v[3];
  diff(m.vec_atoms(1), m.vec_atoms(2), u);
  diff(m.vec_atoms(3), m.vec_atoms(4), v);
  double c = dot(u, v) / std::sqrt(dot(u, u) * dot(v, v));
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return kPi;
  return std::acos(c);
}

void oi_penalty(double theta, const oi_record& m, double k1, double k2, double wori, double& energy,
                double& deviation, int& kind) {
  const Fix<double, 4>& r = m.angle_ranges;
  double lo1 = r(1), hi1 = r(2), lo2 = r(3), hi2 = r(4);
  energy = 0.0, deviation = 0.0;
  if (lo2 == ori_oi::kNoBound) {
    kind = 1;
    if (theta < lo1) deviation = theta - lo1;
    else if (theta > hi1) deviation = theta - hi1;
    energy = k1 * deviation * deviation * wori;
    return;
  }
  kind = 0;
  if (theta < lo1) {
    kind = 1, deviation = theta - lo1;
    energy = k1 * deviation * deviation;
  } else if (theta > hi1 && theta < lo2) {
    kind = 2, deviation = ((theta - hi1) / (lo2 - hi1) - 0.5) * kPi;
    double c = std::cos(deviation);
    energy = k2 * c * c;
  } else if (theta > hi2) {
    kind = 1, deviation = theta - hi2;
    energy = k1 * deviation * deviation;
  }
  energy *= wori;
}

void rdc_oi_error(double theta, const oi_record& m, double& energy, double& deviation, int& kind) {
  oi_penalty(theta, m, ori_data.k1_oi, ori_data.k2_oi, telvadata.wori, energy, deviation, kind);
}

void rdc_oi_viol() {
  OriData& d = ori_data;
  if (!d.oi_dip.allocated() || d.n_oi_rdc == 0) ori_oi::calculateoirestraints();
  g_found.clear();
  g_unit.resize(std::size_t(3 * std::max(d.n_rdc, 0)));
  for (int i = 1; i <= d.n_rdc; ++i) {
    double* u = &g_unit[std::size_t(3 * (i - 1))];
    if (!ori_present::rdc(i)) {
      u[0] = u[1] = u[2] = 0.0;
      continue;
    }
    diff(d.rdc_in(i).iat(1), d.rdc_in(i).iat(2), u);
    double s = 1.0 / std::sqrt(dot(u, u));
    u[0] *= s, u[1] *= s, u[2] *= s;
  }
  const double* cb = ori_oi::cosbounds();
  for (int m = 1; m <= d.n_oi_rdc; ++m) {
    const oi_record& r = d.oi_dip(m);
    double theta = 0.0, e = 0.0, dev = 0.0;
    const int i = r.rdcs(1), j = r.rdcs(2);
    // Over a coupling whose atoms have no coordinates: not evaluated.
    if (!ori_present::rdc(i) || !ori_present::rdc(j)) continue;
    if (cached(i, r.vec_atoms(1), r.vec_atoms(2)) && cached(j, r.vec_atoms(3), r.vec_atoms(4))) {
      double c = dot(&g_unit[std::size_t(3 * (i - 1))], &g_unit[std::size_t(3 * (j - 1))]);
      // Clearly within a range (the cosine falls as the angle grows): no
      // penalty, and no angle needed. Cases near a bound take the exact path.
      if (cb) {
        const double* k = cb + 4 * (m - 1);
        if ((c < k[0] - kMargin && c > k[1] + kMargin) || (c < k[2] - kMargin && c > k[3] + kMargin)) continue;
      }
      theta = c >= 1.0 ? 0.0 : c <= -1.0 ? kPi : std::acos(c);
    } else {
      theta = rdc_oi_angle(r);
    }
    int kind = 0;
    rdc_oi_error(theta, r, e, dev, kind);
    if (e > 0.0) g_found.push_back({m, theta, kind, dev, e});
  }
  d.jori = int(g_found.size());
  try {
    d.oi_viol.alloc(d.jori);
  } catch (const std::bad_alloc&) {
    aloerr("ori_viol", __LINE__);
  }
  std::copy(g_found.begin(), g_found.end(), d.oi_viol.data());
}

double calcvapviolsum() {
  OriData& d = ori_data;
  Telvadata& t = telvadata;
  if ((t.rdc_pot != 2 && t.rdc_pot != 3) || !d.rdc_in.allocated() || d.n_rdc == 0) return 0.0;
  // Switches turned off by a clearing are consumed here, with zero constants.
  if (t.rdc_vas1_on == -1 && t.rdc_vas2_on == -1) {
    t.rdc_vas1_on = t.rdc_vas2_on = 0;
    d.k1_oi = d.k2_oi = 0.0;
    d.oi_k1_weight = d.oi_k2_weight = false;
  }
  FullConstants full;
  rdc_oi_viol();
  double e = 0.0;
  for (int v = 1; v <= d.jori; ++v) e += d.oi_dip(d.oi_viol(v).ioi).weight * d.oi_viol(v).energy;
  return e;
}

}  // namespace ori_viol

namespace ori_grad {

void vector_product(const double a[3], const double b[3], double c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void calcr_oi(std::vector<double>& f, double k1, double k2) {
  const OriData& d = ori_data;
  f.assign(std::size_t(3 * std::max(d.jori, 0)), 0.0);
  for (int v = 1; v <= d.jori; ++v) {
    const oi_viol_record& r = d.oi_viol(v);
    const oi_record& m = d.oi_dip(r.ioi);
    double g;
    if (r.kind == 1) {
      if (k1 <= 0.0) continue;
      g = 2.0 * k1 * r.viol;
    } else if (r.kind == 2) {
      if (k2 <= 0.0) continue;
      g = -std::sin(2.0 * r.viol) * k2 * kPi / (m.angle_ranges(3) - m.angle_ranges(2));
    } else {
      continue;
    }
    // From the angle to its cosine; the sine is held away from 0.
    g = r.angle >= 1e-5 ? -g / std::sin(r.angle) : -g / 1e-5;
    double u1[3], u2[3], c[3];
    diff(m.vec_atoms(1), m.vec_atoms(2), u1);
    diff(m.vec_atoms(3), m.vec_atoms(4), u2);
    double n1 = std::sqrt(dot(u1, u1)), n2 = std::sqrt(dot(u2, u2));
    for (int x = 0; x < 3; ++x) u1[x] /= n1, u2[x] /= n2;
    vector_product(u2, u1, c);
    double s = g * m.weight;
    for (int x = 0; x < 3; ++x) f[std::size_t(3 * (v - 1) + x)] = s * c[x];
  }
}

void oi_grad(double* g) {
  const Telvadata& t = telvadata;
  const OriData& d = ori_data;
  if (t.rdc_pot != 2 && t.rdc_pot != 3) return;
  if (!d.rdc_in.allocated() || d.n_rdc == 0 || d.jori <= 0 || t.wori <= 0.0) return;
  const double k1 = k1_in_use(), k2 = k2_in_use();
  static std::vector<double> f, acc;
  calcr_oi(f, k1, k2);
  // Torques per unit -1..ndfree, unit -1 at offset 0.
  acc.assign(std::size_t(3 * (t.ndfree + 2)), 0.0);
  double* T = acc.data() + 3;
  auto unit_of = [](int a, int b) {
    const Telvadata& g = telvadata;
    return std::max(g.iaunit(g.ias(a)), g.iaunit(g.ias(b)));
  };
  for (int v = 1; v <= d.jori; ++v) {
    const double* fv = &f[std::size_t(3 * (v - 1))];
    if (fv[0] == 0.0 && fv[1] == 0.0 && fv[2] == 0.0) continue;
    const oi_record& m = d.oi_dip(d.oi_viol(v).ioi);
    int u1 = unit_of(m.vec_atoms(1), m.vec_atoms(2)), u2 = unit_of(m.vec_atoms(3), m.vec_atoms(4));
    if (u1 == u2) continue;
    for (int x = 0; x < 3; ++x) T[3 * u1 + x] += fv[x], T[3 * u2 + x] -= fv[x];
  }
  for (int p = t.ndfree; p >= 1; --p) {
    int k = t.idgen(p), j = t.iprev(k);
    for (int x = 0; x < 3; ++x) T[3 * j + x] += T[3 * k + x];
  }
  for (int k = 1; k <= t.ndfree; ++k) {
    const double* x2 = &t.coo(1, t.ida(2, k));
    const double* x3 = &t.coo(1, t.ida(3, k));
    double e[3] = {x2[0] - x3[0], x2[1] - x3[1], x2[2] - x3[2]};
    double len2 = dot(e, e);
    // The reciprocal axis length of the current coordinates, as the rest of
    // the gradient takes it.
    double inv = len2 > 0.0 ? 1.0 / std::sqrt(len2) : t.dinvbl(k);
    g[k - 1] += t.wori * inv * dot(&T[3 * k], e);
  }
}

}  // namespace ori_grad
