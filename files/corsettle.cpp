// The torsion angles and the placement of a structure read from a file of
// the library's own geometry settled onto the file's coordinates: Gauss-
// Newton steps of all of them together, each solved along the torsion tree.
#include "files/corsettle.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mervol/linsolve.h"
#include "model/geometry.h"
#include "model/molecule.h"
#include "model/placement.h"

namespace {

constexpr double kPresent = 1e8;
// Largest turn (radians) of an angle in a step: the angles measured from
// a file of the library's geometry are off by the rounding over their
// lever, thousandths of a radian at most, and those of a linker placed by
// its own fit some hundredths; a larger step is not that case.
constexpr double kLargest = 0.1;
// Steps at most, tried or taken, and the largest turn below which a step
// is the last.
constexpr int kSteps = 8;
constexpr double kLinear = 1e-3;
// The first damping of a step refused.
constexpr double kDamp = 1e-6;
// RMS miss (A) per atom within which a settled structure is taken for one
// of a file of the library's geometry (three decimals leave some 0.0005).
constexpr double kOwn = 0.002;
// An angle whose turn moves the atoms below it by less than this (A^2 per
// radian^2, weighted sum), after the angles below it have taken their
// share, is left as it stands: its turn is not fixed by the file.
constexpr double kStiff = 1e-8;

using V6 = std::array<double, 6>;
using M6 = std::array<double, 36>;

bool held(const std::vector<double>& read, int a) {
  const double* p = &read[size_t(3 * a)];
  return std::fabs(p[0]) < kPresent && std::fabs(p[1]) < kPresent && std::fabs(p[2]) < kPresent;
}

// The atoms fitted: those the file holds of a chemical element or of the
// orientation frame; not the pseudo atoms (means of others) nor the atoms of
// a linker (in no file).
bool counted(const std::vector<double>& read, int a) {
  const int el = telvadata.iael(a);
  return el >= 1 && !linker_element(el) && held(read, a);
}

// A motion x -> x + w x x + v as the twist (w, v). The cost of a body of
// atoms moved by it, sum |x + w x x + v - f|^2, is const + 2 g.t + t.Q.t with
// Q = [[|x|^2 I - x x^T, [x]x], [-[x]x, I]] and g = (x cross r, r), r = x - f,
// summed over the atoms.
void add_atom(M6& Q, V6& g, const vec3::V& x, const vec3::V& r) {
  const double xx = vec3::dot(x, x);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) Q[size_t(6 * i + j)] += (i == j ? xx : 0.0) - x[size_t(i)] * x[size_t(j)];
    Q[size_t(6 * (i + 3) + i + 3)] += 1.0;
  }
  // [x]x by rows: (0, -x3, x2; x3, 0, -x1; -x2, x1, 0)
  const double cx[9] = {0, -x[2], x[1], x[2], 0, -x[0], -x[1], x[0], 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Q[size_t(6 * i + j + 3)] += cx[3 * i + j];
      Q[size_t(6 * (i + 3) + j)] -= cx[3 * i + j];
    }
  const vec3::V xr = vec3::cross(x, r);
  for (int i = 0; i < 3; ++i) g[size_t(i)] += xr[size_t(i)], g[size_t(i + 3)] += r[size_t(i)];
}

double cost(const std::vector<double>& read) {
  const Telvadata& t = telvadata;
  double s = 0.0;
  for (int a = 1; a <= t.na; ++a) {
    if (!counted(read, a)) continue;
    for (int c = 0; c < 3; ++c) s += (t.coo(c + 1, a) - read[size_t(3 * a + c)]) * (t.coo(c + 1, a) - read[size_t(3 * a + c)]);
  }
  return s;
}

int parent_of(int u) {
  const int p = telvadata.iprev(u);
  return p >= 1 ? p : 0;
}

