// The distance-restraint command and the routines that rewrite the restraint
// list as a whole: floating stereospecific assignments, splitting of
// ambiguous restraints, pairwise combination and removal of redundant ones.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"
#include "model/array.h"

// Handler of the command word "distances".
void discon(Words& par, int& count, int len);

// Number of torsion angles between atoms a and b: 0 rigidly linked, 1 or 2,
// 100000 for more.
int nddist(int a, int b);

// Upper limit u of an unambiguous restraint whose atoms were replaced by
// pseudo atoms c1 and c2 away (r1, r2: which were replaced).
double stereoshrink(double u, double c1, double c2, bool r1, bool r2);

// Rewrites the restraints for floating stereospecific assignments; `all`
// false replaces partner restraints by pseudo-atom restraints only.
void moddco(bool all);

// Splits the selected ambiguous upper limits into unambiguous ones by the
// r^-6 share of each assignment over the selected structures.
void dsplit(const DArr<bool>& mask, double keep, double exponent, double extension);

// Combines selected restraints pairwise into ambiguous restraints; mask
// flags left set on head lines mark the restraints removed.
void combin(DArr<bool>& mask, int distance, int combination, int sort, bool equal, double suplow,
            double suphigh, double weightkeep);
// Removes duplicate, fixed-distance and never-violated restraints.
void modmul();

// The r^-6 share of each of m assignment possibilities, averaged over the
// selected structures; w(s, j) is 1/r^6 of possibility j in structure s, or
// infinite for r = 0 (those possibilities take the structure's whole share).
void splitshares(const DArr<double>& w, int nstr, int m, DArr<double>& share);
// Bound of a kept possibility: ((share^c - 1) extension + 1) b, c = -1/exponent,
// clipped to uplval(1..nuv) when that list is not empty.
double splitbound(double share, double exponent, double extension, double b, const double* uplval,
                  int nuv);

// Partner-bound iterations of moddco (expand setting in `expand`): the
// one-sided form over d1, d2 with partner distance 2h, the two-sided form
// over x11, x12, x21, x22; each returns the equivalent pseudo-atom bound e.
double modone(double& d1, double& d2, double h, int expand);
double modtwo(double& x11, double& x12, double& x21, double& x22, double ha, double hb, int expand);

// New bound of two combined restraints (distance 1 dsum, 2 dsumav, 3 dmax).
double combound(int distance, double dp, double dq);
// Positions (1-based in the combination list) of the pairs of group j of m
// groups: `fourfour` gives 4 pairs, `twoone` 1; returns the pair count.
int combpairs(int combination, bool equal, int j, int m, int first[4], int second[4]);

// Reports and tests of the selected restraint lines (mask: one flag per line).
void dstat(const DArr<bool>& mask);
void dcheck(const DArr<bool>& mask);
void dcompare(const DArr<bool>& mask);
void dcorrect(const DArr<bool>& mask);
// Moves one side of nint(m fraction) randomly picked selected lines to a
// nearby proton of similar shift.
void dfalsify(const DArr<bool>& mask, double fraction, double shiftdev, int resshift);
// Sets (limit >= 0) or raises by `increment` the steric lower limits of the
// atom pairs first-second within the residue offsets lo..hi.
void dvdw(const DArr<bool>& first, const DArr<bool>& second, double limit, double increment, int lo, int hi);

// Hydrogen-bond restraints (upper 2.0 and 3.0, lower 1.8 and 2.7) for donor
// hydrogens and acceptors that qualify in at least `structures` structures.
void makehb(const DArr<bool>& donors, const DArr<bool>& acceptors, double distance, double angledonor,
            double angleacceptor, int structures, int maxambiguity, double weight);

// The molecule of each residue (index 0 unused, 0 for a linker): those
// molecules define gave, else the chains of the sequence as "molecules
// define *" divides it. Returns the number of molecules.
int molecule_of_residues(std::vector<int>& mol);
// Handler of the command word "molecules".
void molec(Words& par, int& count, int len);
// The molecule numbers of a contact word "m1,m2=m3,m4..." (without "=0"),
// each in 1..nmol; false when the word breaks the grammar.
bool contactword(const std::string& word, int nmol, std::vector<int>& numbers);
// Whether `identity cyclic` pairs an angle of molecule m1 with one of m2 > m1:
// neighbouring molecules, and the first with the last.
bool identitypair(int m1, int m2, int nmol);
