// The assignment problem record (datastruct_class): the sets built from the
// molecule and the peak lists, the current score, the population of saved
// assignments, the chosen parents and the saved assignment table.
#pragma once
#include <string>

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

// Run statistics and the measured-peak export of the problem.
namespace datastruct_class {

// Opens "stat_time.txt" and "stat_step.txt" (replacing them) and sets statOn.
void start_statistics(datastruct& d);
// "STEP avgScore" (F4.1,1X,F7.3) to the step file; STEP grows by 0.5.
void print_statstep(const datastruct& d);
// "TIME*n avgScore" (I5,1X,F7.3) to the time file; TIME grows by 1.
void print_stattime(const datastruct& d, int n);
// Closes both files; files that are not open are left alone.
void end_statistics();
// Drops the statistics of a run that stopped part-way: the files of the
// last complete run stay.
void drop_statistics();
// One XEASY list NAME.newpeaks per spectrum, a peak at the expected shifts of
// each of its expected peaks.
void make_measpeaks(datastruct& d);
// The nucleus letter of an element number in the export: "H", "c", "N",
// "P", blank for any other.
std::string element_letter(int elem);

}  // namespace datastruct_class
