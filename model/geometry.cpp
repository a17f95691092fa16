// Distances, bond angles, torsion angles, cross products and the rotation
// about an axis.
#include "model/geometry.h"

#include <algorithm>
#include <cmath>

#include "model/telvadata.h"

namespace {
// Slots lie one after another in coo, na columns each: with na = 100, atom 5 of slot 2 is column
// 205. The caller reads x, y and z from the pointer on.
const double* pos(int a, int s) { return &telvadata.coo(1, a + telvadata.na * s); }
}  // namespace

double cdist2(int i, int j, int s) {
  return std::max(0.0, sqdist(pos(i, s), pos(j, s)));
}

double cdist(int i, int j, int s) { return std::sqrt(cdist2(i, j, s)); }

double bang(int i, int j, int k, int s) {
  const double *a = pos(i, s), *b = pos(j, s), *c = pos(k, s);
  double u[3], v[3];
  for (int m = 0; m < 3; ++m) u[m] = a[m] - b[m], v[m] = c[m] - b[m];
  double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Zero when i or k coincides with j. The negated test also sends a NaN product down this path.
  if (!(uu * vv > 0.0)) return kNoCoord;
  double c0 = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / std::sqrt(uu * vv);
  // Rounding can push the cosine just past 1, where acos would give NaN.
  return std::acos(std::clamp(c0, -1.0, 1.0));
}

void crossp(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

Vec3 cross(const double* a, const double* b) {
  Vec3 c;
  crossp(a, b, c.x);
  return c;
}

double tor(const double* p1, const double* p2, const double* p3, const double* p4) {
  double b1[3], b2[3], b3[3], n1[3], n2[3], n3[3];
  for (int m = 0; m < 3; ++m) b1[m] = p2[m] - p1[m], b2[m] = p3[m] - p2[m], b3[m] = p4[m] - p3[m];
  crossp(b1, b2, n1);
  crossp(b2, b3, n2);
  // Product of both squared normal lengths, so one square root normalises the cosine.
  double q = (n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]) * (n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]);
  // Collinear points have no defined torsion; 0 keeps callers away from NaN.
  if (!(q > 0.0)) return 0.0;
  double c = (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) / std::sqrt(q);
  double th = std::acos(std::clamp(c, -1.0, 1.0));
  // acos gives only 0..pi. The normals' cross product lies along the middle bond b2, and its
  // direction supplies the sign: points (1,0,0), (0,0,0), (0,0,1), (0,1,1) give +pi/2.
  crossp(n1, n2, n3);
  return n3[0] * b2[0] + n3[1] * b2[1] + n3[2] * b2[2] < 0.0 ? -th : th;
}

double calang(int k, int s) {
  const auto& d = telvadata;
  int a1 = d.ida(1, k), a4 = d.ida(4, k);
  // A first index of 0 or a fourth above na has no column in the slot, so ida1 and ida4 step in
  // before pos is called.
  if (a1 == 0) a1 = d.ida1;
  if (a4 > d.na) a4 = d.ida4;
  int at[4] = {a1, d.ida(2, k), d.ida(3, k), a4};
  for (int a : at)
    if (pos(a, s)[0] == kNoCoord) return kNoCoord;
  double th = tor(pos(at[0], s), pos(at[1], s), pos(at[2], s), pos(at[3], s));
  // The difference is not wrapped back into -pi..pi.
  if (k == 1) return th - d.dcorr1;
  if (k == d.ndfree) return th - d.dcorr4;
  return th;
}

vec3::M vec3::rotation(const V& u, double phi) {
  // Rodrigues' formula, which needs u of length 1. A quarter turn about z takes (1,0,0) to
  // (0,1,0).
  const double c = std::cos(phi), s = std::sin(phi), t = 1.0 - c;
  return {c + t * u[0] * u[0],        t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
          t * u[1] * u[0] + s * u[2], c + t * u[1] * u[1],        t * u[1] * u[2] - s * u[0],
          t * u[2] * u[0] - s * u[1], t * u[2] * u[1] + s * u[0], c + t * u[2] * u[2]};
}
