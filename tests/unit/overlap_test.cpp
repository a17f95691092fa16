// Peak-overlap scores: density and overlap factors against hand values, the
// kernels at and around the tolerance, the dimension atom rule and admission,
// the Monte Carlo routines against their straightforward form, repeatability,
// the block generator, and the assertion report.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "labelling/overlap.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "tests/driver/overlapref.h"
#include "tests/unit/capture.h"

namespace {

// Two residues' worth of atoms: N H CA HA per residue, the protons bound to
// the heavy atom before them; three peaks (HA, H) with dimension 3 on N.
// Peaks 1 and 2 stand for the same atoms, peak 3 for the second residue.
struct Overlap : ::testing::Test {
  // Rebuilds all the shared state a test may have changed; SelfTestsNeedTheirData also calls it by
  // hand between its cases. The shifts must be filled before the peaks, because peak() copies its
  // positions from them.
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    clrarg();
    Telvadata& d = telvadata;
    d.na = 8;
    d.iah.alloc(8), d.asel.alloc(8), d.cstat.alloc(6, 8), d.ncstat.alloc(8), d.shift.alloc(8, 1);
    const double mean[8] = {120, 8.2, 56, 4.3, 118, 8.0, 55, 4.1};
    const double sd[8] = {3, 0.5, 2, 0.4, 3, 0.5, 2, 0.4};
    // Peaks 1 and 3 lie 4.3 - 4.0 = 0.3, 8.3 - 8.72 = -0.42 and 121 - 119.72 = 1.28 apart, the
    // distances behind the hand values further down. They differ from the distances of the means,
    // so a routine that used the means would be noticed.
    const double meas[8] = {121, 8.3, 56, 4.3, 119.72, 8.72, 55, 4.0};
    for (int a = 1; a <= 8; ++a) {
      // Even atoms are protons bound to the atom just before them; odd atoms are heavy and get 0.
      d.iah(a) = a % 2 == 0 ? a - 1 : 0;
      d.asel(a) = true;
      d.cstat(1, a) = mean[a - 1], d.cstat(2, a) = sd[a - 1];
      d.ncstat(a) = 100;
      d.shift(a, 1) = meas[a - 1];
    }
    d.npkl = 1;
    d.ndim.alloc(1);
    d.ndim(1) = 3;
    setpeaks(3);
    peak(1, 4, 2), peak(2, 4, 2), peak(3, 8, 6);
  }
  void TearDown() override {
    // telvadata is global, so the counts go back to zero lest a later test take these atoms and
    // peaks for its own.
    telvadata.npeaks = telvadata.npkl = telvadata.na = 0;
    clrerr();
  }
  static void setpeaks(int n) {
    Telvadata& d = telvadata;
    d.npeaks = n;
    d.ipa.alloc(2, n), d.ppm.alloc(4, n), d.psel.alloc(n);
  }
  static void peak(int p, int a1, int a2) {
    Telvadata& d = telvadata;
    d.ipa(1, p) = a1, d.ipa(2, p) = a2;
    // The third position is the shift of atom a2 - 1, which is the heavy atom only because the
    // fixture puts it right before its proton. a2 must therefore be an even atom.
    d.ppm(1, p) = d.shift(a1, 1), d.ppm(2, p) = d.shift(a2, 1), d.ppm(3, p) = d.shift(a2 - 1, 1);
    d.ppm(4, p) = kNoPpm;
    d.psel(p) = false;
  }
};

}  // namespace

