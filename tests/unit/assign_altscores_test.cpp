// The alternative coherence scores from the spectrum tables, the
// frequency-only score and the correlation monitor.
#include <gtest/gtest.h>

#include <string>

#include "assignfixture.h"

namespace {

using namespace score_class;

// Residues 1 and 2 with their expected peaks both on measured peak 1; the
// tables give bonusCoh(d, k) = 10 k and penDegen(d, k) = -20 k.
struct Shared : HNProblem {
  assign a;
  Shared() : HNProblem({{8.0, 120.0}, {9.0, 100.0}}, 2) {
    spec& s = d.spectra.specs(1);
    s.bonusCoh.alloc(2, 16), s.penDegen.alloc(2, 16), s.bonusDevMean.alloc(2);
    for (int dd = 1; dd <= 2; ++dd) {
      for (int k = 1; k <= 16; ++k) s.bonusCoh(dd, k) = 10.0 * k, s.penDegen(dd, k) = -20.0 * k;
      s.bonusDevMean(dd) = 0.3;
    }
    s.bonusPeak = 2.0;
    s.numDegPeaks.alloc(2);
    s.numDegPeaks(1) = 2, s.numDegPeaks(2) = 1;
    assign_class::init_assign(a, d);
    assign_class::init_peaklists(a);
    const bool all[2] = {true, true};
    assign_class::ass_peak(a, d.exppeaks.peaks(1), 1, all);
    assign_class::ass_peak(a, d.exppeaks.peaks(2), 1, all);
    for (int c = 1; c <= 4; ++c) {
      coh& h = d.cohs.cohs(c);
      h.bonusFreq = 0.7, h.sumPeak = 0.0, h.nExpPeaks = 1, h.maxScore = -1e9;
    }
  }
  coh& H() { return d.cohs.cohs(1); }
};

}  // namespace

TEST(AltScores, Step) {
  const double acc = 0.4;
  const struct {
    double dev;
    int step;
  } cases[] = {{0.0, 1}, {acc / 32, 1}, {acc / 16, 2}, {-acc / 16, 2}, {acc / 2, 9},
               {acc * 14.99 / 16, 15}, {acc * 15 / 16, 16}, {acc, 16}, {3 * acc, 16}};
  for (auto c : cases) EXPECT_EQ(score_step(c.dev, acc), c.step) << c.dev;
  EXPECT_EQ(score_step(0.03 / 16, 0.03), 2);
  EXPECT_EQ(score_step(0.25 * 15 / 16, 0.25), 16);
  // A spectrum picked with zero (or negative) tolerance: exact agreement is
  // step 1, any deviation the last step, never an undefined conversion.
  EXPECT_EQ(score_step(0.0, 0.0), 1);
  EXPECT_EQ(score_step(0.01, 0.0), 16);
  EXPECT_EQ(score_step(-0.01, -0.4), 16);
}

// The H coherence of residue 1: own term 10 / 2, foreign term -20 / 2 from
// residue 2's peak on the same measured peak, frequency term 0.7 (exactly
// on the expected shift), deviation term 0.3, peak term 2 / 2.
TEST(AltScores, OrgAddsAllTerms) {
  Shared p;
  update_cohscoreorg(p.d, 1);
  EXPECT_DOUBLE_EQ(p.H().score, 0.7 + 0.3);
  EXPECT_DOUBLE_EQ(p.H().scoreCorr, 0.7 + 0.3 + 5.0 - 10.0 + 1.0);
  EXPECT_DOUBLE_EQ(p.d.exppeaks.peaks(1).peakScore, 10.0 + 1.0);
  EXPECT_DOUBLE_EQ(p.d.exppeaks.peaks(2).peakScore, -20.0);
  EXPECT_DOUBLE_EQ(p.H().maxScore, p.H().scoreCorr);
}

TEST(AltScores, NewdegCountsSharedPeaks) {
  Shared p;
  update_cohscorenewdeg(p.d, 1);
  coh& h = p.H();
  EXPECT_EQ(h.nShared, 1);
  EXPECT_EQ(h.nOwn, 0);
  EXPECT_EQ(h.nForeign, 0);
  EXPECT_EQ(h.nInWindow, 1);
  EXPECT_DOUBLE_EQ(h.partAss, 5.0);
  EXPECT_DOUBLE_EQ(h.partDegen, -10.0);
  EXPECT_DOUBLE_EQ(h.partPeak, 1.0);
  EXPECT_DOUBLE_EQ(h.partFreq, 0.7);
  EXPECT_DOUBLE_EQ(h.partDev, 0.3);
  EXPECT_DOUBLE_EQ(h.sumScore, 10.0 - 20.0 + 1.0);
  EXPECT_EQ(h.nAssExp, 1);
  EXPECT_EQ(h.nDegAss, 1);
  EXPECT_DOUBLE_EQ(p.d.exppeaks.peaks(1).peakScoreAss, 10.0);
  EXPECT_DOUBLE_EQ(p.d.exppeaks.peaks(1).peakScoreBonus, 1.0);
  EXPECT_DOUBLE_EQ(p.d.exppeaks.peaks(2).peakScoreDegen, -20.0);
  // The counters of assigned expected peaks go on over calls.
  update_cohscorenewdeg(p.d, 1);
  EXPECT_EQ(h.nAssExp, 2);
  EXPECT_EQ(h.nShared, 1);
}