// Each unit's angle turns the unit and all under it as one body about the
// unit's axis: the twist (e, o x e) for axis e through o. The quadratic cost
// of a subtree as a function of the twist of its root's frame is gathered
// from the leaves up, each angle eliminated on the way (its best turn for
// any twist above it is a linear function of that twist): a step over all
// the angles at the cost of one pass over the tree, not the dense normal
// equations of the chain. The placement solves the 6 x 6 system at the
// root (and below each joint), and the turns follow from the root down.
// One step, each angle's turn damped by `damp` times the sum of squares of
// the lever of the atoms it turns (Levenberg-Marquardt): the largest turn
// of an angle or of the placement (radians); -1 where the step was too
// large to be that of a file of the library's geometry or brought the
// structure no nearer the file (undone), -2 where there is nothing to fit.
double settle_step(const std::vector<double>& read, const std::vector<char>& joints, double damp) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  // Coordinates about the centre of the atoms counted, so that the sums
  // keep their digits.
  vec3::V c{0, 0, 0};
  int n = 0;
  for (int a = 1; a <= t.na; ++a)
    if (counted(read, a)) c = vec3::add(c, vec3::at(a)), ++n;
  if (n < 3) return -2.0;
  c = vec3::scale(1.0 / n, c);
  std::vector<M6> P(size_t(nf) + 1, M6{});
  std::vector<V6> p(size_t(nf) + 1, V6{});
  // Besides each subtree's cost with the angles below eliminated, P, its
  // cost with them held (F), whose s.F.s scales the damping.
  std::vector<M6> F;
  for (int a = 1; a <= t.na; ++a) {
    if (!counted(read, a)) continue;
    const int u = std::max(t.iaunit(a), 0);
    const vec3::V x = vec3::sub(vec3::at(a), c);
    const vec3::V f = vec3::sub({read[size_t(3 * a)], read[size_t(3 * a + 1)], read[size_t(3 * a + 2)]}, c);
    add_atom(P[size_t(u)], p[size_t(u)], x, vec3::sub(x, f));
  }
  if (damp > 0.0) F = P;
  // Per angle: its twist s, P s, s.p and s.P.s of its subtree.
  std::vector<V6> s(size_t(nf) + 1), Ps(size_t(nf) + 1);
  std::vector<double> sp(size_t(nf) + 1, 0.0), D(size_t(nf) + 1, 0.0);
  std::vector<V6> own(size_t(nf) + 1);
  std::vector<char> apart(size_t(nf) + 1, 0);
  for (int q = nf; q >= 1; --q) {
    const int j = t.idgen(q);
    const vec3::V e = {t.g1(1, j), t.g2(1, j), t.g3(1, j)};
    const vec3::V o = vec3::sub({t.g1(4, j), t.g2(4, j), t.g3(4, j)}, c);
    const vec3::V v = vec3::cross(o, e);
    V6& sj = s[size_t(j)];
    sj = {e[0], e[1], e[2], v[0], v[1], v[2]};
    const M6& Pj = P[size_t(j)];
    V6& u = Ps[size_t(j)];
    double d = 0.0, g = 0.0;
    for (int i = 0; i < 6; ++i) {
      double w = 0.0;
      for (int k = 0; k < 6; ++k) w += Pj[size_t(6 * i + k)] * sj[size_t(k)];
      u[size_t(i)] = w;
      d += sj[size_t(i)] * w;
      g += sj[size_t(i)] * p[size_t(j)][size_t(i)];
    }
    if (size_t(j) < joints.size() && joints[size_t(j)]) {
      // A joint's subtree on its own: its motion solved here, nothing
      // handed up (an empty or unoriented subtree moves with its parent).
      std::vector<double> a(Pj.begin(), Pj.end()), b(6), x;
      for (int i = 0; i < 6; ++i) b[size_t(i)] = -p[size_t(j)][size_t(i)];
      if (solvespd(a, b, x)) {
        if (!(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) <= kLargest)) return -1.0;
        apart[size_t(j)] = 1;
        for (int i = 0; i < 6; ++i) own[size_t(j)][size_t(i)] = x[size_t(i)];
      }
      continue;
    }
    M6& Pu = P[size_t(parent_of(j))];
    V6& pu = p[size_t(parent_of(j))];
    if (damp > 0.0) {
      const M6& Fj = F[size_t(j)];
      M6& Fu = F[size_t(parent_of(j))];
      double h = 0.0;
      for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 6; ++k) h += sj[size_t(i)] * Fj[size_t(6 * i + k)] * sj[size_t(k)], Fu[size_t(6 * i + k)] += Fj[size_t(6 * i + k)];
      d += damp * h;
    }
    const bool free = d > kStiff;
    D[size_t(j)] = free ? d : 0.0;
    sp[size_t(j)] = g;
    for (int i = 0; i < 6; ++i) {
      pu[size_t(i)] += p[size_t(j)][size_t(i)] - (free ? u[size_t(i)] * g / d : 0.0);
      for (int k = 0; k < 6; ++k) Pu[size_t(6 * i + k)] += Pj[size_t(6 * i + k)] - (free ? u[size_t(i)] * u[size_t(k)] / d : 0.0);
    }
  }
  std::vector<double> a(P[0].begin(), P[0].end()), b(6), x0;
  for (int i = 0; i < 6; ++i) b[size_t(i)] = -p[0][size_t(i)];
  if (!solvespd(a, b, x0)) return -2.0;
  std::vector<V6> xi(size_t(nf) + 1);
  xi[0] = {x0[0], x0[1], x0[2], x0[3], x0[4], x0[5]};
  std::vector<double> turn(size_t(nf) + 1, 0.0);
  double largest = 0.0;
  for (int q = 1; q <= nf; ++q) {
    const int j = t.idgen(q);
    const V6& up = xi[size_t(parent_of(j))];
    double th = 0.0;
    if (size_t(j) < joints.size() && joints[size_t(j)]) {
      xi[size_t(j)] = apart[size_t(j)] ? own[size_t(j)] : up;
      continue;
    }
    if (D[size_t(j)] > 0.0) {
      double w = sp[size_t(j)];
      for (int i = 0; i < 6; ++i) w += Ps[size_t(j)][size_t(i)] * up[size_t(i)];
      th = -w / D[size_t(j)];
    }
    if (!(std::fabs(th) <= kLargest)) return -1.0;
    turn[size_t(j)] = th;
    largest = std::max(largest, std::fabs(th));
    for (int i = 0; i < 6; ++i) xi[size_t(j)][size_t(i)] = up[size_t(i)] + th * s[size_t(j)][size_t(i)];
  }
  // The placement's twist as a rigid motion about the centre: rotation by
  // |w| about w, then the translation.
  const vec3::V w = {x0[0], x0[1], x0[2]}, v = {x0[3], x0[4], x0[5]};
  const double phi = std::sqrt(vec3::dot(w, w));
  if (!(phi <= kLargest)) return -1.0;
  const vec3::M r = phi > 0.0 ? vec3::rotation(vec3::scale(1.0 / phi, w), phi) : vec3::M{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const vec3::V tr = vec3::add(vec3::sub(c, vec3::mul(r, c)), v);
  // With joints the motions below them are not applied: the caller
  // measures each part superposed apart.
  const double before = joints.empty() ? cost(read) : 0.0;
  std::vector<double> dv;
  for (int k = -6; k <= nf; ++k) dv.push_back(t.dval(k));
  for (int k = 1; k <= nf; ++k) t.dval(k) += turn[size_t(k)];
  moveplacement(r.data(), tr.data());
  gener();
  if (!joints.empty() || cost(read) < before) return std::max(largest, phi);
  for (int k = -6; k <= nf; ++k) t.dval(k) = dv[size_t(k + 6)];
  gener();
  return -1.0;
}

}  // namespace

