// Ramachandran statistics (`rama`) of the selected structures, with the
// region map and its look-up.
#pragma once
#include "model/telvadata.h"

// Classifies PHI and PSI of the standard residues 2..nr-1 whose angles are
// flagged in mask (one entry per torsion angle) in every selected structure,
// lists the outliers with one mark per structure and prints the percentage of
// conformations in each region.
void rama(const LArr& mask);

// An angle in radians brought into (-pi, pi].
double ramanorm(double x);
// Phi bin (1..36, from -180 degrees up) and psi row (1..36, row 1 at the top)
// of two angles in radians, each at least -pi.
void ramabin(double phi, double psi, int& bin, int& row);
// Region class of a map cell: 3 most favoured, 2 additionally allowed,
// 1 generously allowed, 0 disallowed.
int ramaclass(int bin, int row);
// True when residue r is classified: not terminal, a standard residue, and
// its PHI and PSI flagged in mask.
bool ramares(int r, const LArr& mask);
