// Tests of the multiple-assignment model: pointer rebuilds of peaks and
// restraints, volume shares and the equality of assignment groups.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/pikpoi.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Peak records from (number, list, atom pair) lines, pointers rebuilt.
void peaks(const std::vector<int>& num, const std::vector<int>& list, const Pairs& atoms) {
  auto& t = telvadata;
  t.npeaks = int(num.size());
  alopik(t.npeaks, 0);
  for (int p = 1; p <= t.npeaks; ++p) {
    inipik(p);
    t.npk(p) = num[p - 1], t.ipkl(p) = list[p - 1];
    t.ipa(1, p) = atoms[p - 1].first, t.ipa(2, p) = atoms[p - 1].second;
  }
  pikpoi();
}

// Restraint records from bounds and atom pairs, pointers rebuilt.
void restraints(const std::vector<double>& bound, const Pairs& atoms) {
  auto& t = telvadata;
  t.ndco = int(bound.size());
  alodco(t.ndco, 0);
  for (int r = 1; r <= t.ndco; ++r) {
    inidco(r);
    t.dco(r) = bound[r - 1];
    t.idcoa(1, r) = atoms[r - 1].first, t.idcoa(2, r) = atoms[r - 1].second;
  }
  dcopoi();
}

}  // namespace

TEST(PeakPointers, Rebuilds) {
  struct Case {
    std::vector<int> num, list, want;
  } cases[] = {
      {{5, 5, 7}, {1, 1, 1}, {2, -1, 1}},
      {{5, 5}, {1, 2}, {1, 1}},                       // same number, other list
      {{3, 3, 3, 4}, {2, 2, 2, 2}, {3, -1, -2, 1}},
      {{9}, {1}, {1}},
  };
  for (const Case& c : cases) {
    peaks(c.num, c.list, Pairs(c.num.size(), {1, 2}));
    for (int p = 1; p <= telvadata.npeaks; ++p) EXPECT_EQ(telvadata.inpk(p), c.want[p - 1]) << p;
  }
}

TEST(RestraintPointers, BoundsOfZeroContinue) {
  restraints({4.5, 0.0, 0.0, 3.0}, Pairs(4, {1, 2}));
  const int want[] = {3, -1, -2, 1};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(telvadata.indco(r), want[r - 1]) << r;
}

TEST(PeakVolumes, SharesSumToOne) {
  struct Case {
    std::vector<int> num;
    std::vector<double> vc, want;
  } cases[] = {
      {{1, 1}, {2.0, 6.0}, {0.25, 0.75}},
      {{1, 1}, {0.0, 0.0}, {0.0, 0.0}},              // nothing to share: kept
      {{1, 2, 2, 2}, {0.5, 1.0, 1.0, 2.0}, {1.0, 0.25, 0.25, 0.5}},
      {{4, 4}, {-1.0, 0.5}, {-1.0, 0.5}},            // sum not positive: kept
  };
  auto& t = telvadata;
  for (const Case& c : cases) {
    peaks(c.num, std::vector<int>(c.num.size(), 1), Pairs(c.num.size(), {1, 2}));
    for (int p = 1; p <= t.npeaks; ++p) t.volcon(p) = c.vc[p - 1];
    pikvol();
    for (int p = 1; p <= t.npeaks; ++p) EXPECT_DOUBLE_EQ(t.volcon(p), c.want[p - 1]) << p;
  }
}

TEST(PeakEquality, MultisetsOfUnorderedPairs) {
  // Peaks 1 (lines 1-2), 2 (3-4), 3 (5-6), 4 (7), 5 (8), 6 (9-10) in two lists.
  peaks({1, 1, 2, 2, 3, 3, 4, 5, 6, 6}, {1, 1, 1, 1, 2, 2, 1, 2, 2, 2},
        {{3, 7}, {5, 9}, {9, 5}, {7, 3}, {3, 7}, {3, 7}, {4, 8}, {8, 4}, {3, 7}, {5, 9}});
  struct Case {
    int i, j;
    bool want;
  } cases[] = {
      {1, 3, true},   // same pairs, other order of lines and atoms
      {1, 1, false},  // a peak with itself
      {1, 2, false},  // a continuation line
      {2, 3, false},
      {1, 5, false},  // (3,7),(3,7) against (3,7),(5,9)
      {5, 1, false},
      {1, 9, true},   // other list and number
      {7, 8, true},   // single lines, atoms exchanged
      {1, 7, false},  // different line counts
  };
  for (const Case& c : cases) EXPECT_EQ(pikeq(c.i, c.j), c.want) << c.i << " " << c.j;
}

TEST(RestraintEquality, MultisetsOfUnorderedPairs) {
  restraints({3.0, 0.0, 5.0, 0.0, 4.0, 0.0, 4.0, 4.0},
             {{3, 7}, {5, 9}, {9, 5}, {7, 3}, {3, 7}, {3, 7}, {1, 2}, {2, 1}});
  EXPECT_TRUE(dcoeq(1, 3));
  EXPECT_TRUE(dcoeq(3, 1));
  EXPECT_FALSE(dcoeq(1, 5));
  EXPECT_FALSE(dcoeq(1, 1));
  EXPECT_FALSE(dcoeq(1, 4));
  EXPECT_TRUE(dcoeq(7, 8));
  EXPECT_FALSE(dcoeq(5, 7));
}
