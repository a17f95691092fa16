// The placement of a generated structure onto coordinates: the rigid motion
// of a least-squares superposition folded into the translation and the
// orientation quaternion that gener applies first.
#include "model/placement.h"

#include <cmath>

#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/superpose.h"

namespace {

// The unit quaternion (q0 scalar) of the rotation r (by rows), in the
// convention of gener: r = (2(q0^2+q1^2)-1, 2(q1q2-q0q3), 2(q1q3+q0q2); ...).
// Of the four ways to compute it, the one whose divisor is largest.
void quaternion(const vec3::M& r, double q[4]) {
  const double tr = r[0] + r[4] + r[8];
  const double cand[4] = {tr, r[0], r[4], r[8]};
  int k = 0;
  for (int i = 1; i < 4; ++i)
    if (cand[i] > cand[k]) k = i;
  if (k == 0) {
    const double s = 2.0 * std::sqrt(1.0 + tr);
    q[0] = s / 4.0, q[1] = (r[7] - r[5]) / s, q[2] = (r[2] - r[6]) / s, q[3] = (r[3] - r[1]) / s;
  } else if (k == 1) {
    const double s = 2.0 * std::sqrt(1.0 + r[0] - r[4] - r[8]);
    q[0] = (r[7] - r[5]) / s, q[1] = s / 4.0, q[2] = (r[1] + r[3]) / s, q[3] = (r[2] + r[6]) / s;
  } else if (k == 2) {
    const double s = 2.0 * std::sqrt(1.0 + r[4] - r[0] - r[8]);
    q[0] = (r[2] - r[6]) / s, q[1] = (r[1] + r[3]) / s, q[2] = s / 4.0, q[3] = (r[5] + r[7]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + r[8] - r[0] - r[4]);
    q[0] = (r[3] - r[1]) / s, q[1] = (r[2] + r[6]) / s, q[2] = (r[5] + r[7]) / s, q[3] = s / 4.0;
  }
}

}  // namespace

bool placeonto(const std::vector<double>& target) {
  Telvadata& t = telvadata;
  if (t.i0styp != 1) return false;
  gener();
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    const double* p = &target[size_t(3 * a)];
    if (!chemical_element(t.iael(a)) || !hascoo(p)) continue;
    for (int c = 0; c < 3; ++c) x.push_back(t.coo(c + 1, a)), y.push_back(p[c]);
  }
  vec3::M r;
  vec3::V tr;
  if (!fitmotion(x.data(), y.data(), int(x.size() / 3), r.data(), tr.data())) return false;
  moveplacement(r.data(), tr.data());
  gener();
  return true;
}

void moveplacement(const double rot[9], const double move[3]) {
  Telvadata& t = telvadata;
  const vec3::M r = {rot[0], rot[1], rot[2], rot[3], rot[4], rot[5], rot[6], rot[7], rot[8]};
  const vec3::V tr = {move[0], move[1], move[2]};
  // The base motion as gener builds it, then the motion after it.
  const double q0 = t.dval(0), q1 = t.dval(-1), q2 = t.dval(-2), q3 = t.dval(-3);
  const double n = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
  const double a = q0 / n, b = q1 / n, c = q2 / n, d = q3 / n;
  const vec3::M base = {2 * (a * a - 0.5 + b * b), 2 * (b * c - a * d), 2 * (b * d + a * c),
                        2 * (b * c + a * d), 2 * (a * a - 0.5 + c * c), 2 * (c * d - a * b),
                        2 * (b * d - a * c), 2 * (c * d + a * b), 2 * (a * a - 0.5 + d * d)};
  const vec3::V shift = vec3::add(vec3::mul(r, vec3::V{t.dval(-4), t.dval(-5), t.dval(-6)}), tr);
  double q[4];
  quaternion(vec3::mul(r, base), q);
  for (int k = 0; k < 4; ++k) t.dval(-k) = q[k];
  t.dval(-4) = shift[0], t.dval(-5) = shift[1], t.dval(-6) = shift[2];
}

bool placeheld() {
  const Telvadata& t = telvadata;
  if (t.i0styp != 1) return false;
  std::vector<double> held;
  held.reserve(size_t(3) * size_t(t.na + 1));
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) held.push_back(t.coo(c, a));
  return placeonto(held);
}
