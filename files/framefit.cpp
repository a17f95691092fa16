// Torsion angles of the orientation frame fitted to coordinates as read, by
// the orientation of the frame's atoms relative to the superimposed protein.
#include "files/framefit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/linsolve.h"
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

using vec3::V;
using vec3::cross;
using vec3::dot;
using vec3::sub;

V generated(int a) { return vec3::at(a); }
V as_read(const std::vector<double>& read, int a) {
  const double* r = &read[size_t(3 * a)];
  return {r[0], r[1], r[2]};
}

// Angle about the axis of unit j that turns the generated atoms best onto
// the read atoms, each taken about its centre, so that only their
// orientation counts; false when they give no direction.
bool best_turn(int j, const std::vector<int>& atoms, const std::vector<double>& read,
               double& turn) {
  const Telvadata& t = telvadata;
  if (atoms.size() < 2) return false;
  V e = {t.g1(1, j), t.g2(1, j), t.g3(1, j)};
  V cg = {0, 0, 0}, cr = cg;
  for (int a : atoms) {
    V p = generated(a), q = as_read(read, a);
    for (int m = 0; m < 3; ++m)
      cg[m] += p[m] / double(atoms.size()), cr[m] += q[m] / double(atoms.size());
  }
  double c = 0.0, s = 0.0;
  for (int a : atoms) {
    V p = sub(generated(a), cg), q = sub(as_read(read, a), cr);
    double pe = dot(p, e), qe = dot(q, e);
    for (int m = 0; m < 3; ++m) p[m] -= pe * e[m], q[m] -= qe * e[m];
    c += dot(p, q), s += dot(cross(p, q), e);
  }
  if (!(c * c + s * s > 1e-24)) return false;
  turn = std::atan2(s, c);
  return true;
}

