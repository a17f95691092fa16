// The assignment problem record (datastruct_class): the sets built from the
// molecule and the peak lists, the current score, the population of saved
// assignments, the chosen parents and the saved assignment table.
#pragma once
#include "assign/atom.h"
#include "assign/coh.h"
#include "assign/exppeak.h"
#include "assign/reslib.h"
#include "assign/spec.h"
#include "model/array.h"

struct datastruct {
  allatoms atoms;
  allspectra spectra;
  ::reslib reslib;
  allcohs cohs;
  allexppeaks exppeaks;
  double score = 0.0;
  double scoreSig = 0.0;
  DArr<double> popScore;
  DArr<double> popScoreSig;
  int popSize = 0;
  double avgScore = 0.0;
  DArr<int> activeAss;  // members chosen as parents
  DArr<int> ass;        // (expected peaks, 2): expected peak, measured peak or 0
  bool statOn = false;
};

namespace datastruct_class {

// Resets the record to empty, releasing what it held.
void init_datastruct(datastruct& d);
void init_populationdata(datastruct& d, int n);
// Gives each spectrum its number of expected peaks.
void calc_degfactor(datastruct& d);
// Fills activeAss with nact members of lo..hi, drawn towards high popScoreSig.
void select_ass(datastruct& d, int nact, int lo, int hi, double f);
// The rank (1..n, before reversal) that a uniform draw u gives:
// floor(u^f n) + 1, 1 for u = 0.
int select_rank(double u, double f, int n);
void save_assall(datastruct& d, int i);
void save(datastruct& d);
int get_randtemp(const datastruct& d);
void print_result(const datastruct& d);
void print_atoms(const datastruct& d);

}  // namespace datastruct_class
