// Expected peaks of the assignment problem (exppeak_class) and their set
// (allexppeaks_class): coherences per dimension, equivalence groups, the
// search state and the population copies.
#pragma once
#include <memory>
#include <vector>

#include "assign/mutinf.h"
#include "model/array.h"

struct allcohs;
struct coh;
struct reslib;

// An equivalence group shared by its members: entry 1 is the next free
// entry, entries 2 .. entry 1 - 1 the member ids in joining order.
using equivgroup = std::shared_ptr<std::vector<int>>;

struct exppeak {
  int id = 0;
  int ndim = 0;
  int spec = 0;        // spectrum of the peak, from 1
  double existProb = 0.0;
  double weight = 0.0;
  double extraWeight = 1.0;
  int measPeak = 0;    // assigned measured peak of its spectrum, 0 = none
  int linkPos = 0;
  DArr<int> cohs;      // coherence per dimension
  DArr<bool> diagonal;
  equivgroup equivs;   // null: no group
  int maxEquivs = 0;
  double sumPeak = 0.0;
  DArr<int> popAss;
  DArr<double> popScore;
  double peakScore = 0.0;
  int state = 0;       // 1 assigned, 2 free, 3 rejected, 0 set by no move
  double peakScoreAss = 0.0, peakScoreDegen = 0.0, peakScoreBonus = 0.0;
};

namespace exppeak_class {

void init_exppeak(exppeak& p, int id, int spec, double existProb, int ndim);
void init_equivs(exppeak& p, int n);
void add_cohtopeak(exppeak& p, int c, int d);
void get_coh(const exppeak& p, int d, int& c);
bool thispeak(const exppeak& p, const int* c);  // c[d - 1] for dimension d
void add_equiv(exppeak& p, exppeak& q);
// Members of the peak's group (empty without one).
std::vector<int> members(const exppeak& p);
void save_exppeakass(exppeak& p, int m);
void print_peak(const exppeak& p, const DArr<coh>& cohs, const reslib& r);

}  // namespace exppeak_class

struct allexppeaks {
  DArr<exppeak> peaks;
  int nrpeaks = 0;
  int itpos = 0;
  DArr<int> specpos;   // specpos(s): number of the last expected peak of spectrum s
  mutinf popStat;
};

namespace allexppeaks_class {

void init_allexppeaks(allexppeaks& s, int n, int nspec);
void init_populationep(allexppeaks& s, int npop);
void set_specpos(allexppeaks& s, int spec, int k);
void get_specpos(const allexppeaks& s, int spec, int& first, int& last);
void get_nrspecpeaks(const allexppeaks& s, int spec, int& n);
exppeak& get_peak(allexppeaks& s, int i);
void start_iteration(allexppeaks& s);
// Next peak of the walk, null past the last.
exppeak* get_next(allexppeaks& s);
// Peak k, null past the last; k advances.
exppeak* get_next(allexppeaks& s, int& k);
void make_equiv(allexppeaks& s, const allcohs& cohs);
void print_equivs(const allexppeaks& s, const DArr<coh>& cohs, const reslib& r);
void count_probs(const allexppeaks& s, double& total, DArr<double>& perSpec);
void get_nrdegen(const allexppeaks& s, const std::vector<int>& list, int k, int& nr);
int find_peak(const allexppeaks& s, const int* c, int spec);
void save_allexppeaksass(allexppeaks& s, int m);

}  // namespace allexppeaks_class
