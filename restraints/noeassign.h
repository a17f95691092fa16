// Services of the automated NOE assignment: short-distance candidates, shift
// agreement between peaks, duplicate peaks, single-value ordering and the
// assignment statistics against a reference.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "mervol/words.h"
#include "model/telvadata.h"

// Pairs (smaller index first) of selected atoms whose covalent-geometry
// distance bound is at most `cut`; only atoms in one residue or the next.
void shodis(const LArr& mask, double cut, IArr& pairs, RArr& dist, int& n);

// Bounds of shodis: the pairs (k, l) of selected positions 1..m whose residues
// lie at most one step apart, packed row after row, and their triangle
// tightening.
struct ShortPack {
  std::vector<int> last;  // last(k): last position paired with k
  std::vector<int> j0;    // j0(l): first third position tried for column l
  std::vector<int> off;   // start of row k in d
  std::vector<double> d;
  // res(1..m): residue numbers of the positions, ascending; nr residues.
  void build(const std::vector<int>& res, int nr);
  double& at(int x, int y) {
    if (x > y) std::swap(x, y);
    return d[std::size_t(off[std::size_t(x)] + (y - x - 1))];
  }
  // At most 4 sweeps; returns the number of sweeps run.
  int tighten();
};
// Pairs of selected atoms whose largest distance over the selected structures
// is at most maxcut and whose mean is at most meancut (diastereotopic
// partners count); the value is the mean when meancut < maxcut, else the max.
void strdis(const LArr& mask, double maxcut, double meancut, IArr& pairs, RArr& dist, int& n);

// Agreement probability of dimension id1 of peak ip1 with dimension id2 of
// peak ip2 (partner heavy-atom dimensions included); ip1 = 0 only rebuilds
// the tolerance table for the current peak lists and returns 0.
double pagree(int ip1, int ip2, int id1, int id2, int ia, double fac);
// Classes of mutually agreeing peaks among the n peak lines ip(1..n):
// idup(i) is the position of the representative of i's class.
void dupass(const IArr& ip, int n, IArr& idup, double fac);
// Class building of one group, sorted positions i1..i2 of the order iord.
void eclazz(IArr& idup, int n, int i1, int i2, const IArr& iord, const IArr& ip, int& npair,
            double fac);
// Equivalence classes of elements 1..n from the m pairs list(2, m).
void eclass(IArr& nf, int n, const IArr& list, int m);
// Atoms connected to ia with element iel: mode 1 by bonds (a proton gives
// its heavy atom), mode 2 within the residue.
void conatm(int ia, int iel, int mode, IArr& list, int& n);

// Sorts the single-value shift list by atom and fills icu(1..na+1).
void sortcu(IArr& icu);

// Classifies the selected peaks by final assignment, colours them and prints
// the counts (and the comparison with reference assignments).
void pikcmp(const IArr& unasviol);

// Probability that two points drawn from concentric spheres of radii a and b
// lie within d of each other (1 when a + b <= d).
double prob2(double a, double b, double d);
// The strongest supports of the line being reported (1-based, at most 4).
struct Supdata {
  int nsup = 0, msup = 0;
  double psup[5] = {};
  int isup[3][5] = {};
};
extern Supdata supdata;
// Offers one support (identifiers i1, i2, value p); i1 = i2 = 0 resets.
void supinf(int i1, int i2, double p);
// The supports held in supdata as a text of len characters.
void supstr(std::string& text, int len);
// Cut of weak possibilities of a peak whose combined probability exceeds
// 0.95: prob(0..n-1) of its records, keep flags updated.
void weakcut(const std::vector<double>& prob, double quality, std::vector<bool>& keep);

// Handler of the command word "assign".
void assnoe(Words& par, int& count, int len);
