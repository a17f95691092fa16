// Kernels of the distance-restraint routines: the partner-bound iterations
// of modify, the pairings and bounds of combine, the shares and bounds of
// split, the shrink of stereoexpand and the torsion count nddist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"
#include "libfixture.h"

namespace {

TEST(Modify, OneSidedSumOfSquares) {
  // Partners 1.75 apart, 3.0 to A1, none to A2 (limit 5.0): d2 becomes 4.75
  // and the pseudo-atom bound is sqrt((9 + 4.75^2)/2 - 0.875^2) = 3.875.
  double d1 = 3.0, d2 = 5.0;
  EXPECT_NEAR(modone(d1, d2, 0.875, 0), 3.875, 1e-12);
  EXPECT_DOUBLE_EQ(d1, 3.0);
  EXPECT_DOUBLE_EQ(d2, 4.75);
}

TEST(Modify, OneSidedSixthPowerAndNegative) {
  double d1 = 3.0, d2 = 3.0;
  EXPECT_NEAR(modone(d1, d2, 0.875, 1), 3.0 * std::pow(2.0, -1.0 / 6.0), 1e-12);
  // A negative mean square is returned as it is.
  d1 = 0.5, d2 = 0.5;
  EXPECT_NEAR(modone(d1, d2, 1.0, 0), 0.25 - 1.0, 1e-12);
}

TEST(Modify, TwoSidedIteration) {
  // x11 = 5, the others at the limit 100, half distances 1: x12 = x21 = 7
  // (one partner step), x22 = 9 (two); e = sqrt(204/4 - 1 - 1) = 7.
  double x11 = 5.0, x12 = 100.0, x21 = 100.0, x22 = 100.0;
  EXPECT_NEAR(modtwo(x11, x12, x21, x22, 1.0, 1.0, 0), 7.0, 1e-12);
  EXPECT_DOUBLE_EQ(x11, 5.0);
  EXPECT_DOUBLE_EQ(x12, 7.0);
  EXPECT_DOUBLE_EQ(x21, 7.0);
  EXPECT_DOUBLE_EQ(x22, 9.0);
  // Unequal halves: the partner steps on side B are 2hB.
  x11 = 4.0, x12 = 100.0, x21 = 100.0, x22 = 100.0;
  double e = modtwo(x11, x12, x21, x22, 0.5, 1.5, 1);
  EXPECT_DOUBLE_EQ(x12, 7.0);
  EXPECT_DOUBLE_EQ(x21, 5.0);
  EXPECT_DOUBLE_EQ(x22, 8.0);
  double s = std::pow(4.0, -6) + std::pow(7.0, -6) + std::pow(5.0, -6) + std::pow(8.0, -6);
  EXPECT_NEAR(e, std::pow(s, -1.0 / 6.0), 1e-12);
}

TEST(Combine, Bounds) {
  EXPECT_NEAR(combound(1, 5.0, 5.0), 5.0 * std::pow(2.0, -1.0 / 6.0), 1e-6);
  EXPECT_NEAR(combound(1, 5.0, 5.0), 4.4545, 1e-4);
  EXPECT_NEAR(combound(2, 5.0, 5.0), 5.0, 1e-6);
  EXPECT_DOUBLE_EQ(combound(3, 4.0, 5.0), 5.0);
  EXPECT_DOUBLE_EQ(combound(3, -3.0, -4.0), -3.0);
  EXPECT_GT(combound(1, -3.0, -3.0), 0.0);
  EXPECT_GT(combound(2, -3.0, -4.0), 0.0);
}

TEST(Combine, Pairings) {
  struct Case {
    int comb;
    bool equal;
    int j, m, n;
    int f[4], s[4];
  };
  const Case cases[] = {
      {1, false, 1, 2, 4, {1, 1, 1, 3}, {3, 6, 8, 6}},
      {1, false, 2, 2, 4, {2, 2, 2, 4}, {4, 5, 7, 5}},
      {1, true, 1, 2, 4, {3, 1, 1, 3}, {8, 6, 8, 6}},
      {1, true, 2, 2, 4, {4, 2, 2, 4}, {7, 5, 7, 5}},
      {1, false, 1, 1, 4, {1, 1, 1, 2}, {2, 3, 4, 3}},
      {2, false, 1, 3, 1, {1}, {6}},
      {2, true, 3, 3, 1, {3}, {4}},
  };
  for (const Case& c : cases) {
    int f[4] = {0, 0, 0, 0}, s[4] = {0, 0, 0, 0};
    ASSERT_EQ(combpairs(c.comb, c.equal, c.j, c.m, f, s), c.n);
    for (int k = 0; k < c.n; ++k) {
      EXPECT_EQ(f[k], c.f[k]) << c.comb << " " << c.equal << " " << c.j << " " << k;
      EXPECT_EQ(s[k], c.s[k]) << c.comb << " " << c.equal << " " << c.j << " " << k;
    }
  }
  // With equal every restraint of a group is in exactly two pairs.
  int f[4], s[4], use[13] = {};
  for (int j = 1; j <= 3; ++j) {
    combpairs(1, true, j, 3, f, s);
    for (int k = 0; k < 4; ++k) ++use[f[k]], ++use[s[k]];
  }
  for (int p = 1; p <= 12; ++p) EXPECT_EQ(use[p], 2) << p;
}

TEST(Split, Shares) {
  DArr<double> w, share;
  // Two structures, equal weights in the first, 3:1 in the second.
  w.alloc(2, 2);
  w(1, 1) = 1.0, w(1, 2) = 1.0, w(2, 1) = 3.0, w(2, 2) = 1.0;
  splitshares(w, 2, 2, share);
  EXPECT_DOUBLE_EQ(share(1), (0.5 + 0.75) / 2.0);
  EXPECT_DOUBLE_EQ(share(2), (0.5 + 0.25) / 2.0);
  // A zero distance takes the whole share of its structure, without NaN.
  w(1, 1) = std::numeric_limits<double>::infinity();
  splitshares(w, 2, 2, share);
  EXPECT_DOUBLE_EQ(share(1), (1.0 + 0.75) / 2.0);
  EXPECT_DOUBLE_EQ(share(2), (0.0 + 0.25) / 2.0);
}

TEST(Split, Bounds) {
  const double upl[2] = {2.4, 5.5};
  EXPECT_NEAR(splitbound(0.5, 6.0, 1.0, 5.0, nullptr, 0), 5.6123, 1e-4);
  EXPECT_DOUBLE_EQ(splitbound(0.5, 6.0, 1.0, 5.0, upl, 2), 5.5);
  EXPECT_DOUBLE_EQ(splitbound(1.0, 6.0, 1.0, 5.0, upl, 2), 5.0);
  EXPECT_DOUBLE_EQ(splitbound(0.3, 6.0, 0.0, 4.0, upl, 2), 4.0);
  EXPECT_DOUBLE_EQ(splitbound(0.9, 6.0, 1.0, 1.0, upl, 2), 2.4);
  EXPECT_NEAR(splitbound(0.5, 1.0, 0.5, 3.0, nullptr, 0), 4.5, 1e-12);
}

TEST(StereoExpand, Shrink) {
  EXPECT_NEAR(stereoshrink(5.0, 1.0, 0.0, true, false), std::pow(std::pow(5.0, -6) + std::pow(6.0, -6), -1.0 / 6.0),
              1e-12);
  EXPECT_NEAR(stereoshrink(5.0, 1.0, 0.0, true, false), 4.76, 0.005);
  double both = std::pow(4.0, -6) + std::pow(5.0, -6) + std::pow(4.5, -6) + std::pow(5.5, -6);
  EXPECT_NEAR(stereoshrink(4.0, 1.0, 0.5, true, true), std::pow(both, -1.0 / 6.0), 1e-12);
  EXPECT_DOUBLE_EQ(stereoshrink(4.0, 1.0, 0.5, false, false), 4.0);
}

class Torsions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("ALA LEU SER");
    ASSERT_FALSE(haverr());
  }
};

