// Backbone amide hydrogens placed from the heavy atoms where a structure has
// none (a crystal structure read rigid), so that the hydrogen-bond analyses
// work from the atoms there are.
#pragma once
#include <string>
#include <vector>

#include "model/geometry.h"

namespace amideh {

// Length of the placed N-H bond (Angstrom).
constexpr double kBond = 1.0;

// For a backbone amide hydrogen h (bonded to a nitrogen that is bonded to
// the carbonyl carbon of another residue): that N, C and O; false for any
// other atom.
bool backbone(int h, int& n, int& c, int& o);

// Position of hydrogen h in structure slot s: its own coordinates, or, for a
// backbone amide hydrogen without coordinates, the point kBond from N along
// the direction from the preceding carbonyl's O to its C (the placement of
// the DSSP method). False when neither can be had; `placed` tells which.
bool position(int h, int s, vec3::V& out, bool* placed = nullptr);

// Says how many of the hydrogens `hyd` that lack coordinates in a selected
// structure were placed from the backbone (amide hydrogens) and how many
// were left out, the latter named by `kind` ("polar hydrogen").
void tell_missing(const std::vector<int>& hyd, const std::string& kind);

}  // namespace amideh
