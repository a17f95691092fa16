// One search over an assignment problem (assign_class): the moves that keep
// expected peaks, measured peaks and coherence sums consistent, the keep
// decision, the roulette choice, the choice of peaks to improve and the local
// optimisation pass.
#pragma once
#include <vector>

#include "assign/datastruct.h"
#include "assign/peaklist.h"

struct assign {
  datastruct* p_data = nullptr;  // not owned
  peaklist freelist;
  peaklist assignedlist;
  peaklist rejectedlist;
  peaklist zerolist;
  peaklist worklist;
  double tempco = 0.0;
  double ratiounassmult = 0.0;
  double temperature = 0.0;
  double exponent = 0.0;
  bool evol = false;
  int verbosity = 3;
};

namespace assign_class {

// The single-precision 0.2 widened.
constexpr double kRate = double(0.2f);

// Statistics of the keep decision, shared by every record for the whole run.
struct switchstats {
  double AVG = 0.0;
  double CN = 0.0;
  int CS = 0;
  int CC = 0;
  int C = 0;
};
switchstats& stats_coh2();
switchstats& stats_coh1();

void init_assign(assign& a, datastruct& d);
void del_assign(assign& a);
void print_ass(const assign& a);
void init_peaklists(assign& a);
void ass_peak(assign& a, exppeak& e, int p, const bool* adapt);
// ass_peak with every dimension adapted.
void ass_peak_all(assign& a, exppeak& e, int p);
void set_asslink(assign& a, exppeak& e, int p);
void reset_asslink(assign& a, exppeak& e);
void reset_peakass(assign& a, exppeak& e);
void reset_peaks(assign& a, exppeak& e, const bool* keep);
void reset_allpeakass(assign& a);
void reject_peakass(assign& a, exppeak& e);
void check_coh(assign& a, const exppeak& e, int p, bool* window);
int switch_coh(assign& a, const exppeak& e, bool* keep);
int switch_coh2(assign& a, const exppeak& e, bool* keep);
int switch_coh1(assign& a, const exppeak& e, bool* keep);
// Roulette choice over w(1..n): 0 for none; one weight needs no draw.
void select(const std::vector<double>& w, int& index);

// Measured-peak candidates of one choice: free peaks, and occupied ones only
// while no free peak has been seen, each with its selection probability.
struct Candidates {
  std::vector<int> freeP, occP;
  std::vector<double> freeW, occW;
  void add(const spec& s, int p, const DArr<double>& measf, const DArr<value>& expf, const DArr<double>& tol);
};
// The same with the uniform number given (0 <= u < 1).
int select_u(const std::vector<double>& w, double u);
void rebuild_ass(assign& a);

// Choice of peaks to improve.
struct choicefactors {
  double rej = 1.0;
  double deg = 1.0;
};
choicefactors& factors();
exppeak* get_rejexppeak(assign& a);
exppeak* get_degexppeak(assign& a);
int get_badpeak(assign& a, const exppeak& e);
int get_peak(assign& a, const exppeak& e);
// box: (ndim, 2); flags true = dimension fixed.
int sel_peak(assign& a, const DArr<double>& box, int s, const DArr<value>& expf, const DArr<double>& measf,
             const DArr<double>& tol, const DArr<bool>& flags);

// The choice among the peaks that the equivalent expected peaks of e hold in
// the active members; flags are keep flags.
int sel_equivpeak(assign& a, const DArr<double>& box, int s, const DArr<value>& expf, const DArr<double>& measf,
                  const DArr<double>& tol, const exppeak& e, const DArr<bool>& keep);

// Local optimisation.
void run(assign& a, int n);
void run_ass(assign& a, int n);
void init_ass(assign& a, int& accepted, int& refused);
void improve_ass(assign& a, int& changed, int& unchanged);

// Evolutionary optimisation: the active members of the population vote.
void init_assignevol(assign& a, datastruct& d, double exponent);
void run_evolass(assign& a, int n);
void init_evolass(assign& a);
int get_evolpeak(assign& a, const exppeak& e);
int get_evolbadpeak(assign& a, const exppeak& e);
int sel_evolpeak(assign& a, const DArr<double>& box, int s, const DArr<value>& expf, const DArr<double>& measf,
                 const DArr<double>& tol, const exppeak& e, const DArr<bool>& fixed, const DArr<bool>& keep);

}  // namespace assign_class
