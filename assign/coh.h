// Coherences of the assignment problem (coh_class): one resonance to assign
// with its expected, fixed and measured frequencies; and the coherence set
// (allcohs_class) with the frequency distributions per nucleus.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "assign/atom.h"
#include "assign/mutinf.h"
#include "assign/readfiles.h"
#include "assign/reslib.h"
#include "assign/spec.h"
#include "assign/values.h"
#include "model/array.h"

// Marks a missing frequency.
constexpr double kNoFreq = -1000.0;

struct coh {
  int atomNr = 0;  // the coherence's atom in the atom set
  int cohId = 0;
  std::vector<int> expPeaks;  // expected-peak ids in insertion order
  int cursor = 0;             // position in expPeaks (1-based), 0 = none
  int nExpPeaks = 0;
  double expFreq = 0.0, expDev = 0.0;
  bool expSet = false;
  double fixFreq = 0.0, fixDev = 0.0;
  bool fixSet = false;
  DArr<double> measFreq;  // per spectrum, kNoFreq when none
  DArr<double> measSum;
  DArr<int> nAssPeaks;
  double freqSum = 0.0;
  int nFreq = 0;
  double freq = 0.0;
  double bonusFreq = 0.0;
  double sumPeak = 0.0;
  int freqState = 0;  // 1 holds a frequency of the current assignment, 2 none
  bool active = false;  // has at least one expected peak
  int nScoreStat = 0;
  int elemNr = 0;
  int nucIdx = 0;  // 1 H, 2 C, 3 N, 4 P, 0 other
  std::string name;  // 5 characters
  int atomTypeNr = 0;
  int resNr = 0;
  int resType = 0;
  int spinType = 0;
  DArr<double> popMeasFreq;  // (pop, nspec)
  DArr<double> popFreq;
  DArr<double> popCohScore;
  double score = 0.0;
  double scoreCorr = 0.0;
  double maxScore = 0.0;
  double meanLoss = 0.0;
  double varScore = 0.0;
  double meanScore = 0.0;
  double partFreq = 0.0, partDev = 0.0, partPeak = 0.0, partAss = 0.0, partDegen = 0.0;
  double sumScore = 0.0;
  double bestAss = 0.0;
  int nInWindow = 0, nAssExp = 0, nShared = 0, nOwn = 0, nForeign = 0, nDegAss = 0;
  int nSpecExp = 0;
  DArr<int> nExpDim;       // (nspec, 4)
  DArr<double> pSpecDim;   // (nspec, 4)
  DArr<double> pSpec;
  double pSum = 0.0;
};

namespace coh_class {

// Nucleus index of an element: 1 for 0 and 1, 2 for 6, 3 for 7, 4 for 15;
// other elements keep `keep`.
int nucleus_of(int elemNr, int keep);

void init_coh(coh& c, int cohId, int atomNr, const atom& a, int spinType);
void init_measfspec(coh& c, int nspec);
void init_asspopc(coh& c, int pop);
void add_exppeak(coh& c, int id, int spec, int dim);
void start_peakit(coh& c);
// Next expected-peak id, 0 at the end (the call after that starts again).
void get_nextpeak(coh& c, int& id, bool restart = false);
// Window [low, high] in dimension d of spectrum s; measured says whether to
// use measured frequencies (default: whether the coherence holds one).
void get_freqrange(const coh& c, const spec& s, int d, double& low, double& high,
                   std::optional<bool> measured = std::nullopt);
void get_expfreq(const coh& c, value& v);
void get_measfreq1(const coh& c, const spec& s, double& f);
void get_measfreq2(const coh& c, const spec& s, int d, double& f, double& tol);
void add_freq(coh& c, double f, int s);
void rem_freq(coh& c, double f, int s);
void reset_measfreq(coh& c);
void save_cohass(coh& c, int k);
// 1 same atom, 0 member of the named pseudo-atom, -1 neither.
int thiscoh(const coh& c, const std::string& name, int resNr);
void print_coh(const coh& c, const reslib& r);
void print_name(const coh& c, const reslib& r);
void print_freq(const coh& c);

}  // namespace coh_class

struct allcohs {
  DArr<coh> cohs;
  mutinf popStat;
  int nCohs = 0;
  DArr<double> minFreq, maxFreq;
  DArr<double> distri;  // (4, 100)
  DArr<double> binWidth, lowFreq, highFreq;
};

namespace allcohs_class {

constexpr int kBins = 100;

// Whether a residue-library atom type gives coherences: 1..12 and 18.
bool is_cohtype(int t);

void init_allcohs(allcohs& s, allatoms& atoms, const reslib& r);
void init_populationc(allcohs& s, int pop);
coh& get_coh(allcohs& s, int i);
// Id of the coherence of that name and residue, 0 if none; ids, when given,
// receives the members of a named pseudo-atom from its position 1 on.
int find_id(const allcohs& s, const std::string& name, int resNr, std::vector<int>* ids = nullptr);
bool test_equivcoh(const allcohs& s, int c1, int c2);
int get_seqrange(const allcohs& s, const std::vector<int>& ids);
void get_minmaxfreq(allcohs& s, double* low, double* high, int n);
void calc_distribution(allcohs& s, const double* low, const double* high);
void get_freqprob(const allcohs& s, int t, double f, double w, double& p);
void save_allcohsass(allcohs& s, int k);
void print_atomname(const allcohs& s, int c1, int c2, int c3, int c4, int flag);
void set_fixedfreqs(allcohs& s, const shiftlist& list, bool fix);

}  // namespace allcohs_class
