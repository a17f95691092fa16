// The torsion-angle command `angles` and the dihedral flips of symmetric
// groups it calls.
#pragma once
#include <vector>

#include "mervol/words.h"
#include "model/telvadata.h"

// Handler of the command word "angles".
void angles(Words& par, int& count, int len);
// Brings every selected free torsion angle that moves a group symmetric under a
// 180-degree turn to the same one of its two equivalent values over the
// selected structures, exchanging the symmetric atoms where it changes.
void flip(const LArr& mask);
// Heights of the free angles 1..ndfree in the torsion tree (index 0 unused):
// 0 for leaves, else one more than the highest child; iprev(k) is the parent.
std::vector<int> flipheights(const IArr& iprev, int ndfree);
// Partner (1-based, 0 none) of each of the n points x (3 per point) under a
// 180-degree turn about the axis through o along the unit vector e; true when
// every point has a partner that pairs back.
bool flippartners(const double* x, int n, const double* o, const double* e, std::vector<int>& partner);
