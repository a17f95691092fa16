// Geometric measurements on the structure ensemble and on plain 3-vectors.
#pragma once
#include <algorithm>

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
