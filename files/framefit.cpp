// Torsion angles of the orientation frame fitted to coordinates as read, by
// the orientation of the frame's atoms relative to the superimposed protein.
#include "files/framefit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/geometry.h"
#include "model/molecule.h"
#include "model/superpose.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPresent = 1e8;
// Turns below this (radians) end a fit.
constexpr double kDone = 1e-11;

bool read_present(const std::vector<double>& read, int a) {
  return std::fabs(read[size_t(3 * a)]) < kPresent;
}

// Torsion angles measured between atoms that do not move with the unit the
// angle hangs on, as in the orientation frame, whose angles are measured
// against atoms of the residue before it: the value measured in a file is not
// the value that rebuilds the unit. Found by building the molecule with
// angles between 1 and 2 radians, away from the reference at 0, and measuring
// them again; the coordinates are overwritten. The small offsets that the
// library geometry leaves between residues (some 1e-4 radians at psi) stay
// below the bound and are measured as before.
std::vector<char> measured_apart() {
  Telvadata& t = telvadata;
  constexpr double kApart = 1e-3;
  std::vector<char> odd(size_t(t.ndfree) + 1, 0);
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 1.0 + 0.25 * (k % 5);
  gener();
  for (int k = 1; k <= t.ndfree; ++k) {
    double v = calang(k, 0);
    if (v == kNoCoord) continue;
    odd[size_t(k)] = std::fabs(std::remainder(v - t.dval(k), 2.0 * kPi)) > kApart;
  }
  return odd;
}

// The free angles of every residue that holds an angle measured apart: such
// a residue is one rigid group (the frame) placed by all of them together.
std::vector<char> frame_angles(const std::vector<char>& odd) {
  const Telvadata& t = telvadata;
  std::vector<char> res(size_t(t.nr) + 1, 0), fit(size_t(t.ndfree) + 1, 0);
  for (int k = 1; k <= t.ndfree; ++k)
    if (odd[size_t(k)]) res[size_t(t.idr(k))] = 1;
  for (int k = 1; k <= t.ndfree; ++k) fit[size_t(k)] = res[size_t(t.idr(k))];
  return fit;
}

// For each fitted angle, the read atoms of its residue that it moves.
std::vector<std::vector<int>> atoms_moved(const std::vector<char>& fit,
                                          const std::vector<double>& read) {
  const Telvadata& t = telvadata;
  std::vector<std::vector<int>> moved(size_t(t.ndfree) + 1);
  for (int a = 1; a <= t.na; ++a) {
    if (!read_present(read, a)) continue;
    for (int u = t.iaunit(a); u >= 1; u = t.iprev(u))
      if (fit[size_t(u)] && t.idr(u) == t.iar(a)) moved[size_t(u)].push_back(a);
  }
  return moved;
}

struct V3 {
  double x[3];
};
V3 sub(const V3& a, const V3& b) { return {{a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2]}}; }
double dot3(const V3& a, const V3& b) { return a.x[0] * b.x[0] + a.x[1] * b.x[1] + a.x[2] * b.x[2]; }
V3 cross3(const V3& a, const V3& b) {
  return {{a.x[1] * b.x[2] - a.x[2] * b.x[1], a.x[2] * b.x[0] - a.x[0] * b.x[2],
           a.x[0] * b.x[1] - a.x[1] * b.x[0]}};
}
V3 generated(int a) { return {{telvadata.coo(1, a), telvadata.coo(2, a), telvadata.coo(3, a)}}; }
V3 as_read(const std::vector<double>& read, int a) {
  const double* r = &read[size_t(3 * a)];
  return {{r[0], r[1], r[2]}};
}

// Angle about the axis of unit j that turns the generated atoms best onto
// the read atoms, each taken about its centre, so that only their
// orientation counts; false when they give no direction.
bool best_turn(int j, const std::vector<int>& atoms, const std::vector<double>& read,
               double& turn) {
  const Telvadata& t = telvadata;
  if (atoms.size() < 2) return false;
  V3 e = {{t.g1(1, j), t.g2(1, j), t.g3(1, j)}};
  V3 cg = {{0, 0, 0}}, cr = cg;
  for (int a : atoms) {
    V3 p = generated(a), q = as_read(read, a);
    for (int m = 0; m < 3; ++m)
      cg.x[m] += p.x[m] / double(atoms.size()), cr.x[m] += q.x[m] / double(atoms.size());
  }
  double c = 0.0, s = 0.0;
  for (int a : atoms) {
    V3 p = sub(generated(a), cg), q = sub(as_read(read, a), cr);
    double pe = dot3(p, e), qe = dot3(q, e);
    for (int m = 0; m < 3; ++m) p.x[m] -= pe * e.x[m], q.x[m] -= qe * e.x[m];
    c += dot3(p, q), s += dot3(cross3(p, q), e);
  }
  if (!(c * c + s * s > 1e-24)) return false;
  turn = std::atan2(s, c);
  return true;
}

