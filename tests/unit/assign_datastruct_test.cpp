// The assignment problem record: reset, population data, expected peaks
// per spectrum, parent choice, saved assignments, printouts and the index
// sort it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "assign/datastruct.h"
#include "capture.h"
#include "mervol/sysrand.h"
#include "model/telvadata.h"

using namespace datastruct_class;

// Only the indices move; the keys stay in place and are read through them. Indices and bounds
// count from 1, hence the - 1 when reading a key.
TEST(Quicksort2, SortsTheIndicesByKey) {
  const std::vector<std::vector<double>> tables = {
      {3.0, 1.0, 2.0},
      {5.0, 5.0, 5.0, 5.0},
      {9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0},
      {1.5},
      {2.0, -1.0, 2.0, 0.0, -1.0, 7.25, 0.0},
  };
  for (const auto& keys : tables) {
    std::vector<int> idx(keys.size());
    std::iota(idx.begin(), idx.end(), 1);
    spec_class::quicksort2(keys.data(), idx.data(), 1, (int)keys.size());
    std::vector<int> seen = idx;
    // This shows that no index was lost or doubled. The order is then checked through the keys
    // alone, since equal keys may come out in either order.
    std::sort(seen.begin(), seen.end());
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], (int)k + 1);
    for (size_t k = 1; k < idx.size(); ++k) EXPECT_LE(keys[idx[k - 1] - 1], keys[idx[k] - 1]);
  }
  // A sub-range only: the entries outside it stay.
  std::vector<double> keys = {4.0, 3.0, 2.0, 1.0};
  std::vector<int> idx = {1, 2, 3, 4};
  spec_class::quicksort2(keys.data(), idx.data(), 2, 3);
  // Places 2 and 3 hold keys 3.0 and 2.0, so just these two indices swap.
  EXPECT_EQ(idx, (std::vector<int>{1, 3, 2, 4}));
}

TEST(Quicksort2, LargeSortedAndReversedInputs) {
  const int n = 200000;
  std::vector<double> keys(n);
  // Even places rise and odd places fall, which mixes an ascending and a descending run.
  for (int i = 0; i < n; ++i) keys[i] = (i % 2 ? n - i : i);
  std::vector<int> idx(n);
  std::iota(idx.begin(), idx.end(), 1);
  spec_class::quicksort2(keys.data(), idx.data(), 1, n);
  // ASSERT stops at the first wrong pair instead of reporting up to 200000 of them.
  for (int k = 1; k < n; ++k) ASSERT_LE(keys[idx[k - 1] - 1], keys[idx[k] - 1]);
}

// The ranks agree with the whole part of n x u^f, plus 1, held to at most n. For u = 0.5, f = 2, n
// = 10 that is 2.5, so rank 3; with f = 0 and n = 4 it would be 5 and is held to 4.
TEST(SelectAss, RankOfADraw) {
  struct Case {
    double u, f;
    int n, want;
  };
  for (const Case& c : {Case{0.0, 2.0, 10, 1}, Case{0.5, 1.0, 10, 6}, Case{0.5, 2.0, 10, 3},
                        Case{0.999, 1.0, 10, 10}, Case{0.3, 1.0, 1, 1}, Case{0.5, 0.0, 4, 4}}) {
    EXPECT_EQ(select_rank(c.u, c.f, c.n), c.want) << c.u << " " << c.f << " " << c.n;
  }
}

// Seven parents from three members means that members are drawn with repetition.
TEST(SelectAss, MoreParentsThanMembers) {
  datastruct d;
  init_populationdata(d, 6);
  const double sig[] = {1.0, 9.0, 4.0, 8.0, 2.0, 7.0};
  for (int i = 1; i <= 6; ++i) d.popScoreSig(i) = sig[i - 1];
  // Restarting the generator lets the test replay the same draws further down; any extra draw
  // inside select_ass would break the match.
  urand2_restart();
  Capture cap;
  select_ass(d, 7, 4, 6, 2.0);  // members 4..6, n = 3
  ASSERT_EQ(d.activeAss.extent(), 7);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_GE(d.activeAss(k), 4);
    EXPECT_LE(d.activeAss(k), 6);
  }
  EXPECT_EQ(cap.str().rfind(" Scoreactive ", 0), 0u);
  // The draws by hand: rank from u, reversed, through the sorted order 5, 6, 4.
  urand2_restart();
  // Members 4, 5 and 6 score 8, 2 and 7, so ascending order is 5, 6, 4.
  const int order[] = {5, 6, 4};
  for (int k = 1; k <= 7; ++k) {
    // Rank 1 is turned into place 3, member 4 with the highest score. An exponent above 1 makes
    // small ranks, and so high scores, more frequent.
    int r = 3 - select_rank(urand2(), 2.0, 3) + 1;
    EXPECT_EQ(d.activeAss(k), order[r - 1]);
  }
  // Leaves the generator at its start for whatever runs next.
  urand2_restart();
}

