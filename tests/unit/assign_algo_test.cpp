// Moves of the assignment with an invariant check after each, the roulette
// choice, the keep decision, the choice of peaks to improve, the local pass
// and the assignment and shift-list files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assign/assignalgo.h"
#include "assign/readfiles.h"
#include "assign/scoring.h"
#include "assign/writefiles.h"
#include "assignfixture.h"
#include "capture.h"
#include "mervol/sysrand.h"

namespace {

using namespace assign_class;

using Problem = HNProblem;

// Every state, link and coherence sum agrees with the expected peaks.
void check_invariants(const datastruct& d) {
  // Occupancy and frequency sums are recounted from the expected peaks alone and then compared
  // with the stored values, so a move that updates one side but not the other is noticed. Ids
  // start at 1, so each vector has one extra element, and slot 0 is not compared.
  const spec& s = d.spectra.specs(1);
  std::vector<int> count(size_t(s.npeaks) + 1, 0);
  const int nc = d.cohs.nCohs;
  std::vector<double> sum(size_t(nc) + 1, 0.0);
  std::vector<int> n(size_t(nc) + 1, 0);
  for (int k = 1; k <= d.exppeaks.nrpeaks; ++k) {
    const exppeak& e = d.exppeaks.peaks(k);
    if (e.state == 1) {
      // ASSERT rather than EXPECT, because the value indexes count on the next line.
      ASSERT_GE(e.measPeak, 1) << k;
      count[size_t(e.measPeak)] += 1;
      peaklist l = s.linkList(e.measPeak);
      peakview v;
      peaklist_class::get_list(l, v);
      // linkPos is the 1-based place of the expected peak in the link list of its measured peak.
      // Checking that the entry there is k proves the back reference, which a removal that
      // reorders the list can break.
      ASSERT_GE(e.linkPos, 1);
      ASSERT_LE(e.linkPos, v.size());
      EXPECT_EQ(v(e.linkPos), k);
      // Each dimension adds the measured shift to its own coherence. A coherence shared by two
      // assigned peaks therefore gets two terms, and its measFreq must be their mean.
      for (int dd = 1; dd <= e.ndim; ++dd) {
        sum[size_t(e.cohs(dd))] += s.ppm(dd, e.measPeak);
        n[size_t(e.cohs(dd))] += 1;
      }
    } else {
      EXPECT_EQ(e.measPeak, 0) << k;
      EXPECT_EQ(e.linkPos, 0) << k;
    }
  }
  for (int p = 1; p <= s.npeaks; ++p) {
    EXPECT_EQ(s.nAss(p), count[size_t(p)]) << p;
    int len = 0;
    peaklist_class::get_size(s.linkList(p), len);
    // A negative length from get_size is accepted as an empty list.
    EXPECT_EQ(std::max(len, 0), count[size_t(p)]) << p;
  }
  for (int c = 1; c <= nc; ++c) {
    const coh& h = d.cohs.cohs(c);
    EXPECT_EQ(h.nAssPeaks(1), n[size_t(c)]) << c;
    if (n[size_t(c)] == 0) {
      EXPECT_EQ(h.measFreq(1), kNoFreq) << c;
    } else {
      EXPECT_NEAR(h.measFreq(1), sum[size_t(c)] / n[size_t(c)], 1e-9) << c;
      EXPECT_EQ(h.freqState, 1) << c;
    }
  }
}

// Measured peaks as H and N shifts. In the tests below, expected peak k uses coherence 2k - 1 for
// H and 2k for N unless a test rewires it.
const std::vector<std::pair<double, double>> kPeaks = {{8.0, 120.0}, {8.5, 118.0}, {7.5, 125.0}, {9.0, 110.0}};

}  // namespace