// The read coordinates superimposed onto the generated molecule by the atoms
// that no fitted angle moves; false with fewer than four such atoms.
bool read_onto_generated(const std::vector<char>& moved_unit, const std::vector<double>& read,
                         std::vector<double>& z) {
  const Telvadata& t = telvadata;
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    if (moved_unit[size_t(std::max(t.iaunit(a), 0))] || !read_present(read, a)) continue;
    for (int c = 0; c < 3; ++c) x.push_back(read[size_t(3 * a + c)]), y.push_back(t.coo(c + 1, a));
  }
  int n = int(x.size() / 3);
  if (n < 4) return false;
  z = read;
  rmsd(x.data(), y.data(), n, 1, z.data(), t.na + 1);
  // Missing atoms move too, but stay far beyond kPresent.
  for (int a = 0; a <= t.na; ++a)
    if (!read_present(read, a)) z[size_t(3 * a)] = kNoCoord;
  return true;
}

// Turns the angles of one frame, parents first, each by its best turn about
// its own axis, until the frame's orientation stops changing. Used where the
// angles do not form the chain of three that three_turns solves at once.
void sweep_turns(const std::vector<int>& angles, const std::vector<std::vector<int>>& atoms,
                 const std::vector<double>& z) {
  Telvadata& t = telvadata;
  constexpr int kSweeps = 200;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    double most = 0.0;
    for (int j : angles) {
      double turn = 0.0;
      gener();
      if (!best_turn(j, atoms[size_t(j)], z, turn)) continue;
      t.dval(j) = std::remainder(t.dval(j) + turn, 2.0 * kPi);
      most = std::max(most, std::fabs(turn));
    }
    if (most < kDone) break;
  }
}

struct M3 {
  double m[3][3];
};

V3 turned(const V3& u, double f, const V3& v) {
  double c = std::cos(f), s = std::sin(f), uv = dot3(u, v);
  V3 w = cross3(u, v), r;
  for (int k = 0; k < 3; ++k) r.x[k] = v.x[k] * c + w.x[k] * s + u.x[k] * uv * (1.0 - c);
  return r;
}

V3 apply(const M3& r, const V3& v) {
  V3 w;
  for (int i = 0; i < 3; ++i) w.x[i] = r.m[i][0] * v.x[0] + r.m[i][1] * v.x[1] + r.m[i][2] * v.x[2];
  return w;
}

// Turn about the unit axis u that takes the direction p to the direction q
// as far as they are alike seen along u.
double turn_between(const V3& u, V3 p, V3 q) {
  double pu = dot3(p, u), qu = dot3(q, u);
  for (int k = 0; k < 3; ++k) p.x[k] -= pu * u.x[k], q.x[k] -= qu * u.x[k];
  return std::atan2(dot3(cross3(p, q), u), dot3(p, q));
}

