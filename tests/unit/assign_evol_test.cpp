// The evolutionary search: batches of the first placement, the population
// vote, the fallbacks after an empty vote and the choice through equivalent
// expected peaks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assign/assignalgo.h"
#include "assign/scoring.h"
#include "assignfixture.h"
#include "capture.h"
#include "mervol/sysrand.h"

namespace {

using namespace assign_class;

// Number lists printed after each "Startlist:" line.
std::vector<int> batch_sizes(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  std::vector<int> sizes;
  while (std::getline(in, line)) {
    if (line != " Startlist:") continue;
    std::getline(in, line);
    std::istringstream nums(line);
    int n = 0, v = 0;
    while (nums >> v) ++n;
    sizes.push_back(n);
  }
  return sizes;
}

std::vector<std::pair<double, double>> grid(int n) {
  std::vector<std::pair<double, double>> p;
  for (int k = 0; k < n; ++k) p.push_back({7.0 + 0.1 * k, 110.0 + k});
  return p;
}

}  // namespace

TEST(AssignEvol, RecordIsEvolutionary) {
  HNProblem pr(grid(2), 2);
  assign a;
  a.temperature = 7.0;
  init_assignevol(a, pr.d, 1.5);
  EXPECT_TRUE(a.evol);
  EXPECT_EQ(a.exponent, 1.5);
  EXPECT_EQ(a.tempco, 0.20000000298023224);
  EXPECT_EQ(a.ratiounassmult, 0.20000000298023224);
  EXPECT_EQ(a.temperature, 7.0);
  EXPECT_EQ(a.verbosity, 3);
  init_assign(a, pr.d);
  EXPECT_FALSE(a.evol);
}

// 25 free expected peaks whose coherences have no other expected peak: the
// first placement takes batches of 10, 10 and 5; nothing votes and exponent
// 0 allows no fallback, so every peak is rejected, then returned as free.
TEST(AssignEvol, InitEvolassBatchesAndReturnsRejected) {
  HNProblem pr(grid(25), 25);
  assign a;
  init_assignevol(a, pr.d, 0.0);
  a.verbosity = 4;
  init_peaklists(a);
  Capture cap;
  init_evolass(a);
  EXPECT_EQ(batch_sizes(cap.str()), (std::vector<int>{10, 10, 5}));
  int n = 0;
  peaklist_class::get_nr(a.rejectedlist, n);
  EXPECT_LE(n, 0);
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(pr.d.exppeaks.peaks(k).state, 2) << k;
}

// A full pass with a voting population: the temperature is 3.0 afterwards
// and every expected peak that a member placed is assigned again.
TEST(AssignEvol, PassFollowsTheVote) {
  HNProblem pr(grid(4), 4);
  for (int k = 1; k <= 4; ++k)
    for (int m = 1; m <= 3; ++m) pr.d.exppeaks.peaks(k).popAss(m) = 5 - k;
  pr.set_active({1, 2, 3});
  assign a;
  init_assignevol(a, pr.d, 2.0);
  {
    Capture cap;
    reset_allpeakass(a);
    run(a, 0);
    EXPECT_NE(cap.str().find(" changed  0 of  0\n"), std::string::npos);
  }
  EXPECT_EQ(a.temperature, 3.0);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(pr.d.exppeaks.peaks(k).state, 1) << k;
    EXPECT_EQ(pr.d.exppeaks.peaks(k).measPeak, 5 - k) << k;
  }
}

// An empty vote with exponent 0 gives d = 1: no fallback, no peak. A large
// exponent makes d tiny, so the box choice finds the free peak.
TEST(AssignEvol, ExponentDecidesTheFallback) {
  HNProblem pr({{8.0, 120.0}}, 1);
  assign a;
  init_assignevol(a, pr.d, 0.0);
  init_peaklists(a);
  exppeak& e = pr.d.exppeaks.peaks(1);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(get_evolpeak(a, e), 0);
  a.exponent = 1.0e6;
  int found = 0;
  for (int k = 0; k < 50; ++k) found += get_evolpeak(a, e) == 1;
  EXPECT_EQ(found, 50);
}

// Two of three voters name peak 1, the third peak 2; both free and placed
// symmetrically about the expected shifts, so peak 1 wins two thirds.
TEST(AssignEvol, VoteWeighsByMembers) {
  HNProblem pr({{7.9, 120.0}, {8.1, 120.0}}, 1);
  exppeak& e = pr.d.exppeaks.peaks(1);
  e.popAss(1) = 1, e.popAss(2) = 1, e.popAss(3) = 2;
  pr.set_active({1, 2, 3});
  assign a;
  init_assignevol(a, pr.d, 2.0);
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> fixed;
  box.alloc(2, 2), measf.alloc(2), tol.alloc(2), expf.alloc(2), fixed.alloc(2);
  for (int d = 1; d <= 2; ++d) {
    const coh& c = pr.d.cohs.cohs(e.cohs(d));
    coh_class::get_expfreq(c, expf(d));
    coh_class::get_measfreq2(c, pr.d.spectra.specs(1), d, measf(d), tol(d));
    box(d, 1) = -1e9, box(d, 2) = 1e9;
  }
  const int draws = 6000;
  int first = 0;
  for (int k = 0; k < draws; ++k) first += sel_evolpeak(a, box, 1, expf, measf, tol, e, fixed, fixed) == 1;
  EXPECT_NEAR(double(first) / draws, 2.0 / 3.0, 0.025);
}