TEST(AssignMoves, AssignThenUnassignRestoresState) {
  Problem pr(kPeaks, 3);
  assign a;
  init_assign(a, pr.d);
  // This is 0.2 in single precision widened to double, so a plain 0.2 would not compare equal.
  EXPECT_DOUBLE_EQ(a.tempco, 0.20000000298023224);
  init_peaklists(a);
  const bool all[2] = {true, true};
  auto& P = pr.d.exppeaks.peaks;
  ass_peak(a, P(1), 2, all);
  check_invariants(pr.d);
  ass_peak(a, P(2), 2, all);
  ass_peak(a, P(3), 2, all);
  check_invariants(pr.d);
  EXPECT_EQ(pr.d.spectra.specs(1).nAss(2), 3);
  // Removing the first entry moves the last one into its place.
  reset_peakass(a, P(1));
  check_invariants(pr.d);
  // The link list 1, 2, 3 has become 3, 2, so linkPos of peak 3 must follow from 3 to 1.
  EXPECT_EQ(P(3).linkPos, 1);
  EXPECT_EQ(P(1).state, 2);
  // Peak 3 now heads the list and peak 2 is left as the sole entry, so these two calls cover
  // removal from the front and removal of the last remaining entry.
  reset_peakass(a, P(3));
  reset_peakass(a, P(2));
  check_invariants(pr.d);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(pr.d.cohs.cohs(c).freqState == 1, false);
  del_assign(a);
  EXPECT_EQ(a.p_data, nullptr);
}

TEST(AssignMoves, AdaptFreesRejectedPeaksOfANewCoherenceOnly) {
  Problem pr(kPeaks, 2);
  // Expected peak 2 shares the H coherence of peak 1.
  auto& P = pr.d.exppeaks.peaks;
  // The link between peak and coherence is held in both directions, so the peak's cohs and the
  // coherence's expPeaks are changed together.
  P(2).cohs(1) = 1;
  pr.d.cohs.cohs(1).expPeaks.push_back(2);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  reject_peakass(a, P(2));
  EXPECT_EQ(P(2).state, 3);
  const bool none[2] = {false, false}, all[2] = {true, true};
  // The flags are per dimension. With both false, peak 2 stays rejected (state 3) although
  // coherence 1 gains a frequency; with both true, the same move turns it free (state 2).
  ass_peak(a, P(1), 1, none);
  EXPECT_EQ(P(2).state, 3);
  // Taking peak 1 off leaves coherence 1 without a frequency, so the next assignment meets it as
  // new again.
  reset_peakass(a, P(1));
  ass_peak(a, P(1), 1, all);
  EXPECT_EQ(P(2).state, 2);
  check_invariants(pr.d);
  // A coherence that already has a frequency frees nothing.
  reject_peakass(a, P(2));
  reset_peakass(a, P(1));
  const bool* f = all;
  ass_peak(a, P(1), 1, f);
  EXPECT_EQ(P(2).state, 2);
}

TEST(AssignMoves, ResetPeaksFreesPeaksOfReleasedCoherences) {
  Problem pr(kPeaks, 2);
  auto& P = pr.d.exppeaks.peaks;
  P(2).cohs(1) = 1;
  pr.d.cohs.cohs(1).expPeaks.push_back(2);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  const bool all[2] = {true, true};
  ass_peak(a, P(1), 1, all);
  ass_peak(a, P(2), 2, all);
  const bool keepAll[2] = {true, true};
  // A true flag keeps the coherence of that dimension, so peak 2, which shares H with peak 1,
  // stays assigned.
  reset_peaks(a, P(1), keepAll);
  EXPECT_EQ(P(2).state, 1);
  check_invariants(pr.d);
  ass_peak(a, P(1), 1, all);
  // Index 0 is dimension 1, the shared H. Releasing it must take peak 2 off its measured peak as
  // well, although only peak 1 is passed in.
  const bool releaseH[2] = {false, true};
  reset_peaks(a, P(1), releaseH);
  EXPECT_EQ(P(1).state, 2);
  EXPECT_EQ(P(2).state, 2);
  check_invariants(pr.d);
}

TEST(AssignMoves, RejectOfAnAssignedPeakStops) {
  Problem pr(kPeaks, 1);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  const bool all[2] = {true, true};
  ass_peak(a, pr.d.exppeaks.peaks(1), 1, all);
  // The death test runs the call in a child process, so the exit does not end the test program.
  // The empty pattern accepts whatever is written to stderr.
  EXPECT_EXIT(reject_peakass(a, pr.d.exppeaks.peaks(1)), testing::ExitedWithCode(1), "");
}

