// Geometric measurements on the structure ensemble and on plain 3-vectors.
#pragma once

// Distance and squared distance of atoms i and j in structure slot s.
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