TEST(AltScores, TestAndLocalTakeOwnTermsOnly) {
  Shared p;
  coh& h = p.H();
  h.score = 42.0;
  update_cohscorelocal(p.d, 1);
  EXPECT_DOUBLE_EQ(h.scoreCorr, 5.0);
  EXPECT_DOUBLE_EQ(h.score, 42.0);
  update_cohscoretest(p.d, 1);
  EXPECT_DOUBLE_EQ(h.scoreCorr, 5.0);
  EXPECT_DOUBLE_EQ(h.partAss, 5.0);
  EXPECT_DOUBLE_EQ(h.score, 0.0);
  EXPECT_EQ(h.nOwn, 1);
  EXPECT_EQ(h.nInWindow, 1);
}

// The final rule: (T - sumPeak) / nExpPeaks; maxScore only grows.
TEST(AltScores, FinalRuleAndMaxScore) {
  Shared p;
  coh& h = p.H();
  h.sumPeak = 1.0, h.nExpPeaks = 2, h.maxScore = 100.0;
  update_cohscorelocal(p.d, 1);
  EXPECT_DOUBLE_EQ(h.scoreCorr, (5.0 - 1.0) / 2);
  EXPECT_DOUBLE_EQ(h.maxScore, 100.0);
  h.nExpPeaks = 0, h.maxScore = -100.0;
  update_cohscorelocal(p.d, 1);
  EXPECT_DOUBLE_EQ(h.scoreCorr, 5.0);
  EXPECT_DOUBLE_EQ(h.maxScore, 5.0);
}

// Without an own peak in the spectrum (dimOf -1) there is no deviation
// term; a coherence without a frequency scores T = 0.
TEST(AltScores, NoOwnPeakNoDeviation) {
  Shared p;
  coh& n4 = p.d.cohs.cohs(4);  // N of residue 2: its peak lies at 120.0
  update_cohscoreorg(p.d, 4);
  EXPECT_DOUBLE_EQ(n4.score, 0.7 + 0.3);
  coh& free = p.d.cohs.cohs(3);
  free.freq = kNoFreq;
  free.sumPeak = 2.0;
  update_cohscoreorg(p.d, 3);
  EXPECT_DOUBLE_EQ(free.score, 0.0);
  EXPECT_DOUBLE_EQ(free.scoreCorr, -2.0);
  // A coherence whose only peak was moved away has no own term: no dimOf.
  assign_class::reset_peakass(p.a, p.d.exppeaks.peaks(1));
  coh& h = p.H();
  h.freq = 8.0;
  h.measFreq(1) = 8.0;
  update_cohscoreorg(p.d, 1);
  EXPECT_DOUBLE_EQ(h.score, 0.7);
}

TEST(AltScores, FreqFallsBackToExpected) {
  Shared p;
  coh& h = p.H();
  h.freq = 8.5, h.expFreq = 8.0, h.expDev = 0.5;
  h.fixSet = true, h.fixFreq = 9.0, h.fixDev = 0.0;
  update_cohscorefreq(p.d, 1);
  EXPECT_DOUBLE_EQ(h.score, 0.7 - 0.5);
  h.fixDev = 0.25;  // fixed first: z = 2
  update_cohscorefreq(p.d, 1);
  EXPECT_DOUBLE_EQ(h.score, 0.7 - 2.0);
  h.freq = kNoFreq;
  update_cohscorefreq(p.d, 1);
  EXPECT_DOUBLE_EQ(h.score, 0.0);
}

TEST(AltScores, CorrPrintsOnThe1001stCall) {
  Capture cap;
  for (int i = 1; i <= 1000; ++i) corr_score(i, 2.0 * i + 1.0);
  EXPECT_EQ(cap.str(), "");
  corr_score(5.0, -1e9);  // not stored
  EXPECT_EQ(cap.str(), "CORR   1.000\n");
  for (int i = 1; i <= 1000; ++i) corr_score(i, -3.0 * i);
  EXPECT_EQ(cap.str(), "CORR   1.000\n");
  corr_score(0.0, 0.0);
  EXPECT_EQ(cap.str(), "CORR   1.000\nCORR  -1.000\n");
}