TEST(AssignMoves, RebuildOfZerosLeavesEveryPeakFree) {
  Problem pr(kPeaks, 3);
  pr.d.ass.alloc(3, 2);
  // Column 1 holds the expected peak and column 2 its measured peak, with 0 for unassigned.
  for (int k = 1; k <= 3; ++k) pr.d.ass(k, 1) = k, pr.d.ass(k, 2) = 0;
  assign a;
  init_assign(a, pr.d);
  // No init_peaklists call comes first: the rebuild has to fill the free list itself, which the
  // size check below confirms.
  rebuild_ass(a);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(pr.d.exppeaks.peaks(k).state, 2);
  int n = 0;
  peaklist_class::get_size(a.freelist, n);
  EXPECT_EQ(n, 3);
  check_invariants(pr.d);
  // Rows 1 and 3 now name the same measured peak, giving it two entries, while row 2 keeps its 0
  // and stays free.
  pr.d.ass(1, 2) = 3;
  pr.d.ass(3, 2) = 3;
  rebuild_ass(a);
  check_invariants(pr.d);
  EXPECT_EQ(pr.d.spectra.specs(1).nAss(3), 2);
  EXPECT_EQ(pr.d.exppeaks.peaks(2).state, 2);
}

TEST(Select, Table) {
  struct Case {
    std::vector<double> w;
    double u;
    int want;
  } cases[] = {
      {{0, 0, 5}, 0.0, 2},  {{0, 0, 5}, 0.1, 3}, {{0, 0, 5}, 0.999, 3}, {{1, 0, 0}, 0.0, 1},
      {{1, 0, 0}, 0.99, 1}, {{1, 1}, 0.25, 1},  {{1, 1}, 0.75, 2},     {{1, 2, 3, 4}, 0.5, 3},
      {{1, 2, 3, 4}, 0.05, 1}, {{1, 2, 3, 4}, 0.25, 2},
  };
  // The draw u is scaled by the sum of the weights and located in their running sum: for {1, 2, 3,
  // 4} and u = 0.5 the target is 5, past 1 + 2 = 3 but within 6, so entry 3. At u = 0 the result
  // for {0, 0, 5} is entry 2, although its weight is zero.
  for (const Case& c : cases) EXPECT_EQ(select_u(c.w, c.u), c.want) << c.u;
  // The start value of -1 shows that select really writes 0 for an empty list.
  int idx = -1;
  select({}, idx);
  EXPECT_EQ(idx, 0);
  // A restart repeats the sequence, so if select drew a number, the urand2 call at the end would
  // return the second value instead of the first.
  urand2_restart();
  const double before = urand2();
  urand2_restart();
  select({7.0}, idx);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(urand2(), before);  // no draw for one weight
}

TEST(WriteFiles, AssignmentFileColumns) {
  datastruct d;
  d.ass.alloc(3, 2);
  const int m[3] = {5, 0, 12};
  for (int k = 1; k <= 3; ++k) d.ass(k, 1) = k, d.ass(k, 2) = m[k - 1];
  writefiles_class::write_ass(d, "i40_ass_test.txt");
  std::ifstream in("i40_ass_test.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  // The columns are 6 and 8 characters wide, and an unassigned peak still gets its row with 0.
  EXPECT_EQ(ss.str(), "     1       5\n     2       0\n     3      12\n");
  std::remove("i40_ass_test.txt");
}

TEST(WriteFiles, ProtLinesAndRoundTrip) {
  Problem pr(kPeaks, 2);
  coh& h = pr.d.cohs.cohs(3);
  h.active = true;
  // The file keeps three decimals, so this value is read back as 8.25 exactly.
  h.freq = 8.2501;
  h.resNr = 2;
  pr.d.cohs.cohs(1).active = false;
  // An inactive coherence is written as 999.000 even though it has a frequency; coherence 2 covers
  // the other case, active but without one.
  pr.d.cohs.cohs(1).freq = 8.0;
  pr.d.cohs.cohs(2).active = true;
  pr.d.cohs.cohs(2).freq = kNoFreq;
  pr.d.cohs.cohs(4).name = "QQD  ";
  pr.d.cohs.cohs(4).active = true;
  pr.d.cohs.cohs(4).freq = 119.5;
  {
    Capture cap;
    writefiles_class::write_prot(pr.d, "i40_test.prot");
  }
  std::ifstream in("i40_test.prot");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "     3   8.250  0.000 H        2");
  EXPECT_EQ(lines[0].substr(7, 7), "999.000");
  EXPECT_EQ(lines[1].substr(7, 7), "999.000");
  EXPECT_EQ(lines[3].substr(22, 4), "QQD ");
  shiftlist sl;
  {
    Capture cap;
    readfiles_class::init_prot(sl, "i40_test.prot");
  }
  std::remove("i40_test.prot");
  // The two 999.000 lines count as entries too, so line numbers and coherence ids still match
  // after reading.
  ASSERT_EQ(sl.nr, 4);
  EXPECT_DOUBLE_EQ(sl.shift(3), 8.25);
  EXPECT_EQ(sl.resnr(3), 2);
  EXPECT_DOUBLE_EQ(sl.shift(4), 119.5);
  EXPECT_DOUBLE_EQ(sl.dev(4), 0.0);
}

