// Structural statistics of the selected structures against the restraints,
// and the lists of restraints violated in several structures.
#pragma once
#include <string>
#include <vector>

// Violation of every restraint in every selected structure j = 1..ns (rows
// 1-based as the restraint records; the distance rows are pair-list rows, the
// RDC and PCS rows their record numbers, the ring and link rows those of the
// restraints the molecule holds for them).
struct Violations {
  int ns = 0;
  struct Table {
    int rows = 0, ns = 0;
    std::vector<double> v;
    double& operator()(int r, int j) { return v[size_t(r - 1) * size_t(ns) + size_t(j - 1)]; }
    double operator()(int r, int j) const { return v[size_t(r - 1) * size_t(ns) + size_t(j - 1)]; }
  };
  Table dis, aco, cco, ide, syd, rdc, pcs, cls;
  void resize(int ndis, int naco, int ncco, int nide, int nsyd, int n, int nrdc = 0, int npcs = 0, int ncls = 0);
};


// Per-structure table of target function and violations (mode 1 sum,
// 2 average, 3 rms); with significant <= nsstr also the violated-restraint
// lists, deleting the given percentage of the worst restraints.
void viosta(int mode, int significant, double del);

// Lists, kind by kind, the restraints violated beyond their cutoff in at
// least `significant` structures, and deletes the given percentage of the
// listed ones with the largest mean violation (whole restraints).
void violst(int significant, bool vdwflag, double del, const Violations& vio);
// Number of listed restraints to delete: n * 0.01 (single precision) * del,
// rounded half away from zero.
int violdel(int n, double del);
// Mark string: '*' above the cutoff at the maximum, '+' above it elsewhere.
std::string violmarks(const double* v, int n, double cut);

// The cell of one kind: count (4 columns), value (7, d1 decimals), maximum
// (6, d2 decimals). Counts and values of large lists keep all their digits
// and one blank before them (textio::addcol); so does the cell in its line.
std::string viocell(int ivio, double vsum, double vmax, int d1, int d2);
// Target value in 9 columns: 2 decimals, or scientific below 0.1 or above
// 99999.9 (single-precision thresholds).
std::string viotf(double t);
