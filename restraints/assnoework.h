// Working state of one `assign` command, shared by its phases: possibilities,
// network anchoring and iterated probabilities, final choice and report.
#pragma once
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/telvadata.h"

namespace noework {

struct Options {
  double align = 0, match = 0, viol = 0, prob = 0, quality = 0, el1 = 1, el2 = 1, conf = 0, supw = 0;
  int pathlen = 0, prefer = 0, ir1 = 0, ir2 = 0, link = 1;
  double unass = 0;
  bool shortopt = false, changevol = false;
};

// Working state of the command. Per-entry and per-line vectors are indexed
// from 1 (entry k, line l); element 0 is unused.
struct Work {
  Options o;
  LArr noart, atmsel;
  double rmol = 0;
  int nrspan = 0;
  IArr iasho;
  RArr dsho;
  int nsho = 0, maxsho = INT_MIN;
  std::unordered_map<long long, double> shortmap;  // pair key -> smallest value
  IArr icu;
  std::vector<int> ncuat;
  std::vector<int> ippmat;
  std::vector<double> pupl0;
  // per peak entry: processed selected peaks 1..nselpk, then (from the
  // network phase on) fully assigned unselected peaks up to nentry
  int nselpk = 0, nentry = 0;
  std::vector<int> ipsel{0}, npass{0};
  std::vector<bool> pdiag{false};
  // per line of the rebuilt list
  std::vector<int> jpsel{0};
  std::vector<double> dis{0}, disdev{0}, prodis{0}, prochs{0}, prosup{0}, prob{0}, lpupl0{0};
  std::vector<bool> lnoart{false};
  std::vector<std::string> strsup{""};
  // network anchoring: supports of each line (supptr indexed from 0)
  int nsupp = 0;
  std::vector<int> supptr, ipaz1, ipaz2, ipaze;
  std::vector<double> ppaz;
};

// Seconds spent in the phases of the last command, for the benchmarks.
struct Times {
  double phase1 = 0, dupass = 0, paths = 0, iterations = 0, final = 0;
  int supports = 0;
};
extern Times times;

long long pairkey(int a, int b);
bool ambig(const Work& w, int a);
// Diagonal-peak test of peak line p with the tolerances tolp(1..4) filled.
bool diagonal(int p, double* tolp);
// Head line of the peak that line l belongs to.
int headline(int l);

// Entries of fixed peaks, duplicate classes, supports and the iterations.
void network(Work& w);
// The iterated probabilities over the stored supports (pnorm starts at 0).
void iterate(Work& w);
// Final choice, report, compaction and statistics.
void finals(Work& w);
// The report; writes suppik and unasviol at information level 3 or more.
void asinfo(const Work& w, const std::vector<bool>& keep, IArr& unasviol);

}  // namespace noework