// The rotation that takes the generated atoms onto the read ones, each about
// their centre; false with fewer than four atoms.
bool rotation_onto_read(const std::vector<int>& atoms, const std::vector<double>& z, M3& r) {
  if (atoms.size() < 4) return false;
  std::vector<double> x, y;
  for (int a : atoms)
    for (int c = 0; c < 3; ++c) x.push_back(telvadata.coo(c + 1, a)), y.push_back(z[size_t(3 * a + c)]);
  double e[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  rmsd(x.data(), y.data(), int(atoms.size()), 1, e, 4);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r.m[i][k] = e[3 * (k + 1) + i] - e[i];
  return true;
}

// Turns f about the axes u[0], u[1], u[2] of a chain, parents first, whose
// product R(u0,f0) R(u1,f1) R(u2,f2) is r: the direction u[2] fixes the first
// two (two rotations taking a direction onto another, of which the smaller
// pair is taken), the rest of r the third. False when the first two axes are
// parallel.
bool three_turns(const V3 u[3], const M3& r, double f[3]) {
  double c12 = dot3(u[0], u[1]), den = 1.0 - c12 * c12;
  if (!(den > 1e-12)) return false;
  V3 w = apply(r, u[2]), n = cross3(u[0], u[1]);
  double a = dot3(u[0], w), b = dot3(u[1], u[2]);
  double al = (a - c12 * b) / den, be = (b - c12 * a) / den;
  double g = std::sqrt(std::max(0.0, (1.0 - al * al - be * be - 2.0 * al * be * c12) / den));
  // A direction off the third axis, to find the third turn with.
  V3 q = cross3(u[2], std::fabs(u[2].x[0]) < 0.9 ? V3{{1, 0, 0}} : V3{{0, 1, 0}});
  double best = -1.0;
  for (double sg : {1.0, -1.0}) {
    V3 c;
    for (int k = 0; k < 3; ++k) c.x[k] = al * u[0].x[k] + be * u[1].x[k] + sg * g * n.x[k];
    double t[3] = {turn_between(u[0], c, w), turn_between(u[1], u[2], c), 0.0};
    V3 rq = turned(u[1], -t[1], turned(u[0], -t[0], apply(r, q)));
    t[2] = turn_between(u[2], q, rq);
    double size = std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]);
    if (best >= 0.0 && size >= best) continue;
    best = size;
    for (int k = 0; k < 3; ++k) f[k] = t[k];
  }
  return true;
}

// Sets a chain of three angles, parents first, so that the atoms they move
// take the read orientation; false when it cannot be found at once.
bool chain_turns(const std::vector<int>& angles, const std::vector<std::vector<int>>& atoms,
                 const std::vector<double>& z) {
  Telvadata& t = telvadata;
  if (angles.size() != 3 || t.iprev(angles[1]) != angles[0] || t.iprev(angles[2]) != angles[1])
    return false;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    gener();
    M3 r;
    V3 u[3];
    double f[3];
    for (int k = 0; k < 3; ++k) u[k] = {{t.g1(1, angles[k]), t.g2(1, angles[k]), t.g3(1, angles[k])}};
    if (!rotation_onto_read(atoms[size_t(angles[0])], z, r) || !three_turns(u, r, f)) return false;
    double most = 0.0;
    for (int k = 0; k < 3; ++k) {
      t.dval(angles[k]) = std::remainder(t.dval(angles[k]) + f[k], 2.0 * kPi);
      most = std::max(most, std::fabs(f[k]));
    }
    if (most < kDone) break;
  }
  return true;
}

// Fits the angles of each frame residue to the read orientation.
void fit_orientation(const std::vector<char>& fit, const std::vector<double>& z) {
  const Telvadata& t = telvadata;
  std::vector<std::vector<int>> atoms = atoms_moved(fit, z), frames(size_t(t.nr) + 1);
  for (int p = 1; p <= t.ndfree; ++p) {
    int j = t.idgen(p);
    if (fit[size_t(j)]) frames[size_t(t.idr(j))].push_back(j);
  }
  for (const auto& angles : frames)
    if (!angles.empty() && !chain_turns(angles, atoms, z)) sweep_turns(angles, atoms, z);
}

}  // namespace

void fit_frame_torsions() {
  Telvadata& t = telvadata;
  if (t.ndfree < 1) return;
  std::vector<double> read, dv;
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) read.push_back(t.coo(c, a));
  for (int k = -6; k <= t.ndfree; ++k) dv.push_back(t.dval(k));
  int styp = t.i0styp;
  t.i0styp = 1;
  // The placement of the whole molecule does not matter here.
  for (int k = -6; k <= 0; ++k) t.dval(k) = k == 0 ? 1.0 : 0.0;
  std::vector<char> fit = frame_angles(measured_apart());
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = dv[size_t(k + 6)];
  std::vector<char> moved(size_t(t.ndfree) + 1, 0);
  bool any = false;
  for (int p = 1; p <= t.ndfree; ++p) {
    int j = t.idgen(p);
    moved[size_t(j)] = fit[size_t(j)] || moved[size_t(std::max(t.iprev(j), 0))];
    any = any || fit[size_t(j)];
  }
  std::vector<double> z;
  if (any) {
    gener();
    if (read_onto_generated(moved, read, z)) fit_orientation(fit, z);
  }
  for (int k = -6; k <= 0; ++k) t.dval(k) = dv[size_t(k + 6)];
  t.i0styp = styp;
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = read[size_t(3 * a + c - 1)];
}