TEST(SelectAss, ZeroDrawTakesTheBestMember) {
  // u = 0 gives rank 1, which the reversal turns into the highest score.
  const int n = 5;
  EXPECT_EQ(n - select_rank(0.0, 2.0, n) + 1, n);
  datastruct d;
  init_populationdata(d, 2);
  d.popScoreSig(1) = 3.0;
  d.popScoreSig(2) = 1.0;
  Capture cap;
  select_ass(d, 2, 3, 2, 2.0);  // empty range: nothing chosen
  EXPECT_EQ(d.activeAss.extent(), 0);
  select_ass(d, 1, 1, 1, 2.0);
  EXPECT_EQ(d.activeAss(1), 1);
  urand2_restart();
}

TEST(Datastruct, ResetPopulationAndSaves) {
  datastruct d;
  d.score = 5.0;
  d.statOn = true;
  d.exppeaks.nrpeaks = 3;
  d.exppeaks.peaks.alloc(3);
  d.exppeaks.peaks(2).measPeak = 7;
  for (int k = 1; k <= 3; ++k) d.exppeaks.peaks(k).spec = k == 3 ? 2 : 1, d.exppeaks.peaks(k).id = k;
  // Each row of the saved table holds the id of an expected peak and its measured peak, with 0 for
  // unassigned.
  save(d);
  ASSERT_EQ(d.ass.extent(1), 3);
  EXPECT_EQ(d.ass(1, 1), 1);
  EXPECT_EQ(d.ass(1, 2), 0);
  EXPECT_EQ(d.ass(2, 2), 7);
  EXPECT_EQ(d.ass(3, 2), 0);
  {
    Capture cap;
    print_result(d);
    EXPECT_EQ(cap.str(),
              "Spec  1 Exp Peak      1 assigned to    0\n"
              "Spec  1 Exp Peak      2 assigned to    7\n"
              "Spec  2 Exp Peak      3 assigned to    0\n");
  }
  init_populationdata(d, 4);
  // Scores and the assignments kept by each expected peak are sized separately; save_assall writes
  // to both, so both calls must come first.
  allexppeaks_class::init_populationep(d.exppeaks, 4);
  d.scoreSig = 2.5;
  save_assall(d, 2);
  // The expected peaks record what member 2 gave them.
  EXPECT_EQ(d.exppeaks.peaks(2).popAss(2), 7);
  EXPECT_EQ(d.exppeaks.peaks(1).popAss(2), 0);
  d.score = 3.0;
  save_assall(d, 4);
  EXPECT_EQ(d.popScore(1), 0.0);
  EXPECT_EQ(d.popScore(2), 5.0);
  EXPECT_EQ(d.popScore(4), 3.0);
  EXPECT_EQ(d.popScoreSig(2), 2.5);
  // (0 + 5 + 0 + 3) / 4 = 2.
  EXPECT_DOUBLE_EQ(d.avgScore, 2.0);  // zeros of unsaved members count
  EXPECT_EQ(get_randtemp(d), 1);

  init_datastruct(d);
  EXPECT_EQ(d.score, 0.0);
  EXPECT_EQ(d.popSize, 0);
  EXPECT_FALSE(d.statOn);
  EXPECT_FALSE(d.ass.allocated());
  EXPECT_FALSE(d.popScore.allocated());
  EXPECT_EQ(d.exppeaks.nrpeaks, 0);
  Capture cap;
  // The reset released the saved table, so printing has to cope with its absence and writes
  // nothing.
  print_result(d);
  EXPECT_EQ(cap.str(), "");
}

// specpos holds the running end position of each spectrum, so a count is the difference from the
// one before: 4, 4 - 4 = 0 and 10 - 4 = 6.
TEST(Datastruct, ExpectedPeaksPerSpectrum) {
  datastruct d;
  calc_degfactor(d);  // no spectra: nothing
  d.spectra.nSpecs = 3;
  d.spectra.specs.alloc(3);
  d.exppeaks.specpos.alloc(3);
  d.exppeaks.specpos(1) = 4;
  d.exppeaks.specpos(2) = 4;
  d.exppeaks.specpos(3) = 10;
  calc_degfactor(d);
  EXPECT_EQ(d.spectra.specs(1).expPeakNr, 4);
  EXPECT_EQ(d.spectra.specs(2).expPeakNr, 0);
  EXPECT_EQ(d.spectra.specs(3).expPeakNr, 6);
}

// The last column is - for an atom without a coherence, a for an active one and c for one that is
// not active. Atoms come from the global telvadata and are matched through atomNr.
TEST(Datastruct, PrintAtomsShowsCoherenceStatus) {
  Telvadata& t = telvadata;
  t.na = 3;
  t.anam.alloc(3);
  t.iar.alloc(3);
  t.iaq.alloc(3);
  const char* names[] = {"N", "HA2", "QA"};
  for (int a = 1; a <= 3; ++a) t.anam(a) = names[a - 1], t.iar(a) = 12;
  t.iaq(2) = 3;
  datastruct d;
  d.cohs.nCohs = 2;
  d.cohs.cohs.alloc(2);
  d.cohs.cohs(1).atomNr = 2;
  d.cohs.cohs(1).active = true;
  d.cohs.cohs(2).atomNr = 3;
  Capture cap;
  print_atoms(d);
  EXPECT_EQ(cap.str(),
            "   1 N      12    0 -\n"
            "   2 HA2    12    3 a\n"
            "   3 QA     12    0 c\n");
  // The record is global, so the count is set back to 0 to keep these atoms out of later tests.
  t.na = 0;
}
