// Ensemble RMSD statistics (`armsd`): how well the selected structures agree
// over a set of atoms, with the statistics of the last computation kept.
#pragma once
#include "model/telvadata.h"

// Mean RMSD of the selected structures isstr(1..nsstr) over the atoms flagged
// in mask (1-based over the atoms; entries beyond its bounds count as
// unflagged), after optimal superposition:
//   0  each structure to the mean structure (superposed onto the first),
//   1  each structure to the current structure (slot 0),
//   2  all pairs of structures,
//   3  as 0, and the mean structure over all atoms becomes the current
//      structure (atoms missing in any selected structure get 1e10, i0styp 2).
// Modes 0..3 return -1.0 with fewer than one selected structure (two outside
// mode 1) or fewer than 4 usable atoms, and refresh the kept statistics.
// Negative modes return what the last computation kept: -1 standard
// deviation, -2 minimum, -3 maximum, -4 number of atoms used; other negative
// modes 0.0. Before any computation the kept values are -1.0 and 0 atoms.
double armsd(const LArr& mask, int mode);
