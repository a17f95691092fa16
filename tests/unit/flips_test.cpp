// The geometric kernels of the dihedral flips: heights in the torsion tree
// and the pairing of a group's atoms under a 180-degree turn about an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/telvadata.h"
#include "restraints/anglecmd.h"

namespace {

TEST(FlipHeights, ChainAndBranches) {
  // 1 <- 2 <- 3 <- 4, and 1 <- 5 (leaf); 6 is a root without children.
  IArr iprev;
  iprev.allocb(-1, 6);
  int par[] = {0, 1, 2, 3, 1, 0};
  for (int k = 1; k <= 6; ++k) iprev(k) = par[k - 1];
  std::vector<int> h = flipheights(iprev, 6);
  EXPECT_EQ(h, (std::vector<int>{0, 3, 2, 1, 0, 0, 0}));
}

// Axis along z through the origin.
const double kO[3] = {0.0, 0.0, 0.0};
const double kE[3] = {0.0, 0.0, 1.0};

TEST(FlipPartners, RingPairsUp) {
  // CD1/CD2 and CE1/CE2 of a ring about the z axis, CZ on the axis.
  std::vector<double> x = {1.2, 0.3, 1.0, -1.2, -0.3, 1.0, 1.2, 0.3, 2.4, -1.2, -0.3, 2.4, 0.0, 0.0, 3.1};
  std::vector<int> p;
  EXPECT_TRUE(flippartners(x.data(), 5, kO, kE, p));
  EXPECT_EQ(p, (std::vector<int>{0, 2, 1, 4, 3, 5}));
}

TEST(FlipPartners, ToleranceIsSquaredDistance) {
  // The image of atom 1 misses atom 2 by 0.03 A (0.0009 A^2): still paired;
  // by 0.04 A (0.0016 A^2) it is not.
  std::vector<double> x = {1.0, 0.0, 1.0, -1.03, 0.0, 1.0};
  std::vector<int> p;
  EXPECT_TRUE(flippartners(x.data(), 2, kO, kE, p));
  x[3] = -1.04;
  EXPECT_FALSE(flippartners(x.data(), 2, kO, kE, p));
}

TEST(FlipPartners, NotSymmetric) {
  // Three atoms 120 degrees apart (a methyl group), and one atom off the axis.
  const double c = std::cos(2.0943951023931953), s = std::sin(2.0943951023931953);
  std::vector<double> m = {1.0, 0.0, 1.0, c, s, 1.0, c, -s, 1.0};
  std::vector<int> p;
  EXPECT_FALSE(flippartners(m.data(), 3, kO, kE, p));
  std::vector<double> one = {0.5, 0.5, 1.0};
  EXPECT_FALSE(flippartners(one.data(), 1, kO, kE, p));
}

TEST(FlipPartners, OnAxisAndEmptyAreSymmetric) {
  std::vector<double> x = {0.0, 0.0, 1.0, 0.0, 0.0, 2.0};
  std::vector<int> p;
  EXPECT_TRUE(flippartners(x.data(), 2, kO, kE, p));
  EXPECT_EQ(p, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(flippartners(nullptr, 0, kO, kE, p));
}

TEST(FlipPartners, TiltedAxis) {
  // Axis through (1,1,1) along (1,1,0)/sqrt(2).
  const double r = 1.0 / std::sqrt(2.0);
  const double o[3] = {1.0, 1.0, 1.0}, e[3] = {r, r, 0.0};
  // Offset perpendicular to the axis: (0,0,1); image offset (0,0,-1).
  std::vector<double> x = {2.0, 2.0, 2.0, 2.0, 2.0, 0.0};
  std::vector<int> p;
  EXPECT_TRUE(flippartners(x.data(), 2, o, e, p));
  EXPECT_EQ(p, (std::vector<int>{0, 2, 1}));
}

}  // namespace