TEST(ChoicePeaks, RejectedPeaksStaleNumbersEmptyTheList) {
  Problem pr(kPeaks, 3);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  for (int k = 1; k <= 3; ++k) peaklist_class::add_peak(a.rejectedlist, k);  // all still free
  const double before = factors().rej;
  // Numbers whose peak is not in the rejected state are dropped while searching. With no peak
  // chosen, the threshold factor must stay as it was.
  EXPECT_EQ(get_rejexppeak(a), nullptr);
  EXPECT_EQ(factors().rej, before);
  int n = 0;
  peaklist_class::get_size(a.rejectedlist, n);
  EXPECT_EQ(n, 0);
}

TEST(ChoicePeaks, HundredPutBacks) {
  Problem pr(kPeaks, 3);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  auto& P = pr.d.exppeaks.peaks;
  // Weights of 0 never pass a positive threshold: after 100 put-backs the
  // 101st rejected peak is returned all the same.
  for (int k = 1; k <= 3; ++k) P(k).weight = -1.0, reject_peakass(a, P(k));
  factors().rej = 1.0;
  exppeak* e = get_rejexppeak(a);
  ASSERT_NE(e, nullptr);
  // Peaks are taken from the front and put back at the end, so the order is 1, 2, 3, 1 and so on;
  // 101 % 3 = 2 makes the 101st peak number 2.
  EXPECT_EQ(e->id, 101 % 3 == 0 ? 3 : 101 % 3);
  EXPECT_DOUBLE_EQ(factors().rej, 0.949999988079071);
  // The degenerate choice loses the number it took and returns none.
  Problem q(kPeaks, 3);
  assign b;
  init_assign(b, q.d);
  init_peaklists(b);
  const bool all[2] = {true, true};
  auto& Q = q.d.exppeaks.peaks;
  for (int k = 1; k <= 3; ++k) Q(k).weight = -1.0;
  // All three share measured peak 1, so each one qualifies as degenerate and only the weights can
  // turn it down.
  ass_peak(b, Q(1), 1, all);
  ass_peak(b, Q(2), 1, all);
  ass_peak(b, Q(3), 1, all);
  factors().deg = 1.0;
  EXPECT_EQ(get_degexppeak(b), nullptr);
  EXPECT_DOUBLE_EQ(factors().deg, 0.800000011920929);
  int n = 0;
  peaklist_class::get_size(b.assignedlist, n);
  EXPECT_EQ(n, 2);
}

TEST(ChoicePeaks, DegeneratePeakAloneIsNeverTaken) {
  Problem pr(kPeaks, 3);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  const bool all[2] = {true, true};
  auto& P = pr.d.exppeaks.peaks;
  ass_peak(a, P(1), 1, all);
  ass_peak(a, P(2), 2, all);
  ass_peak(a, P(3), 2, all);
  for (int k = 1; k <= 3; ++k) P(k).weight = 1.0;
  // With weights of 1 a threshold this small hardly rejects anything, so peak 1 is ruled out by
  // being alone on its measured peak. Peaks 2 and 3 share one, and either may be returned.
  factors().deg = 1e-9;
  exppeak* e = get_degexppeak(a);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->id, 1);
}

