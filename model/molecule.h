// The molecule: build from sequence and library, reset, torsion tree,
// coordinates, bonds, pseudo-atoms, steric list and completion.
#pragma once
#include <vector>

#include "model/telvadata.h"

// Builds atoms and torsion angles of the sequence (`nr`, `rnam`) from the
// residue library; on failure reports an error and leaves no molecule
// (nomolecule).
void build();
// Discards every array of the current molecule; keeps library and sequence.
void dstroy();
// Leaves no molecule: no residue, atom, torsion angle or molecule counted,
// and the molecule's arrays released (dstroy). What a refused sequence and
// a changed library leave.
void nomolecule();
// Counts no record of the molecule: restraints, peaks, peak lists,
// selected structures and angles (their arrays are released or refilled).
void norecords();
// Completes a built molecule. On an error (message given) the molecule is
// dropped (nomolecule).
void iniseq();
// Whether torsion angle k turns about a peptide bond (C of one residue, N
// of the next): such an angle starts fixed, at 180 degrees (0 for cis).
bool peptide_bond(int k);

// Torsion-angle tree with the free flags in library order (entries 1..nd).
// Returns false (error given) when no torsion angle is free.
bool tree(const LArr& free);
// True when the distance of atoms i and j can change with the torsion angles.
bool vardis(int i, int j);

// Reference frames and coordinates (mode 1 library, 0 current coordinates).
void gencor(int mode);
// Current coordinates (slot 0) from the placement and torsion values.
void gener();
// Mass and inertia data of the rigid units.
void inerta();
// Divides the orientation quaternion by its length.
void renorm(int step);

// Links, ring closures and link marks; false (error given) on a fifth bond.
bool links();
// The distance restraints that hold every link at its covalent geometry
// (ncls, iacls, dcls, lcls): the bond and, across it, each heavy atom bonded
// to one linked atom to the other (hydrogens too in a ring), at the
// library's distances for a ring closed within one residue and at standard
// ones for links between residues. Needs the coordinates of the new molecule.
void closures();
// The free angles of rings closed within a residue (1..ndfree, 1 for an
// angle of such a ring): the ring closes only at the library's values.
std::vector<char> ringangles();
// Sets the free torsion angles of every ring closed within one residue to
// the library's values, which close it; true when any of them changed.
// With `open` > 0 only rings whose closure restraints the coordinates (as
// generated last) miss by more than `open` A.
bool closerings(double open = 0.0);
// Turns the side-chain angles of every link between residues (those that
// move no backbone atom) so that the link's closure restraints hold as
// nearly as they can, from the coordinates as generated last (the frames
// of gener()); the number of links turned. The caller generates anew.
int closelinks();
// Links held by the restraints of closures() (those marked in `used`,
// 0..ncls, when given): ring closures, links of the sequence file, and the
// number of restraints.
struct ClosureCount {
  int rings = 0, links = 0, restraints = 0;
};
ClosureCount closurecount(const std::vector<char>* used = nullptr);
// Pseudo-atom maps; false (error given) for a pseudo-atom without members.
bool pseudo();
// Steric atom list and pair limits; error (list left empty) when too many
// atoms have a steric radius for the pair table.
void vdwatm();
double vdwlim(int a, int b);
