// Cartesian coordinates from torsion angles: reference frames of the rigid
// units, coordinate generation and the mass data of the units.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/molecule.h"

namespace {

// Builds atom positions for a chain of residues and divides them into rigid units, one per free
// torsion besides the base, so that a structure can be regenerated by turning units. gencor works
// on temporary positions, derives a frame per unit, stores local coordinates in coo0 and relative
// frames in r0, and ends with inerta, which reads coo0. gener combines r0 with the angles in dval
// into g1, g2 and g3 and writes coo, so gencor has to run first. The shared arrays live in the
// global telvadata.
struct P3 {
  double x = 0, y = 0, z = 0;
};
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator*(double s, P3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 crs(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
P3 unit(P3 a) {
  double n = std::sqrt(dot(a, a));
  return n > 0.0 ? (1.0 / n) * a : a;
}

struct Mat {
  double m[3][3];
  P3 apply(P3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

// Right-handed rotation by phi about the unit axis u.
Mat axis_rotation(P3 u, double phi) {
  double c = std::cos(phi), s = std::sin(phi), t = 1.0 - c;
  Mat r;
  r.m[0][0] = c + t * u.x * u.x, r.m[0][1] = t * u.x * u.y - s * u.z, r.m[0][2] = t * u.x * u.z + s * u.y;
  r.m[1][0] = t * u.y * u.x + s * u.z, r.m[1][1] = c + t * u.y * u.y, r.m[1][2] = t * u.y * u.z - s * u.x;
  r.m[2][0] = t * u.z * u.x - s * u.y, r.m[2][1] = t * u.z * u.y + s * u.x, r.m[2][2] = c + t * u.z * u.z;
  return r;
}

P3 lib(int k, int t) {
  const auto& d = telvadata;
  return {d.coord(1, k, t), d.coord(2, k, t), d.coord(3, k, t)};
}

// Working positions of gencor: atoms 0..na+1 and the library atoms of the
// following residue that the last residue carries.
class Work {
 public:
  explicit Work(int n) : p_(std::size_t(n) + 1) {}
  bool has(int a) const { return a >= 0 && std::size_t(a) < p_.size(); }
  P3& operator[](int a) { return p_[a]; }
  void set(int a, P3 v) {
    if (has(a)) p_[a] = v;
  }

 private:
  std::vector<P3> p_;
};

void place_residue(Work& w, int i) {
  auto& d = telvadata;
  // off turns a library atom number into a chain atom number: with ifira 21 and ifirat 4, library
  // atom 4 becomes atom 21.
  int t = d.irlib(i), off = d.ifira(i) - d.ifirat(t);
  if (i == 1) {
    P3 m = lib(d.mdihat, t);
    w[0] = m;
    d.coo(1, 0) = m.x, d.coo(2, 0) = m.y, d.coo(3, 0) = m.z;
    for (int k = d.ifirat(t); k <= d.nat(t); ++k) w.set(off + k, lib(k, t));
    return;
  }
  // These three atoms must already be placed and turned with the preceding residue, hence the
  // ascending order in gencor. In the frame built here p1 is the origin, p3 lies on the first axis
  // and p2 has second coordinate 0; the library coordinates must refer to the same frame.
  P3 p1 = w[d.joffst(1, i)], p2 = w[d.joffst(2, i)], p3 = w[d.joffst(3, i)];
  P3 e1 = unit(p3 - p1);
  P3 e2 = unit(crs(e1, p2 - p1));
  P3 e3 = crs(e1, e2);
  for (int k = 1; k <= d.nat(t); ++k) {
    P3 c = lib(k, t);
    w.set(d.joffst(k, i), p1 + c.x * e1 + c.y * e2 + c.z * e3);
  }
}

void turn_residue(Work& w, int i, int mode) {
  auto& d = telvadata;
  int t = d.irlib(i), off = d.ifira(i) - d.ifirat(t);
  int j0 = d.ifird(i), j1 = d.ifird(i + 1) - 1;
  if (j1 < j0) return;
  // The rotations are taken from the positions before the first turn. Applying them from the last
  // torsion back to the first keeps their axes valid, because a torsion moves just the atoms
  // beyond its own axis; idord must therefore list them outward.
  std::vector<Mat> rot(std::size_t(j1 - j0 + 1));
  for (int j = j0; j <= j1; ++j) {
    int k = d.idord(j);
    // gencor has set the free torsions to 0 by now, so in mode 1 one with library value 1.0 is
    // turned by -1.0. Otherwise the angle is 0 and the rotation is the identity.
    double phi = mode == 1 ? d.dval(k) - d.dval0(k) : 0.0;
    rot[j - j0] = axis_rotation(unit(w[d.ida(3, k)] - w[d.ida(2, k)]), phi);
  }
  for (int j = j1; j >= j0; --j) {
    int k = d.idord(j), a3 = d.ida(3, k);
    P3 c = w[a3];
    int last = std::min(off + d.nat(t), d.lda(k));
    for (int a = a3 + 1; a <= last; ++a)
      if (w.has(a)) w[a] = c + rot[j - j0].apply(w[a] - c);
  }
}

// Rows 1 to 9 of r0 hold the axes one after another, rows 10 to 12 the origin; frame_col reads the
// same layout, with c = 3 for the origin.
void set_frame(int u, P3 e1, P3 e2, P3 e3, P3 o) {
  auto& r = telvadata.r0;
  double v[12] = {e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, e3.x, e3.y, e3.z, o.x, o.y, o.z};
  for (int m = 0; m < 12; ++m) r(m + 1, u) = v[m];
}

P3 frame_col(int u, int c) {
  const auto& r = telvadata.r0;
  return {r(3 * c + 1, u), r(3 * c + 2, u), r(3 * c + 3, u)};
}

}  // namespace

void gencor(int mode) {
  auto& d = telvadata;
  int nf = d.ndfree;
  try {
    d.r0.allocb(1, 12, 0, std::max(nf, 0));
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("gencor", 22);
  }
  std::vector<double> saved(std::size_t(std::max(nf, 0)) + 1);
  // gener applies the full angle on top of the frames, so residues are built with the free
  // torsions at 0; the frame loop below puts the values back.
  for (int u = 1; u <= nf; ++u) saved[u] = d.dval(u), d.dval(u) = 0.0;
  Work w(d.na + 1 + std::max(d.maxat, d.iattyp.extent(1)));
  if (mode == 0)
    for (int a = 0; a <= d.na; ++a) w[a] = {d.coo(1, a), d.coo(2, a), d.coo(3, a)};
  for (int i = 1; i <= d.nr; ++i) {
    if (mode == 1) place_residue(w, i);
    turn_residue(w, i, mode);
  }
  for (int a = 0; a <= d.na; ++a)
    if (d.iaunit(a) < 1) d.coo0(1, a) = w[a].x, d.coo0(2, a) = w[a].y, d.coo0(3, a) = w[a].z;
  for (int u = 1; u <= nf; ++u) {
    d.dval(u) = saved[u];
    // The first axis runs along the rotating bond, so gener can apply the torsion as a plain
    // rotation about that axis.
    P3 o = w[d.ida(2, u)];
    P3 e1 = unit(w[d.ida(3, u)] - o);
    P3 e2 = unit(crs(e1, w[d.ida(1, u)] - o));
    P3 e3 = crs(e1, e2);
    set_frame(u, e1, e2, e3, o);
  }
  for (int a = 1; a <= d.na; ++a) {
    int u = d.iaunit(a);
    if (u < 1) continue;
    P3 v = w[a] - frame_col(u, 3);
    d.coo0(1, a) = dot(frame_col(u, 0), v), d.coo0(2, a) = dot(frame_col(u, 1), v);
    d.coo0(3, a) = dot(frame_col(u, 2), v);
  }
  set_frame(0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
  // Makes the absolute frames relative to the preceding unit, in place. Counting down leaves a
  // parent's absolute frame intact until its children are done, which needs iprev(u) < u.
  for (int u = nf; u >= 1; --u) {
    int p = std::max(d.iprev(u), 0);
    P3 E[3] = {frame_col(p, 0), frame_col(p, 1), frame_col(p, 2)}, O = frame_col(p, 3);
    P3 e[4] = {frame_col(u, 0), frame_col(u, 1), frame_col(u, 2), frame_col(u, 3) - O};
    for (auto& v : e) v = {dot(E[0], v), dot(E[1], v), dot(E[2], v)};
    set_frame(u, e[0], e[1], e[2], e[3]);
  }
  inerta();
}

void renorm(int step) {
  auto& d = telvadata;
  double q = std::sqrt(d.dval(0) * d.dval(0) + d.dval(-1) * d.dval(-1) + d.dval(-2) * d.dval(-2) +
                       d.dval(-3) * d.dval(-3));
  if (!(q > 0.0)) return;
  double f = 1.0 / q;
  // A length of 0.8 gives f = 1.25 and a warning; 0.95 gives about 1.05 and is corrected silently.
  if (std::fabs(f - 1.0) > double(0.1f))
    wrnmsg("Large quaternion renormalization " + realf(f, 0, 4) + " in step " + intp(step) + ".");
  for (int k = -3; k <= 0; ++k) d.dval(k) *= f;
}

void gener() {
  auto& d = telvadata;
  if (d.i0styp > 1) return;
  renorm(-9999);
  double q0 = d.dval(0), q1 = d.dval(-1), q2 = d.dval(-2), q3 = d.dval(-3);
  // The diagonal terms are those of a rotation just for a quaternion of length 1, hence the call
  // of renorm before.
  double R[3][4] = {
      {2 * (q0 * q0 - 0.5 + q1 * q1), 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2), d.dval(-4)},
      {2 * (q1 * q2 + q0 * q3), 2 * (q0 * q0 - 0.5 + q2 * q2), 2 * (q2 * q3 - q0 * q1), d.dval(-5)},
      {2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), 2 * (q0 * q0 - 0.5 + q3 * q3), d.dval(-6)}};
  RArr* g[3] = {&d.g1, &d.g2, &d.g3};
  // Columns 0 and -1 both get the base transformation, so an index of -1 in iprev or iaunit works
  // like 0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) (*g[r])(c + 1, 0) = (*g[r])(c + 1, -1) = R[r][c];
  // Still relative to the preceding unit: the torsion leaves the first axis alone and mixes the
  // other two. At pi/2 the second axis becomes the old third, and the third the negative of the
  // old second.
  for (int u = 1; u <= d.ndfree; ++u) {
    double c = std::cos(d.dval(u)), s = std::sin(d.dval(u));
    for (int r = 0; r < 3; ++r) {
      double e1 = d.r0(1 + r, u), e2 = d.r0(4 + r, u), e3 = d.r0(7 + r, u);
      (*g[r])(1, u) = e1, (*g[r])(2, u) = c * e2 + s * e3, (*g[r])(3, u) = c * e3 - s * e2;
      (*g[r])(4, u) = d.r0(10 + r, u);
    }
  }
  // Multiplies by the preceding unit's transformation, which must already be absolute, so idgen
  // has to list a unit after the one it hangs on.
  for (int p = 1; p <= d.ndfree; ++p) {
    int j = d.idgen(p), q = d.iprev(j);
    double A[3][4], B[3][4];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) A[r][c] = (*g[r])(c + 1, q), B[r][c] = (*g[r])(c + 1, j);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) (*g[r])(c + 1, j) = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
      (*g[r])(4, j) = A[r][0] * B[0][3] + A[r][1] * B[1][3] + A[r][2] * B[2][3] + A[r][3];
    }
  }
  for (int a = 0; a <= d.na; ++a) {
    int u = d.iaunit(a);
    double x = d.coo0(1, a), y = d.coo0(2, a), z = d.coo0(3, a);
    for (int r = 0; r < 3; ++r) {
      const double* gc = &(*g[r])(1, u);
      d.coo(r + 1, a) = gc[0] * x + gc[1] * y + gc[2] * z + gc[3];
    }
  }
}