TEST(ChoicePeaks, SelPeakBoxPrefersFreePeaks) {
  Problem pr({{8.0, 120.0}, {8.01, 120.1}, {9.5, 100.0}}, 2);
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  const bool all[2] = {true, true};
  // Expected peak 2 occupies measured peak 1, the one that lies exactly on the expected shifts, so
  // choosing by distance alone would give the wrong answer.
  ass_peak(a, pr.d.exppeaks.peaks(2), 1, all);
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> fixed;
  box.alloc(2, 2), measf.alloc(2), tol.alloc(2), expf.alloc(2), fixed.alloc(2);
  box(1, 1) = 7.9, box(1, 2) = 8.1, box(2, 1) = 119.0, box(2, 2) = 121.0;
  for (int d = 1; d <= 2; ++d) {
    measf(d) = kNoFreq, tol(d) = 0.1, fixed(d) = true;
    expf(d) = value{d == 1 ? 8.0 : 120.0, 1.0, true};
  }
  // Both dimensions fixed: the box holds peak 1 (occupied) and 2 (free).
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sel_peak(a, box, 1, expf, measf, tol, fixed), 2);
  // A box with nothing in it.
  box(1, 1) = 5.0, box(1, 2) = 6.0;
  // Measured peaks are numbered from 1, so 0 means that none was found.
  EXPECT_EQ(sel_peak(a, box, 1, expf, measf, tol, fixed), 0);
}

TEST(LocalPass, FirstPlacementIsNotCounted) {
  Problem pr(kPeaks, 3);
  for (int c = 1; c <= 6; ++c) pr.d.cohs.cohs(c).active = true;
  assign a;
  init_assign(a, pr.d);
  Capture cap;
  // Zero steps still place every expected peak, yet both counters must report 0 of 0.
  run_ass(a, 0);
  const std::string out = cap.str();
  EXPECT_EQ(out, " accepted  0 of  0\n changed  0 of  0\n");
  check_invariants(pr.d);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(pr.d.exppeaks.peaks(k).state, 1) << k;
}

TEST(KeepDecision, ThresholdAndStatisticsLine) {
  Problem pr(kPeaks, 1);
  for (int c = 1; c <= 2; ++c) {
    pr.d.cohs.cohs(c).meanScore = -1.0;
    pr.d.cohs.cohs(c).varScore = 4.0;
  }
  assign a;
  init_assign(a, pr.d);
  init_peaklists(a);
  switchstats& st = stats_coh2();
  // The statistics outlive a single assign object, so they are cleared to make the expected
  // average start from 0.
  st = switchstats{};
  bool keep[2] = {true, true};
  // Neither coherence holds a frequency: none kept, none counted as released.
  EXPECT_EQ(switch_coh(a, pr.d.exppeaks.peaks(1), keep), 0);
  EXPECT_FALSE(keep[0]);
  EXPECT_FALSE(keep[1]);
  double z[2], avg = 0.0;
  // A score is normalised as (scoreCorr - meanScore) / sqrt(varScore), here (scoreCorr + 1) / 2.
  for (int c = 1; c <= 2; ++c) z[c - 1] = (pr.d.cohs.cohs(c).scoreCorr + 1.0) / 2.0;
  // The running average moves with weight 0.05 * 0.2 = 0.01 towards a higher value and 0.04
  // towards a lower one. The second coherence is compared with the average already updated by the
  // first, so the order matters.
  const double q = 0.05000000074505806 * 0.20000000298023224;
  for (double x : z) {
    const double w = x > avg ? q : 0.05000000074505806 - q;
    avg = avg * (1.0 - w) + x * w;
  }
  EXPECT_DOUBLE_EQ(st.AVG, avg);
  // C counts calls, not coherences: two values went into AVG, but C is 1.
  EXPECT_EQ(st.C, 1);
  // The next call brings the count to 50000 and prints nothing; the one after it prints the line
  // and sets C back to 0, while AVG carries on.
  st.C = 49999;
  {
    Capture cap;
    switch_coh2(a, pr.d.exppeaks.peaks(1), keep);
    EXPECT_EQ(cap.str(), "");
    switch_coh2(a, pr.d.exppeaks.peaks(1), keep);
    EXPECT_EQ(cap.str().rfind(" avg", 0), 0u) << cap.str();
  }
  EXPECT_EQ(st.C, 0);
  EXPECT_NE(st.AVG, 0.0);
  // switch_coh1 keeps statistics of its own.
  stats_coh1() = switchstats{};
  pr.d.cohs.cohs(1).meanLoss = pr.d.cohs.cohs(2).meanLoss = 1.0;
  switch_coh1(a, pr.d.exppeaks.peaks(1), keep);
  EXPECT_EQ(stats_coh1().C, 1);
  EXPECT_EQ(st.C, 0);
}
