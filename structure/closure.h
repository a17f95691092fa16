// The target function's term of the ring closures and links: the distance
// restraints that the molecule holds for them (ncls, iacls, dcls), kept apart
// from the user's restraints, with their own weight and penalty.
#pragma once
#include <string>
#include <vector>

// Weight of the term (per A^2) and the half width (A) of the interval
// around each restraint's distance that costs nothing.
constexpr double kClsWeight = 1000.0;
constexpr double kClsTol = 0.01;
// The violation (A) beyond the tolerance from which the structural
// statistics count a ring or link restraint as violated.
constexpr double kClsCut = 0.05;
// The violations (A) from which the penalty grows linearly: a ring starts
// closed and is held firmly; a link of the sequence file may start far
// apart, and pulls then with the force of an upper limit violated by 10 A,
// so that a start structure does not begin with an energy that heats the
// dynamics.
constexpr double kClsLinearRing = 1.0;
constexpr double kClsLinearLink = 0.01;

// Evaluations between rebuilds of the steric pair list in a minimisation of
// a molecule with rings or links held, unless vdwupdate is given.
constexpr int kClsVdwUpdate = 20;

// Distance (A) of a ring atom from the axis of a torsion that turns it, as
// the grid search takes it to widen the bounds by its resolution.
constexpr double kClsReach = 1.5;

// Penalty of one restraint at distance r with target t: quadratic in the
// violation v beyond the tolerance up to m, linear beyond. dE is set to
// dE/dr.
double clspen(double r, double t, double m, double& dE);

// The weighted penalty of the current coordinates (slot 0); keeps the
// violated restraints for clsitems. Atoms without coordinates are left out.
double clsfcn();
// The violated restraints of the last clsfcn: their atoms and the factors
// (dE/dr)/r of the gradient.
struct ClsItems {
  std::vector<int> a, b;
  std::vector<double> f;
  void clear() { a.clear(), b.clear(), f.clear(); }
};
const ClsItems& clsitems();
// The largest deviation (A) of a restraint from its distance in the current
// coordinates (0 when there is none).
double clsdev();
// Prints the line of the reports of md, minimize and the grid fragment that
// says which rings and links the program holds (those of the restraints
// marked in `used`, 0..ncls, when given), with the largest deviation when
// asked; nothing when there are none.
void clsreport(bool deviation, const std::vector<char>* used = nullptr);
