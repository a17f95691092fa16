// The placement of the molecule (translation and orientation, dval(-6 ..
// 0)) that puts the structure generated from its torsion angles onto given
// coordinates.
#pragma once
#include <vector>

// Sets the placement so that the structure generated from the torsion
// angles lies on `target` (atoms 0 .. na, three coordinates each; atoms at
// 1e10 have none) as nearly as least squares over the atoms of a chemical
// element with coordinates allows, and generates it into slot 0. False,
// with slot 0 generated and the placement unchanged, when those atoms give
// no orientation (fewer than three, or all on a line). Only for a flexible
// current structure (i0styp 1).
bool placeonto(const std::vector<double>& target);
// The same with slot 0's own coordinates as the target: a structure whose
// coordinates were copied in keeps them on the next generation, as nearly
// as its angles allow.
bool placeheld();
// Folds the rigid motion x -> r x + tr (r by rows) into the placement, so
// that the next generation puts every atom where the motion takes it.
void moveplacement(const double r[9], const double tr[3]);