// The window is tested only in fixed dimensions; a bound itself passes.
TEST(AssignEvol, WindowOnlyInFixedDimensions) {
  HNProblem pr({{8.0, 120.0}}, 1);
  exppeak& e = pr.d.exppeaks.peaks(1);
  e.popAss(1) = 1;
  pr.set_active({1});
  assign a;
  init_assignevol(a, pr.d, 2.0);
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> fixed;
  box.alloc(2, 2), measf.alloc(2), tol.alloc(2), expf.alloc(2), fixed.alloc(2);
  box(1, 1) = 8.0, box(1, 2) = 8.0;      // H: the peak lies on both bounds
  box(2, 1) = 130.0, box(2, 2) = 131.0;  // N: the peak lies outside
  EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, fixed, fixed), 1);
  fixed(1) = true;
  EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, fixed, fixed), 1);
  fixed(2) = true;
  EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, fixed, fixed), 0);
  box(1, 1) = 8.0 + 1e-9;
  fixed(2) = false;
  EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, fixed, fixed), 0);
}

// An occupied peak is taken only when the weight beats temperature x u, or
// when every coherence is kept.
TEST(AssignEvol, OccupiedPeakNeedsWeightOrKeep) {
  HNProblem pr({{8.0, 120.0}}, 2);
  exppeak& e = pr.d.exppeaks.peaks(1);
  exppeak& other = pr.d.exppeaks.peaks(2);
  e.popAss(1) = 1;
  pr.set_active({1});
  assign a;
  init_assignevol(a, pr.d, 2.0);
  init_peaklists(a);
  const bool all[2] = {true, true};
  ass_peak(a, other, 1, all);
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> none, keep;
  box.alloc(2, 2), measf.alloc(2), tol.alloc(2), expf.alloc(2), none.alloc(2), keep.alloc(2);
  keep.fill(true);
  e.weight = 0.0;
  a.temperature = 3.0;
  for (int k = 0; k < 20; ++k) EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, none, none), 0);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, none, keep), 1);
  e.weight = 3.0;  // 3.0 > 3.0 u for every u < 1
  for (int k = 0; k < 20; ++k) EXPECT_EQ(sel_evolpeak(a, box, 1, expf, measf, tol, e, none, none), 1);
}

// Equivalent expected peaks pass on what the active members gave them; the
// window applies in every dimension; without a group there is no choice.
TEST(AssignEvol, EquivPeakFromTheGroup) {
  HNProblem pr({{8.0, 120.0}, {8.2, 121.0}}, 2);
  exppeak& e = pr.d.exppeaks.peaks(1);
  exppeak& f = pr.d.exppeaks.peaks(2);
  pr.set_active({1, 2});
  assign a;
  init_assignevol(a, pr.d, 2.0);
  init_peaklists(a);
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> keep;
  box.alloc(2, 2), measf.alloc(2), tol.alloc(2), expf.alloc(2), keep.alloc(2);
  box(1, 1) = 7.0, box(1, 2) = 9.0, box(2, 1) = 110.0, box(2, 2) = 130.0;
  f.popAss(2) = 2;
  EXPECT_EQ(sel_equivpeak(a, box, 1, expf, measf, tol, e, keep), 0);
  exppeak_class::init_equivs(e, 2);
  exppeak_class::add_equiv(e, f);
  EXPECT_EQ(sel_equivpeak(a, box, 1, expf, measf, tol, e, keep), 2);
  box(2, 2) = 120.5;
  EXPECT_EQ(sel_equivpeak(a, box, 1, expf, measf, tol, e, keep), 0);
  // Only an occupied candidate and weight 0: nothing unless all are kept.
  box(2, 2) = 130.0;
  const bool all[2] = {true, true};
  ass_peak(a, e, 2, all);
  e.weight = 0.0;
  EXPECT_EQ(sel_equivpeak(a, box, 1, expf, measf, tol, e, keep), 0);
  keep.fill(true);
  EXPECT_EQ(sel_equivpeak(a, box, 1, expf, measf, tol, e, keep), 2);
}

// The bad-peak choice gives nothing when the keep decision releases no
// coherence (here: none holds a frequency).
TEST(AssignEvol, BadPeakNeedsARelease) {
  HNProblem pr({{8.0, 120.0}}, 1);
  assign a;
  init_assignevol(a, pr.d, 2.0);
  init_peaklists(a);
  Capture cap;
  EXPECT_EQ(get_evolbadpeak(a, pr.d.exppeaks.peaks(1)), 0);
}
