// Look-up of residues, atoms and torsion angles by name, and the fixed-width
// descriptions of atoms and torsion angles used in messages and listings.
#pragma once
#include <string>
#include <vector>

// Modes of the look-ups: 0 reports a failure as an error, 1 as a warning,
// any other value stays silent. Every look-up returns 0 when not found.

// Index of the residue with residue number `num`; `name` "*" skips the name check.
int iresid(int num, const std::string& name, int mode);
// Index of the atom `name` of residue r, trying the H/Q/QQ alternatives.
int iatom(const std::string& name, int r, int mode);
// Index of the torsion angle `name` of residue r.
int iangle(const std::string& name, int r, int mode);
// Atom of an XPLOR atom selection ("resid 12 and name HA"), with optional
// segment identifiers and their residue-number offsets.
int iaxp(const std::string& sel, int mode, const std::vector<std::string>& segids,
         const std::vector<int>& segoff, int nseg);
// The atom of residue r that an XPLOR name pattern ("HB#", "HD%") names: the
// one atom matched, or the pseudo atom of the atoms matched; 0 for none.
int xplor_name_atom(int r, std::string name);
// Output name of atom a under the pseudo-atom naming setting.
std::string pseutr(int a);
// Puts the atom of the earlier rigid unit first.
void sorta(int& a, int& b);
// 14-character descriptions: name, residue name and residue number.
std::string adescr(int a);
// The atom of a peak or restraint line: adescr, or "unassigned" in the same
// 14 columns for atom 0 (or a number outside the atom table).
std::string asgdescr(int a);
std::string ddescr(int d);
// The same with runs of blanks squeezed to one.
std::string adesc(int a);
std::string ddesc(int d);
// kind 1: adescr, otherwise ddescr.
std::string addesc(int i, int kind);
