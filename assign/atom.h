// Atoms of the assignment problem (atom_class, allatoms_class) and their
// build from the molecule of the data model (atombuilder_class).
#pragma once
#include <array>
#include <string>

#include "model/array.h"

struct atom {
  int elemNr = 0;       // 0 for a pseudo-atom
  int atomTypeNr = 0;   // residue-library atom type
  int resNr = 0;
  int resType = 0;      // residue-library type of the residue
  int cohId = 0;        // 0 until (unless) a coherence stands for the atom
  std::string name;     // 5 characters, blank-padded
  int shiftNr = 0;      // count of the atom's own statistics, 0 = library's
  std::array<double, 4> shiftStat{};  // 1-based by shiftStat[i - 1]: mean, deviation, ...
};

struct allatoms {
  DArr<atom> atoms;
  int count = 0;
};

namespace atom_class {

// Fills the record; a pseudo-atom (element 0) is printed at once.
void init_atom(atom& a, int resNr, int resType, int atomTypeNr, int elemNr, int shiftNr,
               const double* stat, const std::string& name);
void set_cohid(atom& a, int id);
void get_cohid(const atom& a, int& id);
// Nine free-format lines: the fields, the name between bars, a blank line.
void print_atom(const atom& a);

}  // namespace atom_class

namespace allatoms_class {

void init_allatoms(allatoms& s, int n);
void get_atom(const allatoms& s, int i, atom& a);

}  // namespace allatoms_class

namespace atombuilder_class {

// One record per atom of the molecule, pseudo-atoms included; a molecule
// without atoms ends the program with "No atoms loaded".
void build_atoms(allatoms& s);
void t();

}  // namespace atombuilder_class