TEST_F(Torsions, Nddist) {
  const Telvadata& t = telvadata;
  int ones = 0, twos = 0, far = 0;
  for (int a = 1; a <= t.na; ++a)
    for (int b = 1; b <= t.na; ++b) {
      const int n = nddist(a, b);
      ASSERT_TRUE(n == 0 || n == 1 || n == 2 || n == 100000) << a << " " << b << " " << n;
      EXPECT_EQ(n, nddist(b, a));
      const int ua = t.iaunit(a), ub = t.iaunit(b);
      if (ua == ub) {
        EXPECT_EQ(n, 0);
      }
      if (ub >= 1 && t.iprev(ub) == ua && a != t.ida(2, ub) && a != t.ida(3, ub) && b != t.ida(2, ua) &&
          b != t.ida(3, ua)) {
        EXPECT_EQ(n, 1) << a << " " << b;
      }
      ones += n == 1, twos += n == 2, far += n == 100000;
    }
  EXPECT_GT(ones, 0);
  EXPECT_GT(twos, 0);
  EXPECT_GT(far, 0);
  // Atoms of the first and the last residue are many torsions apart.
  EXPECT_EQ(nddist(iatom("HA", 1, 0), iatom("HA", 3, 0)), 100000);
  EXPECT_EQ(nddist(iatom("HA", 2, 0), iatom("HA", 2, 0)), 0);
}

// The contact-word grammar of "molecules contacts": pairs joined by "=",
// numbers within 1..nmol.
TEST(Restraints, ContactWordGrammar) {
  struct Case {
    const char* word;
    bool ok;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"1,2", true, {1, 2}},
      {"1,2=2,1", true, {1, 2, 2, 1}},
      {"3,3=1,2=2,3", true, {3, 3, 1, 2, 2, 3}},
      {"01,0000000002", true, {1, 2}},
      {"1,2=3", false, {}},      // odd count
      {"1", false, {}},          // a single number
      {"1,,2", false, {}},       // empty number
      {"1=2", false, {}},        // "=" where "," belongs
      {"1,2,3,1", false, {}},    // "," where "=" belongs
      {"1,4", false, {}},        // beyond nmol
      {"0,1", false, {}},        // below 1
      {"1,2=", false, {}},       // empty last number
      {"", false, {}},
      {"a,b", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> n;
    EXPECT_EQ(contactword(c.word, 3, n), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(n, c.numbers) << c.word;
    }
  }
}

// identity cyclic pairs neighbouring molecules and the first with the last.
TEST(Restraints, IdentityCyclicPairs) {
  auto pairs = [](int nmol) {
    std::vector<std::pair<int, int>> out;
    for (int a = 1; a <= nmol; ++a)
      for (int b = a + 1; b <= nmol; ++b)
        if (identitypair(a, b, nmol)) out.emplace_back(a, b);
    return out;
  };
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs(2), (P{{1, 2}}));
  EXPECT_EQ(pairs(3), (P{{1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(pairs(4), (P{{1, 2}, {1, 4}, {2, 3}, {3, 4}}));
}

}  // namespace
