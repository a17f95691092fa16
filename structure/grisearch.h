// Systematic grid search over the fragment torsions: level ordering of torsions
// and restraints, incremental fragment coordinates, single-level grids and the
// pruned enumeration; the grid actions aco, correlate and swap.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "structure/griddata.h"

// Levels: ifdord, nfl and idep (2, nfl) of first and last position per level.
// False after "No match in grouping of dependent torsions.": some torsion
// is neither independent, nor leading, nor a direct dependent of a leading
// torsion (a dependent that leads others, a count that does not match), and
// ifdord then lacks it.
bool sortdd(IArr& idep);
// Restraints in test order by the lowest level they need; section ends (0:nfl).
void sortdi(IArr& lupl, IArr& llol, IArr& lvdw, IArr& iord, const IArr& idep);
// The restraints of level l alone into iord, bounds in the section ends 0 and 1.
void sortid(int l, IArr& lupl, IArr& llol, IArr& lvdw, IArr& iord, const IArr& idep);
// Reorders the levels by a cost score.
void sortda(IArr& idep);

// Layer k of xfrag (3, nfa, nfd+1) from layer k+1, torsion at position k turned by angle.
void rotat(int k, RArr& xfrag, double angle);
// Weight factor of the penalty of entry r of the fragment pair list in
// section s (0 upper limits, 1 lower limits, 2 steric pairs).
double entryweight(int r, int s);
// Bound of entry r in the penalty: that of the list, or for a ring closure or
// link the one widened by the grid's resolution (in bound2).
double entrybound(int r);
// Penalty of a violated pair (squared distance d2, bound b, b2 = b*b) under modetf.
double tfpen(double d2, double b2, double b, bool steric);
// Adds the distance and steric penalties of section l, measured in layer k, to tf;
// stops once tf exceeds tfmax (tfmax <= 0: first violation gives 1e20).
void tfadd(int l, const RArr& xfrag, int k, const IArr& lupl, const IArr& llol,
           const IArr& lvdw, const IArr& iord, double tfmax, double& tf);
// Candidate values and single-level penalties per level; false after an error.
bool dihgrd(double step, double tfcut, const RArr& xref, RArr& xfrag, const IArr& idep,
            IArr& lupl, IArr& llol, IArr& lvdw, IArr& nval, RArr& angval, RArr& anggrd,
            RArr& tfgrid, IArr& iord);
// First atoms of the diastereotopic pairs of the fragment that occur in restraints.
void spairs(IArr& ipair, int& npair);
void grisea(double tfcut, bool test);
// Nodes (value settings of a level) visited by the last search.
extern long long grinodes;
// Values evaluated together at the innermost level: 0 as many as the
// processor's vectors hold, 2 two (the portable form; for tests).
extern int grilanes;

void griaco(bool replacing, bool multiple);
void gricor(const LArr& mask, const std::string& function);
void griswa(const LArr& mask);
// Exchanges, in the restraint pairs of the fragment pair list, every fragment
// atom marked in sw (atom indices) with its partner when that is a fragment atom.
void swappairs(const std::vector<char>& sw);
// Key of the target function's pair arrays.
std::uint64_t pairkey();