TEST_F(Overlap, DensityAndFactorHandValues) {
  EXPECT_NEAR(scoreoverlap::mue(1, 1, 0.5), 1.0 / (0.5 * std::sqrt(2 * M_PI)), 1e-12);
  EXPECT_NEAR(scoreoverlap::mue(1, 1, 0.5), 0.797885, 1e-6);
  // A deviation of zero must give 0, not a division by zero.
  EXPECT_EQ(scoreoverlap::mue(1, 1, 0), 0.0);
  // The hand values fit a Gaussian whose variance is the sum of the squares of the last two
  // arguments: 1 + 1 = 2 gives exp(-1/4) / sqrt(2), and 0 + 1 gives exp(-0.0001 / 2) = 0.99995.
  // With both at zero the result is 0.
  EXPECT_NEAR(scoreoverlap::p_deg_k(1, 1, 1), std::exp(-0.25) / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(scoreoverlap::p_deg_k(1, 1, 1), 0.550695, 1e-6);
  EXPECT_NEAR(scoreoverlap::p_deg_k(0.01, 0, 1), 0.99995, 1e-6);
  EXPECT_EQ(scoreoverlap::p_deg_k(1, 0, 0), 0.0);
  EXPECT_EQ(scoreoverlap::absval(-2.5), 2.5f);
}

TEST_F(Overlap, KernelAtTheTolerance) {
  const double tol = single(0.4);
  EXPECT_EQ(scoreoverlapmc::ovonedim(tol, tol, 1), 0.0);  // equal: no overlap
  // The largest double below the tolerance still overlaps fully, which together with the line
  // above fixes the comparison as strictly less than.
  EXPECT_EQ(scoreoverlapmc::ovonedim(std::nextafter(tol, 0.0), tol, 1), 1.0);
  EXPECT_EQ(scoreoverlapmc::ovonedim(0, tol, 1), 1.0);
  // Mode 0 is the smooth kernel exp(-(dx / tol)^2 / 2): exp(-0.5) at the tolerance and exp(-0.005)
  // = 0.995012 at a tenth of it.
  EXPECT_DOUBLE_EQ(scoreoverlapmc::ovonedim(tol, tol, 0), std::exp(-0.5));
  EXPECT_NEAR(scoreoverlapmc::ovonedim(tol, tol, 0), 0.606531, 1e-6);
  EXPECT_NEAR(scoreoverlapmc::ovonedim(tol / 10, tol, 0), 0.995012, 1e-6);
  EXPECT_EQ(scoreoverlapmc::ovonedim(0, tol), 1.0);
  EXPECT_EQ(scoreoverlapmc::distinguish(tol, tol), scoreoverlapmc::ovonedim(tol, tol, 0));
}

TEST_F(Overlap, DimensionAtomRule) {
  Telvadata& d = telvadata;
  d.ipa(1, 3) = 8, d.ipa(2, 3) = 6;
  EXPECT_EQ(overlap::dimatom(1, 3), 8);
  EXPECT_EQ(overlap::dimatom(2, 3), 6);
  EXPECT_EQ(overlap::dimatom(3, 3), 5);  // heavy atom of the second atom
  EXPECT_EQ(overlap::dimatom(4, 3), 7);  // heavy atom of the first
  d.ipa(2, 3) = 5;                       // a heavy atom has no heavy atom entry
  EXPECT_EQ(overlap::dimatom(3, 3), 0);
  // Atom 0 means unassigned, so the lookup has to stop there and report 0 for the bound heavy atom
  // as well.
  d.ipa(2, 3) = 0;
  EXPECT_EQ(overlap::dimatom(2, 3), 0);
  EXPECT_EQ(overlap::dimatom(3, 3), 0);
}

TEST_F(Overlap, SelectionAndAdmission) {
  Telvadata& d = telvadata;
  struct Case {
    int unselected;  // atom with asel false (0 none)
    double ppm3;     // position of dimension 3
    bool psel, selected, admitted;
  };
  // Peak 3 uses atoms 8, 6 and 5. Deselecting 5 fails the test unless the position in dimension 3
  // is above 990, where 990.5 passes and 990.0 does not; deselecting 3 has no effect. The third
  // case shows that psel admits a peak whose atoms are not selected.
  const Case cases[] = {
      {0, 119.72, false, true, true},   {5, 119.72, false, false, false}, {5, 119.72, true, false, true},
      {5, 990.5, false, true, true},    {5, 990.0, false, false, false},  {3, 119.72, false, true, true},
  };
  for (const Case& c : cases) {
    // Atoms count from 1, so 0 as the deselected atom leaves them all selected.
    for (int a = 1; a <= d.na; ++a) d.asel(a) = a != c.unselected;
    d.ppm(3, 3) = c.ppm3;
    d.psel(3) = c.psel;
    EXPECT_EQ(scoreoverlap::checkatomselection(3), c.selected) << c.unselected << " " << c.ppm3;
    EXPECT_EQ(scoreoverlapmc::checkatomselection(3), c.selected);
    EXPECT_EQ(overlap::admitted(3), c.admitted) << c.unselected << " " << c.ppm3 << " " << c.psel;
  }
  // the test looks at the most recent list; without dimensions every peak passes
  d.asel(5) = false;
  d.npkl = 2;
  d.ndim.alloc(2);
  d.ndim(1) = 3, d.ndim(2) = 0;
  EXPECT_TRUE(overlap::selected(3));
  // a scored dimension without an atom keeps the peak out, whatever psel says
  d.ipa(2, 3) = 0;
  d.psel(3) = true;
  EXPECT_FALSE(overlap::admitted(3));
  // A peak that is not admitted scores exactly 0 instead of being compared with the others.
  EXPECT_EQ(scoreoverlapmc::calcpeakresolvedmc(3, 0.4, 0.4, 0.4, 5, 0, true), 0.0);
}

TEST_F(Overlap, AnalyticPairs) {
  Telvadata& d = telvadata;
  const Delta tol(0.03, 0.03, 0.03);
  // A peak never overlaps with itself, while peaks 1 and 2 name the same atoms and count as fully
  // overlapping.
  EXPECT_EQ(scoreoverlap::ovperdim(1, 1, tol, 1), 0.0);
  EXPECT_EQ(scoreoverlap::ovperdim(1, 2, tol, 1), 1.0);
  // without deviations the factor is exp(-dx^2 / (2 delta^2)) per dimension
  for (int a = 1; a <= d.na; ++a) d.cstat(2, a) = 0;
  const Delta wide(3, 3, 3);
  // The squares add up to 0.09 + 0.1764 + 1.6384 = 1.9048, so the factor is exp(-1.9048 / 18),
  // about 0.8996.
  double want = std::exp(-0.5 * (0.3 * 0.3 + 0.42 * 0.42 + 1.28 * 1.28) / 9);
  EXPECT_NEAR(scoreoverlap::ovperdim(1, 3, wide, 1), want, 1e-12);
  EXPECT_NEAR(scoreoverlapmc::ovperdim(1, 3, wide, 1, 0, d.shift), want, 1e-12);
  // The factors multiply, so one dimension with neither tolerance nor deviation brings the whole
  // product to 0.
  EXPECT_EQ(scoreoverlap::ovperdim(1, 3, Delta(3, 0, 3), 1), 0.0);
  // a list without dimensions: every pair of distinct peaks overlaps
  d.ndim(1) = 0;
  EXPECT_EQ(scoreoverlap::ovperdim(1, 3, wide, 1), 1.0);
  EXPECT_EQ(scoreoverlapmc::ovperdim(1, 3, wide, 1, 0, d.shift), 1.0);
}

TEST_F(Overlap, UnassignedPartnerDoesNotOverlap) {
  // Peaks 1 and 2 would otherwise score 1 for having the same atoms, so a result of 0 can only
  // come from the missing atom.
  telvadata.ipa(1, 2) = 0;
  const Delta wide(3, 3, 999);
  EXPECT_EQ(scoreoverlap::ovperdim(1, 2, wide, 1), 0.0);
  EXPECT_EQ(scoreoverlapmc::ovperdim(1, 2, wide, 1, 0, telvadata.shift), 0.0);
  EXPECT_EQ(scoreoverlapmc::mc_peak_overlap(1, 2, wide, 1, 10), 0.0);
}

TEST_F(Overlap, BlockGeneratorMatchesSingleCalls) {
  // fills of odd and even sizes across chunk borders, after a held-back
  // deviate and from seeds that re-seed, against the same calls one by one
  const int sizes[] = {1, 2, 513, 1, 1200, 7};
  for (int start : {-5, 0, 17}) {
    std::vector<double> one, block;
    std::vector<int> seeds;
    // Both runs begin with the same draw from the same seed, so that each starts with the same
    // deviate held back.
    int s = -3;
    gasdev(s);
    s = start;
    for (int size : sizes) {
      for (int k = 0; k < size; ++k) one.push_back(gasdev(s));
      seeds.push_back(s);
    }
    // One draw beyond the fills is compared as well, which shows that the block version leaves the
    // generator in the same state.
    double next = gasdev(s);
    int t = -3;
    gasdev(t);
    t = start;
    for (int m = 0; m < 6; ++m) {
      std::vector<double> part(sizes[m]);
      gasdev_fill(t, part.data(), sizes[m]);
      block.insert(block.end(), part.begin(), part.end());
      EXPECT_EQ(t, seeds[m]);
    }
    EXPECT_EQ(one, block) << start;
    EXPECT_EQ(gasdev(t), next);
  }
}

TEST_F(Overlap, MonteCarloMatchesStraightforwardForm) {
  Capture cap;
  const Delta tol(single(0.4), single(0.4), single(0.4));
  for (int i = 1; i <= 3; ++i)
    for (int modus : {0, 1}) {
      double fast = scoreoverlapmc::calcpeakresolvedmc(i, tol(1), tol(2), tol(3), 257, modus, true);
      // Compared exactly, not within a margin: the fast form has to use the same deviates and add
      // up in the same order as the reference.
      EXPECT_EQ(fast, reference_peakresolvedmc(i, tol, 257, modus, true)) << i << " " << modus;
    }
}

TEST_F(Overlap, RepeatableAfterUnrelatedDraws) {
  Capture cap;
  const Delta tol(single(0.4), single(0.6), 10);
  double a = scoreoverlapmc::mc_peak_overlap(1, 3, tol, 1, 500);
  double b = scoreoverlapmc::calcpeakresolvedmc(3, 3, 3, 999, 300, 0, true);
  // These draws disturb the shared generator, and their odd number can leave a deviate held back.
  // The repeated calls still have to give a and b, so the routines may not depend on what was
  // drawn before.
  int s = -42;
  for (int k = 0; k < 7; ++k) gasdev(s);
  EXPECT_EQ(scoreoverlapmc::mc_peak_overlap(1, 3, tol, 1, 500), a);
  ran1(s);
  EXPECT_EQ(scoreoverlapmc::calcpeakresolvedmc(3, 3, 3, 999, 300, 0, true), b);
  // A result of exactly 0 or 1 would repeat without any noise having played a part.
  EXPECT_GT(a, 0.0);
  EXPECT_LT(a, 1.0);
}

TEST_F(Overlap, MeasuredShiftsWithoutNoise) {
  Capture cap;
  double k = scoreoverlapmc::ovperdim(3, 1, Delta(3, 3, 999), 1, 0, telvadata.shift);
  // Peaks 1 and 2 have the same positions, hence the same factor k = exp(-0.0148) = 0.9853 against
  // peak 3. The score is one minus the chance of missing both: 1 - 0.0147^2 = 0.99978, which the
  // report cuts to 0.999 and does not round up.
  double want = 1.0 - (1.0 - k) * (1.0 - k);
  EXPECT_NEAR(scoreoverlapmc::calcpeakresolvedmc(3, 3, 3, 999, 1, 0, false), want, 1e-15);
  // Without noise each step sees the same shifts, so seven steps average to the value of one.
  EXPECT_NEAR(scoreoverlapmc::calcpeakresolvedmc(3, 3, 3, 999, 7, 0, false), want, 1e-15);
  EXPECT_NE(cap.str().find("Outcome for 3: MC: 0.999"), std::string::npos) << cap.str();
}

TEST_F(Overlap, EstimateLineShowsExistingPeaks) {
  setpeaks(2);
  peak(1, 4, 2), peak(2, 8, 6);
  Capture cap;
  scoreoverlapmc::calcpeakresolvedmc(1, 3, 3, 999, 1, 0, false);
  // The first number is peak 1 against itself, always 0; the second is its only partner, so the
  // outcome equals it.
  EXPECT_EQ(cap.str(), "    Peak 1 with Mcpro_ov 1: 0.000 Mcpro_ov 1: 0.985\n    Outcome for 1: MC: 0.985\n");
}

TEST_F(Overlap, SelfTestsNeedTheirData) {
  struct Case {
    void (*change)();
    const char* why;
  };
  const Case cases[] = {
      {[] { setpeaks(2), peak(1, 4, 2), peak(2, 8, 6); }, "fewer than three peaks"},
      {[] { telvadata.npkl = 0; }, "no peak list"},
      {[] { telvadata.ncstat.fill(0); }, "no shift statistics"},
      {[] { telvadata.ipa(2, 3) = 0; }, "peak 3 has no atom in dimension 2"},
      {[] { telvadata.shift(5, 1) = kNoShift; }, "the atom of dimension 3 of peak 3 has no shift"},
  };
  for (const Case& c : cases) {
    // Each case spoils the fixture in one way, so it is built afresh, which also clears the error
    // flag of the case before.
    SetUp();
    c.change();
    Capture cap;
    score_test::run(4, 7, score_test::Cycles());
    EXPECT_TRUE(haverr());
    // The whole output is compared, so the skipped tests may not print anything of their own.
    EXPECT_EQ(cap.str(), std::string("*** ERROR: Overlap tests 4 to 7 skipped: ") + c.why + ".\n");
  }
  SetUp();
  Capture cap;
  EXPECT_TRUE(score_test::have_test_data());
  EXPECT_FALSE(haverr());
}

TEST_F(Overlap, CycleCountsDivided) {
  score_test::Cycles c = score_test::Cycles().divided(1000000);
  // The division must not take these counts down to zero, which would leave nothing to run.
  EXPECT_EQ(c.pair, 1);
  EXPECT_EQ(c.peak, 1);
  EXPECT_EQ(c.all[2], 100);
}

using OverlapDeath = Overlap;

TEST_F(OverlapDeath, AssertionReport) {
  auto report = [] {
    // Death tests match only the error stream, so standard output is sent there. This happens in
    // the child process and leaves the stream of the test program alone.
    std::cout.rdbuf(std::cerr.rdbuf());
    util_assertions::assertion_fail(274, 1.5);
  };
  EXPECT_EXIT(report(), ::testing::ExitedWithCode(1), "Assertion failed at line: 274 Stopping.\n Var: 1.5\n");
  auto plainreport = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    util_assertions::assertion_fail(50);
  };
  // The closing $ demands that nothing follows, so no variable is shown when none was passed.
  EXPECT_EXIT(plainreport(), ::testing::ExitedWithCode(1), "    Assertion failed at line: 50 Stopping.\n$");
  auto badmode = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    // Only modes 0 and 1 exist; 2 has to end the program. The number in the expected text is part
    // of the message and has to change along with it.
    scoreoverlapmc::ovonedim(0.1, 0.4, 2);
  };
  EXPECT_EXIT(badmode(), ::testing::ExitedWithCode(1), "Assertion failed at line: 263 Stopping.");
  auto smalltol = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    scoreoverlapmc::ovonedim(0.1, 0.0, 0);
  };
  EXPECT_EXIT(smalltol(), ::testing::ExitedWithCode(1), "Assertion failed at line: 273 Stopping.");
}
