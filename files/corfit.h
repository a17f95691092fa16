// The torsion angles of a structure read from coordinates and the choice
// between a flexible structure, rebuilt from them with the library's
// geometry, and a rigid one, kept as read.
#pragma once
#include <string>
#include <vector>

namespace corfit {

// Free angles that the coordinates need not define (flags by angle 1 ..
// ndfree): every atom read off the angle's axis lies on one side of it, and
// the other side holds no heavy atom either.
std::vector<char> idle_angles();
// Torsion angles from the coordinates of slot 0; returns the number of free
// ones defined, flagged in `known` (by angle 1 .. ndfree).
int torsions_from_coordinates(const std::vector<char>& junction, const std::vector<char>& idle,
                              std::vector<char>& known);
// Warns of the n free angles the coordinates do not define; with
// `flexible` they take the residue library's values.
void undefined_angles(int n, const std::vector<char>& junction, const std::vector<char>& known, bool flexible);
// Measures the junction angles and the free angles not yet known whose
// missing atom has a stand-in in the file; flags them known, clears their
// junction flags and returns how many.
int measure_by_standins(std::vector<char>& junction, std::vector<char>& known);
// Fits the linker angles so that each chain lands where the file puts it;
// false (told) when a chain cannot.
bool place_chains(const std::vector<char>& junction, bool flexible);

// Whether a chain lies, in the file `read`, farther from the chain before it
// than the linker between them can reach with any turns of its angles
// (flags by angle: the angles that place the chains), so that the chains
// cannot be placed whatever the fit along the file does. A bound that holds
// for every conformation: the distance of two atoms along the tree is at most
// the sum of the fixed distances between the axis points on the way.
bool beyond_reach(const std::vector<double>& read, const std::vector<char>& placing);
// The coordinates of slot 0, atom by atom (0 .. na).
std::vector<double> held_coordinates();
// RMSD after superposition of the generated coordinates on those read.
double deviation_from_read(const std::vector<double>& read, int& np, bool quiet = false);
// The tolerance of the automatic choice: 0.003 A times the root of the
// number of residues, ten times that in PDB format without extra digits.
double tolerance(int format);
// The automatic choice, for a structure generated and placed on the file:
// flexible (true) when it lies within the tolerance of `read` after
// superposition; otherwise false, told, for the caller to make it rigid.
bool decide_flexible(const std::vector<double>& read, int format);
// Tells how far a flexible structure (generated and placed on the file)
// lies from `read`, naming the residues with heavy atoms more than 1 A off;
// unless `hydrogens_told`, also those whose hydrogens are (then set), with
// the number of the structure within the file when it is not the first.
void tell_rebuilt(const std::vector<double>& read, int structure, bool& hydrogens_told);

}  // namespace corfit