// The read coordinates superimposed onto the generated molecule by the atoms
// of residues `from` to `to` that no fitted angle moves; false with fewer
// than four such atoms.
bool read_onto_generated(const std::vector<char>& moved_unit, const std::vector<double>& read,
                         std::vector<double>& z, int from = 1, int to = 1 << 30) {
  const Telvadata& t = telvadata;
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    if (t.iar(a) < from || t.iar(a) > to) continue;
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

// Turns each angle of one frame that is measured apart, parents first, by
// its best turn about its own axis: a start near the read orientation for
// the least-squares fit, the angles measured as usual kept as they are.
void sweep_turns(const std::vector<int>& angles, const std::vector<char>& odd,
                 const std::vector<std::vector<int>>& moved, const std::vector<double>& z) {
  Telvadata& t = telvadata;
  for (int j : angles) {
    double turn = 0.0;
    if (!odd[size_t(j)]) continue;
    gener();
    if (!best_turn(j, moved[size_t(j)], z, turn)) continue;
    t.dval(j) = std::remainder(t.dval(j) + turn, 2.0 * kPi);
  }
}

// The least-squares problem of one frame: its fitted angles (parents first)
// and its read atoms, with which angles move which atom. The first `held`
// angles are those of the chain the frame hangs on: they may move, at a
// price, from their values as measured (`start`). The orientation is taken
// from the read atoms as superimposed over the whole molecule (`z`), the
// centre from them as superimposed over the residues the frame hangs on
// (`zc`): a rebuilt chain of many residues ends some way off the read one,
// and a centre sought where the whole molecule puts it would turn the frame.
struct FrameFit {
  std::vector<int> angles, atoms;
  std::vector<std::vector<char>> below;  // by atom, then angle
  const std::vector<double>* z = nullptr;
  const std::vector<double>* zc = nullptr;
  size_t held = 0;
  std::vector<double> start;
};

FrameFit frame_fit(const std::vector<int>& angles, const std::vector<int>& atoms,
                   const std::vector<double>& z, const std::vector<double>& zc, size_t held) {
  const Telvadata& t = telvadata;
  FrameFit f{angles, atoms, {}, &z, &zc, held, {}};
  for (size_t k = 0; k < held; ++k) f.start.push_back(t.dval(angles[k]));
  for (int a : atoms) {
    std::vector<char> b(angles.size(), 0);
    for (int u = t.iaunit(a); u >= 1; u = t.iprev(u))
      for (size_t k = 0; k < angles.size(); ++k) b[k] = b[k] || angles[k] == u;
    f.below.push_back(b);
  }
  return f;
}

// The generated frame against the read one: the centres of the atoms (the
// read one as superimposed over the whole molecule and over the residues the
// frame hangs on) and, by atom and angle (d[i m + k]) and for the centre
// (dc[k]), how the generated positions move as the angle turns.
struct Moves {
  V cg = {0, 0, 0}, cr = {0, 0, 0}, crc = {0, 0, 0};
  std::vector<V> d, dc;
};

Moves moves(const FrameFit& f) {
  const Telvadata& t = telvadata;
  size_t n = f.atoms.size(), m = f.angles.size();
  Moves v;
  v.d.assign(n * m, V{0, 0, 0}), v.dc.assign(m, V{0, 0, 0});
  for (size_t i = 0; i < n; ++i) {
    V p = generated(f.atoms[i]), q = as_read(*f.z, f.atoms[i]), qc = as_read(*f.zc, f.atoms[i]);
    for (int c = 0; c < 3; ++c)
      v.cg[c] += p[c] / double(n), v.cr[c] += q[c] / double(n), v.crc[c] += qc[c] / double(n);
    for (size_t k = 0; k < m; ++k) {
      if (!f.below[i][k]) continue;
      int u = f.angles[k];
      V e = {t.g1(1, u), t.g2(1, u), t.g3(1, u)}, o = {t.g1(4, u), t.g2(4, u), t.g3(4, u)};
      v.d[i * m + k] = cross(e, sub(p, o));
      for (int c = 0; c < 3; ++c) v.dc[k][c] += v.d[i * m + k][c] / double(n);
    }
  }
  return v;
}

// Generates the molecule and gives the weighted sum of squares by which the
// frame's atoms miss the read ones, with the normal equations a x = b of a
// Gauss-Newton step x of the angles. The atoms taken about their centre
// (the frame's orientation) count fully, the place of the centre as if seen
// from kLever Angstrom away: the centre can only move on a circle about the
// first angle's axis, and where the frame's axes come close to not spanning
// every turn, keeping the orientation exactly would swing it far round.
double deviation(const FrameFit& f, std::vector<double>& a, std::vector<double>& b) {
  constexpr double kLever = 70.0;
  gener();
  Moves v = moves(f);
  size_t n = f.atoms.size(), m = f.angles.size();
  double wc = double(n) / (kLever * kLever);
  a.assign(m * m, 0.0), b.assign(m, 0.0);
  V rc = sub(v.crc, v.cg);
  double sum = wc * dot(rc, rc);
  for (size_t k = 0; k < m; ++k) {
    b[k] += wc * dot(v.dc[k], rc);
    for (size_t l = 0; l < m; ++l) a[k * m + l] += wc * dot(v.dc[k], v.dc[l]);
  }
  // A turn of the chain the frame hangs on costs as much as a turn of the
  // frame by a hundredth of it: used where the frame's own angles would
  // have to swing the centre far round. Dearer, it kept a long rebuilt
  // chain's frame some tenths of a degree off its read orientation.
  constexpr double kHeld = 0.0001;
  for (size_t k = 0; k < f.held; ++k) {
    double r = std::remainder(f.start[k] - telvadata.dval(f.angles[k]), 2.0 * kPi);
    double w = kHeld * double(n);
    sum += w * r * r, b[k] += w * r, a[k * m + k] += w;
  }
  for (size_t i = 0; i < n; ++i) {
    V r = sub(sub(as_read(*f.z, f.atoms[i]), v.cr), sub(generated(f.atoms[i]), v.cg));
    sum += dot(r, r);
    for (size_t k = 0; k < m; ++k) {
      V jk = sub(v.d[i * m + k], v.dc[k]);
      b[k] += dot(jk, r);
      for (size_t l = 0; l < m; ++l) a[k * m + l] += dot(jk, sub(v.d[i * m + l], v.dc[l]));
    }
  }
  return sum;
}

// Minimises the deviation of one frame by damped Gauss-Newton steps
// (Levenberg-Marquardt), a step that does not lower it being taken back.
void least_squares(const FrameFit& f) {
  Telvadata& t = telvadata;
  constexpr int kSteps = 100;
  constexpr double kStep = 0.05;
  size_t m = f.angles.size();
  std::vector<double> a, b, a2, b2, x, old(m);
  double sum = deviation(f, a, b), damp = 1e-3;
  for (int step = 0; step < kSteps && damp < 1e12; ++step) {
    std::vector<double> ad = a;
    for (size_t k = 0; k < m; ++k) ad[k * m + k] += damp * std::max(a[k * m + k], 1e-12);
    if (!solvespd(ad, b, x)) break;
    // Small steps follow the minimum nearest to the start.
    double most = 0.0, big = 0.0;
    for (double v : x) big = std::max(big, std::fabs(v));
    if (big > kStep)
      for (double& v : x) v *= kStep / big;
    for (size_t k = 0; k < m; ++k) {
      old[k] = t.dval(f.angles[k]);
      t.dval(f.angles[k]) = old[k] + x[k];
      most = std::max(most, std::fabs(x[k]));
    }
    double next = deviation(f, a2, b2);
    if (next <= sum) {
      sum = next, a = a2, b = b2, damp = std::max(damp / 10.0, 1e-12);
      if (most < kDone) break;
    } else {
      for (size_t k = 0; k < m; ++k) t.dval(f.angles[k]) = old[k];
      damp *= 10.0;
    }
  }
  for (int j : f.angles) t.dval(j) = std::remainder(t.dval(j), 2.0 * kPi);
}

// The free angles of the residue before frame residue i that the frame
// hangs on (psi and phi of the residue it follows), children first: where
// the frame's axes come close to not spanning every turn, these turn the
// frame the way its own angles cannot without swinging its centre round.
// None where such an angle also carries another residue (a frame between
// chains): turning it would move the chain after the frame.
std::vector<int> carriers(int first, int i) {
  const Telvadata& t = telvadata;
  std::vector<int> out;
  for (int u = t.iprev(first); u >= 1 && out.size() < 2; u = t.iprev(u)) {
    if (t.idr(u) == i) continue;
    if (t.idr(u) != i - 1) break;
    out.push_back(u);
  }
  if (out.empty()) return out;
  std::vector<char> below(size_t(t.ndfree) + 1, 0);
  below[size_t(out.back())] = 1;
  for (int p = 1; p <= t.ndfree; ++p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (up >= 1 && below[size_t(up)]) below[size_t(j)] = 1;
    if (below[size_t(j)] && t.idr(j) != i && t.idr(j) != i - 1) return {};
  }
  return out;
}

// The residues before a frame by which its centre is placed.
constexpr int kCentreResidues = 3;

// Fits the angles of each frame residue to the read frame.
void fit_orientation(const std::vector<char>& odd, const std::vector<char>& fit,
                     const std::vector<char>& moved_unit, const std::vector<double>& z) {
  const Telvadata& t = telvadata;
  std::vector<std::vector<int>> angles(size_t(t.nr) + 1);
  for (int p = 1; p <= t.ndfree; ++p) {
    int j = t.idgen(p);
    if (fit[size_t(j)]) angles[size_t(t.idr(j))].push_back(j);
  }
  std::vector<std::vector<int>> moved = atoms_moved(fit, z);
  for (int i = 1; i <= t.nr; ++i) {
    const std::vector<int>& own = angles[size_t(i)];
    if (own.empty()) continue;
    std::vector<char> in(size_t(t.na) + 1, 0);
    for (int j : own)
      for (int a : moved[size_t(j)]) in[size_t(a)] = 1;
    std::vector<int> group;
    for (int a = 1; a <= t.na; ++a)
      if (in[size_t(a)]) group.push_back(a);
    if (group.size() < 2) continue;
    sweep_turns(own, odd, moved, z);
    std::vector<int> held = carriers(own.front(), i), all(held.rbegin(), held.rend());
    all.insert(all.end(), own.begin(), own.end());
    // The chain before the frame does not move with its angles: generated once.
    std::vector<double> zc;
    gener();
    if (!read_onto_generated(moved_unit, z, zc, i - kCentreResidues, i - 1)) zc = z;
    least_squares(frame_fit(all, group, z, zc, held.size()));
  }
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
  std::vector<char> odd = measured_apart(), fit = frame_angles(odd);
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
    if (read_onto_generated(moved, read, z)) fit_orientation(odd, fit, moved, z);
  }
  for (int k = -6; k <= 0; ++k) t.dval(k) = dv[size_t(k + 6)];
  t.i0styp = styp;
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = read[size_t(3 * a + c - 1)];
}
