// The score tables' kernels, the score of one coherence on a one-dimensional
// hydrogen spectrum, the running statistics of score_all, the totals of
// score_ass and the population score of an empty range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assign/freeline.h"
#include "assign/scoring.h"
#include "capture.h"

namespace {

const double kPt = 1.0 / (100.0 * 2.5066280364990234);
const double kU = 0.00125;  // sigma / 100 over a window of 8 sigma
const double kN = 1.0010000467300415;

double mix(double g, double u) { return g / kN + (1.0 - 1.0 / kN) * u; }
// The same for a window holding r > 1 peaks per expected one.
double mixr(double g, double u, double r) { return g / r + (1.0 - 1.0 / r) * u; }

// One spectrum of one hydrogen dimension with peaks at the given shifts;
// coherences 1..n (H of residues 1..n, shift 8.0, no deviation), each with
// one expected peak (1..n).
struct Problem {
  datastruct d;
  Problem(const std::vector<double>& shifts, int ncoh) {
    Capture cap;
    d.spectra.nSpecs = 1;
    d.spectra.specs.alloc(1);
    const int types[1] = {1}, perm[1] = {1};
    spec& s = d.spectra.specs(1);
    spec_class::init_spec(s, 1, "H1D", types, 1, perm, int(shifts.size()));
    for (double f : shifts) spec_class::add_specpeak(s, &f);
    spec_class::sort_peaks(s);
    d.cohs.nCohs = ncoh;
    d.cohs.cohs.alloc(ncoh);
    allexppeaks_class::init_allexppeaks(d.exppeaks, ncoh, 1);
    for (int c = 1; c <= ncoh; ++c) {
      atom a;
      const double stat[4] = {8.0, 0.0, 0, 0};
      atom_class::init_atom(a, c, 1, 1, 1, 0, stat, "H");
      coh_class::init_coh(d.cohs.cohs(c), c, c, a, 1);
      coh_class::init_measfspec(d.cohs.cohs(c), 1);
      exppeak& e = d.exppeaks.peaks(c);
      exppeak_class::init_exppeak(e, c, 1, 1.0, 1);
      exppeak_class::add_cohtopeak(e, c, 1);
      coh_class::add_exppeak(d.cohs.cohs(c), c, 1, 1);
    }
    score_class::calc_cohexppeaksinspec(d);
  }
  // Assigns expected peak e to measured peak p and gives its coherence the
  // frequency f.
  void assign(int e, int p, double f) {
    spec& s = d.spectra.specs(1);
    d.exppeaks.peaks(e).measPeak = p;
    s.nAss(p) += 1;
    peaklist_class::add_peak(s.linkList(p), e);
    coh& h = d.cohs.cohs(e);
    h.freq = f;
    h.measFreq(1) = f;
    h.nAssPeaks(1) = 1;
  }
};

}  // namespace

TEST(ScoreTables, MixtureAndBestScore) {
  EXPECT_DOUBLE_EQ(score_class::get_pall(1.0, 0.0, 4.0), 0.25);
  EXPECT_DOUBLE_EQ(score_class::get_pall(1.0, 0.0, 1.0), 1.0 / kN);
  EXPECT_DOUBLE_EQ(score_class::get_pall(1.0, 0.0, 0.0), 1.0 / kN);
  for (double x : {0.0, 0.5, 1.0}) EXPECT_NEAR(score_class::best_assdim(x), 0.000686, 5e-7) << x;
  EXPECT_NEAR(score_class::best_assdim(1e9), std::log(kPt / double(0.00125f)), 1e-8);
  EXPECT_NEAR(std::log(kPt / double(0.00125f)), 1.1605, 1e-4);
  // the far limit of a foreign peak: ln(1 / (1 - 1/1.001))
  EXPECT_NEAR(std::log(kU / score_class::get_pall(0.0, kU, 1.0)), 6.909, 5e-4);
  EXPECT_NEAR(score_class::erfcc(0.0), 1.0, 1e-7);
  EXPECT_NEAR(score_class::erfcc(1.0), std::erfc(1.0), 1.2e-7);
  EXPECT_NEAR(score_class::erfcc(-0.5), std::erfc(-0.5), 1.2e-7);
}

TEST(CohScore, OwnPeakAtTheCoherenceFrequency) {
  Problem p({8.0}, 1);
  p.assign(1, 1, 8.0);
  score_class::update_cohscore(p.d, 1);
  const coh& h = p.d.cohs.cohs(1);
  EXPECT_NEAR(h.score, 0.000686, 5e-7);
  EXPECT_NEAR(h.score, std::log(kPt / mix(kPt, kU)), 1e-12);
  EXPECT_DOUBLE_EQ(h.partAss, 1.0);
  EXPECT_DOUBLE_EQ(h.scoreCorr, 1.0);  // partAss / pSum
  EXPECT_DOUBLE_EQ(h.partDev, 0.0);    // one spectrum only
  EXPECT_DOUBLE_EQ(h.partFreq, 0.0);   // no deviation
  EXPECT_DOUBLE_EQ(h.partDegen, 0.0);
}

