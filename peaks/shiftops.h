// Kernels of the shift-list actions (list 1), shared by the files of the
// shift-list command and by the unit tests.
#pragma once
#include <vector>

#include "model/array.h"
#include "model/entrynumbers.h"

// Per-atom flags, indexed 1..na (entry 0 unused).
using Flags = std::vector<char>;

// Makes sure shift-list column 1 exists (also when no list is loaded).
void shiftcolumn1();
// Flags of the atoms with an entry in list 1.
Flags shiftentries();
// Judges presence by groups, in place: a pseudo-atom's shift covers its
// members, a member's shift covers its pseudo-atoms, and of a group without
// any shift only the outermost pseudo-atom stays absent.
void presence(Flags& pres);
// After `presence`: the atoms that should receive a random-coil value stay
// absent (methyl pseudo-atoms and proton pairs on two carbons as pseudo-atoms,
// other groups by their members) and so do the heavy atoms bound to them
// unless those have entries; every other atom becomes present.
void absentforvalues(Flags& pres);
// Collapses every selected group whose members all have shifts within `tol`
// of their mean into its pseudo-atom; returns the number of groups collapsed.
int collapse(const DArr<bool>& mask, double tol);
// Median of the values (sorted ascending in place) and the larger distance
// of the smallest and the largest value from `shift`; v must not be empty.
void medspread(std::vector<double>& v, double shift, double& median, double& spread);