void inerta() {
  auto& d = telvadata;
  int nf = d.ndfree;
  if (nf < 0 || !d.tinert.allocated()) {
    d.totmas = 0.0;
    return;
  }
  if (d.masmod == 1) {
    for (int u = 0; u <= nf; ++u) {
      for (int k = 0; k <= 6; ++k) d.tinert(k, u) = 0.0;
      for (int k = 1; k <= 3; ++k) d.com(k, u) = 0.0;
    }
    for (int a = 1; a <= d.na; ++a) {
      int u = d.iaunit(a);
      if (u < 0) continue;
      // Moments refer to the unit's own origin, not its centre of mass, and com is a mass-weighted
      // sum without division: masses 12 at x = 1 and 1 at x = 2 leave 14 in com(1, u).
      double m = d.amass(a), x = d.coo0(1, a), y = d.coo0(2, a), z = d.coo0(3, a);
      d.tinert(0, u) += m;
      d.tinert(1, u) += m * (y * y + z * z), d.tinert(2, u) += m * (x * x + z * z);
      d.tinert(3, u) += m * (x * x + y * y);
      d.tinert(4, u) -= m * x * y, d.tinert(5, u) -= m * x * z, d.tinert(6, u) -= m * y * z;
      d.com(1, u) += m * x, d.com(2, u) += m * y, d.com(3, u) += m * z;
    }
  } else {
    for (int u = 0; u <= nf; ++u) d.tinert(0, u) = 0.0;
    for (int a = 1; a <= d.na; ++a) d.tinert(0, std::max(d.iaunit(a), 0)) += d.amass(a);
    for (int u = 0; u <= nf; ++u) {
      // A unit without atoms gets mass 1 and moment 10 instead of 0. Elements 2 to 6 and com are
      // not written in this branch.
      d.tinert(0, u) = std::max(d.tinert(0, u), 1.0);
      d.tinert(1, u) = 10.0 * d.tinert(0, u);
    }
  }
  d.totmas = 0.0;
  for (int u = 0; u <= nf; ++u) d.totmas += d.tinert(0, u);
}
