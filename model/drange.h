// Distance ranges of atom pairs under torsion rotation (`drange`, `prange`)
// and the expansion of atom pairs over pseudo-atoms and diastereotopic
// partners (`expseu`, `expand`).
#pragma once
#include <vector>

#include "model/telvadata.h"

// Range that cannot be determined: 0 .. kNoRange.
constexpr double kNoRange = 1000.0;

// Smallest and largest distance of atoms i and j in the current structure
// when the torsion angles between them rotate: exact for a rigid pair and
// for one torsion, an estimate tested for definiteness for two torsions,
// otherwise 0 .. 1000. Closed formulas only: no allocation.
void drange(int i, int j, double& dmin, double& dmax);

// While an object of this kind lives, drange and prange measure on
// coordinates generated from the torsion angles when the current structure
// lacks atoms (a structure read from a file without, say, its hydrogens): the
// ranges belong to the covalent geometry, which every conformation shares,
// and an atom without coordinates would give none. The current structure is
// left as it was; with every atom present nothing changes. Nested objects
// share the outermost one's coordinates.
class CovalentGeometry {
 public:
  CovalentGeometry();
  ~CovalentGeometry();
  CovalentGeometry(const CovalentGeometry&) = delete;
  CovalentGeometry& operator=(const CovalentGeometry&) = delete;

 private:
  std::vector<double> xyz_;
  bool owner_ = false;
};

// Range of atoms or pseudo-atoms a and b over all atom pairs they stand for,
// including the exchange of diastereotopic partners; 0 .. 0 for a = b and
// 0 .. 1000 for residues two or more apart.
void prange(int a, int b, double& dmin, double& dmax);

// Pair list: pairs(1..2, 1..n). Both routines release the list and allocate
// it anew with exactly n pairs (left unallocated when n is 0).
// expseu replaces pseudo-atoms by their atoms (when the setting `expand` is
// above 0); the first atom varies slowest.
void expseu(int a, int b, IArr& pairs, int& n);
// expand also adds the pairs of the diastereotopic partners (setting 2 or
// more): (a,b), (a,b'), (a',b), (a',b'), each expanded over pseudo-atoms.
void expand(int a, int b, IArr& pairs, int& n);