bool library_geometry(const std::vector<double>& read) {
  const Telvadata& t = telvadata;
  double sum = 0.0;
  int n = 0;
  for (int a = 1; a <= t.na; ++a) {
    const int u = t.iaunit(a);
    if (u < 1 || u > t.ndfree || !counted(read, a)) continue;
    const int o = t.ida(3, u);
    if (o < 1 || o == a || !counted(read, o)) continue;
    const vec3::V f = {read[size_t(3 * a)] - read[size_t(3 * o)], read[size_t(3 * a + 1)] - read[size_t(3 * o + 1)],
                       read[size_t(3 * a + 2)] - read[size_t(3 * o + 2)]};
    const double d = std::sqrt(vec3::dot(f, f)) - vec3::dist(vec3::at(a), vec3::at(o));
    sum += d * d, ++n;
  }
  return n > 0 && sum <= kOwn * kOwn * n;
}

bool settle_on_file(const std::vector<double>& read, const std::vector<char>& joints) {
  if (telvadata.i0styp != 1 || telvadata.ndfree < 1) return false;
  // A step whose turns are all small is exact to far below the rounding
  // (the model is linear to their square); a larger one, as of the angles
  // of a linker's long arms, is taken again from where it ends.
  // A step refused is taken again with damping, ten times stronger each
  // time: the angles of a linker, more than the six a chain's place needs,
  // turn together along a line that moves no atom of the file.
  Telvadata& t = telvadata;
  std::vector<double> start;
  for (int k = -6; k <= t.ndfree; ++k) start.push_back(t.dval(k));
  bool moved = false;
  double damp = 0.0;
  for (int k = 0; k < kSteps; ++k) {
    const double largest = settle_step(read, joints, damp);
    if (largest < -1.5) break;
    if (largest < 0.0) {
      damp = damp > 0.0 ? 10.0 * damp : kDamp;
      continue;
    }
    moved = true;
    if (largest < kLinear || !joints.empty()) break;
    damp *= 0.1;
  }
  // Only a file of the library's geometry is settled: one of another, which
  // the fit cannot bring within its rounding, keeps the angles it had.
  if (!moved || !joints.empty()) return moved;
  int n = 0;
  for (int a = 1; a <= t.na; ++a) n += counted(read, a);
  if (n > 0 && cost(read) <= kOwn * kOwn * n) return true;
  for (int k = -6; k <= t.ndfree; ++k) t.dval(k) = start[size_t(k + 6)];
  gener();
  return false;
}
