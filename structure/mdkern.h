// Mechanics of torsion-angle dynamics on the tree of rigid units: unit
// velocities, accelerations (articulated-body method), kinetic energy,
// overall momentum and its removal, velocity scaling, random start velocities.
#pragma once
#include <vector>

// Generalised vectors (velocities, accelerations) run over -6..ndfree and are
// passed as a pointer to their entry -6: entry k is x[k + 6].
struct MdData {
  int nf = -1;             // ndfree the arrays were made for
  std::vector<double> v;   // 6 per unit 0..nf: angular, then linear velocity
  std::vector<double> pw;  // 3 per unit (mass model 1): J times angular velocity
  std::vector<double> p;   // 21 per unit: packed spatial inertia (lower triangle)
  std::vector<double> e;   // 3 per torsion 1..nf (index k-1): rotation axis
  std::vector<double> dr;  // 3 per torsion: parent origin to own origin
  std::vector<double> cm;  // 3 per unit (mass model 1): first mass moment
  // Work of accel, kept so that a dynamics step allocates nothing.
  std::vector<double> c, z, g, nu, a;
};
extern MdData mddata;

// Packed order of the lower triangle of a symmetric 6 x 6 matrix: entry l of
// the 21 holds row kPackRow[l], column kPackCol[l] (1-based).
extern const int kPackRow[21];
extern const int kPackCol[21];

void veloc(const double* vel);
void accel(const double* grd, const double* vel, double* acc);
double ekin();
void moment(double* a);
void comass(double* c);
void nomom(double* vel, const char* label);
void scavel(double f);
void inivel(double* vel);
void inert();
