// Geometric measurements on the structure ensemble and on plain 3-vectors.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>

#include "model/telvadata.h"

// Whether a coordinate column holds coordinates: readers leave 1e10 in the
// columns of atoms that a file does not have.
inline bool hascoo(const double* x) { return x[0] < kNoCoord; }
// Whether atom a has coordinates in structure slot s.
inline bool hascoo(int a, int s) { return hascoo(&telvadata.coo(1, a + telvadata.na * s)); }

// Squared distance of two coordinate columns. A column without coordinates
// lies at least 1e10 from every other one, also from another column without
// coordinates (both hold the same marker): a pair with a missing atom is far
// apart, never close.
inline double sqdist(const double* x, const double* y) {
  const double dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
  const double r2 = dx * dx + dy * dy + dz * dz;
  return hascoo(x) && hascoo(y) ? r2 : std::max(r2, kNoCoord * kNoCoord);
}

// Distance and squared distance of atoms i and j in structure slot s; at
// least 1e10 when either has no coordinates there.
double cdist(int i, int j, int s);
double cdist2(int i, int j, int s);
// Bond angle i-j-k at j in slot s; 1e10 when degenerate.
double bang(int i, int j, int k, int s);
// Signed torsion angle of four points, -pi..pi.
double tor(const double* p1, const double* p2, const double* p3, const double* p4);
// Value of torsion angle k in slot s, with the chain-end substitutes; 1e10
// when an atom has no coordinates.
double calang(int k, int s);
void crossp(const double* a, const double* b, double* c);
struct Vec3 {
  double x[3];
  double operator[](int i) const { return x[i]; }
};
Vec3 cross(const double* a, const double* b);

// Plain 3-vectors and 3 x 3 matrices (row by row) for the fits of
// coordinates: points, axes and rigid motions.
namespace vec3 {
using V = std::array<double, 3>;
using M = std::array<double, 9>;
inline V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V scale(double s, const V& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dist(const V& a, const V& b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }
inline V mul(const M& m, const V& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
inline M mul(const M& a, const M& b) {
  M c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[size_t(3 * i + j)] = a[size_t(3 * i)] * b[size_t(j)] + a[size_t(3 * i + 1)] * b[size_t(3 + j)] + a[size_t(3 * i + 2)] * b[size_t(6 + j)];
  return c;
}
// Right-handed rotation by phi (radians) about the unit axis u.
M rotation(const V& u, double phi);
// Atom a of structure slot 0.
inline V at(int a) { return {telvadata.coo(1, a), telvadata.coo(2, a), telvadata.coo(3, a)}; }
}  // namespace vec3
