// Test helper: a small assignment problem of one H-N spectrum built by hand.
#pragma once
#include <utility>
#include <vector>

#include "assign/assignalgo.h"
#include "assign/scoring.h"
#include "capture.h"

// One H-N spectrum with the given peaks; residue k has coherences H (2k-1)
// and N (2k) and expected peak k on them, so no two expected peaks share a
// coherence. The population has `pop` members.
struct HNProblem {
  datastruct d;
  HNProblem(const std::vector<std::pair<double, double>>& peaks, int nres, int pop = 3) {
    Capture cap;
    d.spectra.nSpecs = 1;
    d.spectra.specs.alloc(1);
    const int types[2] = {1, 7}, perm[2] = {1, 2};
    spec& s = d.spectra.specs(1);
    spec_class::init_spec(s, 1, "N15H1", types, 2, perm, int(peaks.size()));
    for (auto [h, n] : peaks) {
      const double f[2] = {h, n};
      spec_class::add_specpeak(s, f);
    }
    spec_class::sort_peaks(s);
    spec_class::build_rangetree(s);
    d.cohs.nCohs = 2 * nres;
    d.cohs.cohs.alloc(2 * nres);
    allexppeaks_class::init_allexppeaks(d.exppeaks, nres, 1);
    for (int k = 1; k <= nres; ++k) {
      for (int j = 0; j < 2; ++j) {
        const int c = 2 * k - 1 + j;
        atom a;
        const double stat[4] = {j == 0 ? 8.0 : 120.0, j == 0 ? 0.5 : 4.0, 0, 0};
        atom_class::init_atom(a, k, 1, 1, j == 0 ? 1 : 7, 0, stat, j == 0 ? "H" : "N");
        coh_class::init_coh(d.cohs.cohs(c), c, c, a, 1);
        coh_class::init_measfspec(d.cohs.cohs(c), 1);
      }
      exppeak& e = d.exppeaks.peaks(k);
      exppeak_class::init_exppeak(e, k, 1, 1.0, 2);
      exppeak_class::add_cohtopeak(e, 2 * k - 1, 1);
      exppeak_class::add_cohtopeak(e, 2 * k, 2);
      coh_class::add_exppeak(d.cohs.cohs(2 * k - 1), k, 1, 1);
      coh_class::add_exppeak(d.cohs.cohs(2 * k), k, 1, 2);
    }
    d.exppeaks.nrpeaks = nres;
    score_class::calc_cohexppeaksinspec(d);
    allexppeaks_class::init_populationep(d.exppeaks, pop);
    d.activeAss.alloc(0);
  }
  void set_active(const std::vector<int>& members) {
    d.activeAss.alloc(int(members.size()));
    for (size_t k = 0; k < members.size(); ++k) d.activeAss(int(k) + 1) = members[k];
  }
};

