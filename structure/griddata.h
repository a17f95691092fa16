// Data of the systematic dihedral grid search (fragment, allowed grid points,
// correlations, settings, results) and the routines that define and use them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/sysvars.h"
#include "mervol/words.h"
#include "model/telvadata.h"

// The settings (ngstep, soft, gritim, gripts) and the fragment size nfd are
// stored in gridset, which the system variables mirror; the members below
// refer to them so that all grid code reads one set of names.
struct Griddata {
  LArr allow;  // (180, ndfree): grid angle (j-1)*2 degrees of free torsion k allowed

  int& nfd = gridset.nfd;  // fragment torsions; 0: no fragment
  IArr ifd;                // (nfd) torsion index, ascending
  int nfa = 0;             // fragment atoms
  IArr ifa;                // (nfa) atom index, ascending
  IArr ifda;               // (4, -1:nfd) fragment numbers of the defining atoms
  IArr lfda;               // (-1:nfd) last fragment atom moved by the torsion
  IArr ifdord;             // (nfd) search order
  IArr idd;                // (nfd) 0 none, k>0 depends on k, -n: n dependents
  SArr cdf;                // (nfd) correlation function in p, blank: none
  int nfl = 0;             // search levels
  IArr ndcod;              // (entries) torsions changing the pair's distance
  IArr idcod;              // (nfd, entries) those torsions, ascending
  LArr swcco;              // (2, ncco) coupling atom replaced by its partner
  // The fragment pair list lives in the target function's pair arrays, which
  // other commands (minimize, md, ...) rebuild for the whole molecule: key of
  // the arrays as the fragment left them, and per atom whether `grid swap`
  // exchanged it with its partner an odd number of times.
  std::uint64_t pairkey = 0;
  std::vector<char> swapped;
  // Per entry of the fragment pair list (0..nvdw): whether it holds a ring
  // closure or a link, which carries the weight of that term and no user's
  // weight.
  std::vector<char> closure;
  std::vector<char> closureused;  // (0..ncls) the molecule's restraints among them

  int& ngstep = gridset.ngstep;
  double (&soft)[5] = gridset.soft;
  double& gritim = gridset.gritim;
  double& gripts = gridset.gripts;

  int nconf = 0;  // allowed conformations of the last search, -1: not run
  double ftfmin = 0.0, ftfmax = 0.0;
};
extern Griddata griddata;

// ---- grid points and angle intervals ----
// Period and half period: single-precision 2 pi and pi widened to double.
constexpr double kGridP = double(6.2831853071795864f);
constexpr double kGridH = double(3.1415926535897932f);
// The 2-degree grid of allow: (j-1)*2 pi/180 for j = 1..180.
constexpr int kGridN = 180;
const double* gridangles();

// Interval of allowed angles in [0, P); lo > hi wraps through 0.
struct AngInt {
  double lo = 0.0, hi = 0.0;
};

double angmod(double x);
double angdis(double a, double b);
// Intervals of the allowed points of a grid of n angles t; returns the count
// (-1 every angle allowed, 0 none). Gaps wider than gap (> 0) between
// neighbouring grid angles are closed off at 2*margin from their ends.
int grtoin(const double* t, const bool* flags, int n, double gap, double margin,
           std::vector<AngInt>& iv);
// Flags of the grid points that the intervals cover (count -1: all, 0: none).
// Mode 1 adds the nearest point for an interval holding none; other modes
// add the points whose cells hold an interval end.
void intogr(const std::vector<AngInt>& iv, int count, int mode, const double* t, bool* flags,
            int n);
// Source grid flags onto a target grid through intervals.
void grtogr(const double* ts, const bool* fs, int ns, double gap, double margin, int mode,
            const double* tt, bool* ft, int nt);
// The single interval that encloses all: the complement of the largest gap.
void oneint(const std::vector<AngInt>& iv, int count, double& lo, double& hi);

// ---- memories ----
// Packs n flags into words of 31 bits: flag i is bit (i-1) mod 31 of word (i-1)/31+1.
void pakbit(const bool* flags, int n, int* words);
void upkbit(const int* words, int n, bool* flags);
// Picture of n grid flags in w characters ("." every 6th position, "+" allowed).
std::string dihstr(const bool* flags, int n, int w);
// Named sets of allowed grid points: list, display, assignment; the mask
// (torsion angles, entries 1..ndfree) says which torsions are shown or
// changed. "_initialize_" forgets all memories.
void grimem(const std::string& expr, const LArr& mask);

// ---- fragment and command ----
// Defines the fragment from the selected free torsions (mask entries 1..ndfree).
void grifra(const LArr& mask);
// Makes the target function's pair arrays the fragment pair list again when
// another command rebuilt them since (same fragment, restraints and swaps).
void grifrp();
// Releases allow and the fragment arrays and forgets the memories.
void griini();
// The command `grid`.
void grid(Words& par, int& count, int len);