TEST(CohScore, ForeignPeakInTheWindow) {
  // coherence 2's peak at 8.02 lies in coherence 1's window [7.97, 8.03]:
  // two peaks for one expected, r = 2
  Problem p({8.0, 8.02}, 2);
  p.assign(1, 1, 8.0);
  p.assign(2, 2, 8.02);
  score_class::update_cohscore(p.d, 1);
  const coh& h = p.d.cohs.cohs(1);
  const double sigma = double(0.03f) * 0.25;
  const double z = (8.02 - 8.0) / sigma;
  const double g = kPt * std::exp(-0.5 * z * z);
  const double foreign = std::log(kU / mixr(g, kU, 2.0));
  EXPECT_NEAR(h.partDegen, foreign, 1e-9);
  EXPECT_NEAR(h.score, std::log(kPt / mixr(kPt, kU, 2.0)) + foreign, 1e-9);
  EXPECT_DOUBLE_EQ(h.partAss, 1.0);
}

TEST(CohScore, EmptyAndAbsentWindows) {
  const double sigma = double(0.03f) * 0.25;
  const double tol = double(0.03f);
  const double gt = kPt * std::exp(-(tol / sigma) * 0.5 * (tol / sigma));
  // own peak above the window, another below: the search answers empty, the
  // missing peak costs
  {
    Problem p({7.5, 8.5}, 1);
    p.assign(1, 2, 8.0);
    score_class::update_cohscore(p.d, 1);
    EXPECT_NEAR(p.d.cohs.cohs(1).score, std::log(gt / mix(gt, kU)), 1e-9);
    EXPECT_DOUBLE_EQ(p.d.cohs.cohs(1).scoreCorr, 0.0);
  }
  // nothing below the window's end: the answer is absent, nothing is charged
  {
    Problem p({8.5}, 1);
    p.assign(1, 1, 8.0);
    score_class::update_cohscore(p.d, 1);
    EXPECT_DOUBLE_EQ(p.d.cohs.cohs(1).score, 0.0);
  }
  // no frequency: all zero
  {
    Problem p({8.0}, 1);
    Capture cap;
    score_class::update_cohscore(p.d, 1);
    const coh& h = p.d.cohs.cohs(1);
    EXPECT_DOUBLE_EQ(h.score, 0.0);
    EXPECT_DOUBLE_EQ(h.scoreCorr, 0.0);
  }
}

TEST(CohScoreDeathTest, AssignedPeaksWithoutWeightStop) {
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        Problem p({8.0}, 1);
        p.assign(1, 1, 8.0);
        p.d.exppeaks.peaks(1).existProb = 0.0;
        score_class::update_cohscore(p.d, 1);
      },
      testing::ExitedWithCode(1), "cAssPAll is 0 +1 8 0\n \\*\\*\\* ERROR: Assigned peaks of coherence 1 H 1");
}

TEST(ScoreAll, RunningStatisticsAndTotals) {
  Problem p({8.0}, 2);
  p.assign(1, 1, 8.0);
  coh& h = p.d.cohs.cohs(1);
  h.meanScore = 0.5;
  h.nScoreStat = 9;
  double total = 0.0, sig = 0.0;
  {
    Capture cap;
    score_class::score_all(p.d, total, sig);
    EXPECT_EQ(cap.str(), " Score all\n end Score all\n");
  }
  EXPECT_EQ(h.nScoreStat, 10);
  EXPECT_EQ(h.meanScore, 0.5);  // a = 1.0 exactly at the tenth update
  EXPECT_NEAR(total, std::log(kPt / mix(kPt, kU)) / 2, 1e-12);  // over all coherences
  EXPECT_DOUBLE_EQ(sig, total);
  {
    Capture cap;
    score_class::score_all(p.d, total, sig);
  }
  const double a = 0.9900000095367432;
  EXPECT_DOUBLE_EQ(h.meanScore, 1.0 * (1.0 - a) + 0.5 * a);
  EXPECT_EQ(double(0.9f + 0.01f * 10.0f), 1.0);
}

TEST(ScoreAss, PartsOverAllCoherences) {
  Problem p({8.0}, 2);
  p.assign(1, 1, 8.0);
  p.d.cohs.cohs(2).active = false;  // still counted in the divisor
  double total = 0.0;
  Capture cap;
  score_class::score_ass(p.d, total);
  const double s = std::log(kPt / mix(kPt, kU));
  EXPECT_NEAR(total, s / 2, 1e-12);
  EXPECT_EQ(cap.str(), " partcoh " + freeline::real(s) +
                           "\n partAss, partDegen, partPeak, partFreq, partDev\n  0.500   0.000   0.000   0.000   0.000 \n");
}

TEST(ScorePop, EmptyRangeWritesNoMember) {
  Problem p({8.0}, 1);
  datastruct_class::init_populationdata(p.d, 3);
  p.d.popScoreSig.fill(7.0);
  Capture cap;
  score_class::score_pop(p.d, 3, 2);
  EXPECT_EQ(cap.str().substr(0, 9), "  3 2 0\n ");
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(p.d.popScoreSig(k), 7.0);
}
