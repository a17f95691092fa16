// Distance statistics over a small hand-made ensemble and circular angle
// statistics on hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/diststat.h"
#include "model/geometry.h"
#include "model/telvadata.h"

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

// Four atoms in slots 0..2; atom a of slot s at column a + 4 s.
class Ensemble : public ::testing::Test {
 protected:
  void SetUp() override {
    Telvadata& t = telvadata;
    t.na = 4;
    t.coo.allocb(1, 3, 0, t.na * 3);
    t.ias.alloc(t.na * 3);
    for (int c = 1; c <= t.na * 3; ++c) t.ias(c) = (c - 1) % t.na + 1;
    t.iael.alloc(t.na);
    for (int a = 1; a <= t.na; ++a) t.iael(a) = 1;
    t.iexpnd = 0;
    // Atom 2 lies 1, 2 and 3 along x from atom 1 in slots 0, 1, 2.
    for (int s = 0; s <= 2; ++s) put(2, s, s + 1.0, 0, 0), put(3, s, 0, 2.0, 0), put(4, s, 0, 0, -1.0);
    t.isstr.alloc(2);
    t.isstr(1) = 1, t.isstr(2) = 2;
    t.nsstr = 2;
  }
  static void put(int a, int s, double x, double y, double z) {
    Telvadata& t = telvadata;
    int c = a + t.na * s;
    t.coo(1, c) = x, t.coo(2, c) = y, t.coo(3, c) = z;
  }
};

TEST_F(Ensemble, Mdist) {
  double mean, sd, lo, hi;
  mdist(1, 2, mean, sd, lo, hi);
  EXPECT_DOUBLE_EQ(mean, 2.5);
  EXPECT_DOUBLE_EQ(sd, 0.5);
  EXPECT_DOUBLE_EQ(lo, 2.0);
  EXPECT_DOUBLE_EQ(hi, 3.0);
  telvadata.nsstr = 0;
  mdist(1, 2, mean, sd, lo, hi);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(lo, 100000002004087734272.0);
  EXPECT_EQ(hi, 0.0);
}

TEST_F(Ensemble, Dr6sum) {
  IArr pairs;
  pairs.alloc(2, 3);
  pairs(1, 1) = 1, pairs(2, 1) = 2;  // 2 in slot 1
  pairs(1, 2) = 1, pairs(2, 2) = 3;  // 2
  pairs(1, 3) = 1, pairs(2, 3) = 4;  // 1
  EXPECT_EQ(dr6sum(pairs, 0, 1, false), 0.0);
  EXPECT_NEAR(dr6sum(pairs, 1, 1, false), 2.0, 1e-6);
  double want = std::pow(2.0 / 64.0 + 1.0, double(-1.0f / 6.0f));
  EXPECT_DOUBLE_EQ(dr6sum(pairs, 3, 1, false), want);
  EXPECT_DOUBLE_EQ(dr6sum(pairs, 3, 1, true), want);
  // A pair whose atoms map onto one column makes the whole sum 0.
  telvadata.ias(3 + 4) = 1;
  EXPECT_EQ(dr6sum(pairs, 3, 1, true), 0.0);
  EXPECT_DOUBLE_EQ(dr6sum(pairs, 3, 1, false), want);
  pairs(2, 2) = 1;
  EXPECT_EQ(dr6sum(pairs, 3, 1, false), 0.0);
}

// Atoms without coordinates (1e10) in a structure: a pair with one of them is
// at least 1e10 apart there, also when both atoms miss (they hold the same
// marker), in the single distances and the r^-6 sums, where such a pair adds
// nothing beside a pair that has coordinates. The statistics leave that
// structure out and say over how many they run: none gives the figures of
// no structure, never one of the marker.
TEST_F(Ensemble, AtomsWithoutCoordinates) {
  put(3, 2, kNoCoord, kNoCoord, kNoCoord);
  put(4, 2, kNoCoord, kNoCoord, kNoCoord);
  EXPECT_GE(cdist(3, 4, 2), kNoCoord);
  EXPECT_GE(cdist(1, 3, 2), kNoCoord);
  EXPECT_DOUBLE_EQ(cdist(3, 4, 1), std::sqrt(5.0));
  double mean, sd, lo, hi;
  EXPECT_EQ(mdist(3, 4, mean, sd, lo, hi), 1);
  EXPECT_DOUBLE_EQ(mean, std::sqrt(5.0));
  EXPECT_DOUBLE_EQ(sd, 0.0);
  EXPECT_DOUBLE_EQ(lo, std::sqrt(5.0));
  EXPECT_DOUBLE_EQ(hi, std::sqrt(5.0));
  EXPECT_EQ(mdist(1, 2, mean, sd, lo, hi), 2);
  EXPECT_DOUBLE_EQ(mean, 2.5);
  put(3, 1, kNoCoord, kNoCoord, kNoCoord);
  EXPECT_EQ(mdist(3, 4, mean, sd, lo, hi), 0);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(lo, double(1.0e20f));
  EXPECT_EQ(hi, 0.0);
  put(3, 1, 0.0, 2.0, 0.0);
  IArr pairs;
  pairs.alloc(2, 2);
  pairs(1, 1) = 3, pairs(2, 1) = 4;
  pairs(1, 2) = 1, pairs(2, 2) = 2;  // 3 in slot 2
  EXPECT_GE(dr6sum(pairs, 1, 2, false), kNoCoord);
  EXPECT_NEAR(dr6sum(pairs, 2, 2, false), 3.0, 1e-6);
  EXPECT_NEAR(dr6sum(pairs, 1, 1, false), std::sqrt(5.0), 1e-6);
}

TEST_F(Ensemble, Distab) {
  RArr d;
  d.alloc(2);
  d(1) = d(2) = -7.0;
  double mean = 1, sd = 1, lo = 1, hi = 1;
  distab(2, 2, d, mean, sd, lo, hi);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
  EXPECT_EQ(d(1), -7.0);
  distab(1, 2, d, mean, sd, lo, hi);
  EXPECT_NEAR(d(1), 2.0, 1e-6);
  EXPECT_NEAR(d(2), 3.0, 1e-6);
  EXPECT_NEAR(mean, 2.5, 1e-6);
  EXPECT_NEAR(sd, 0.5, 1e-6);
  EXPECT_NEAR(lo, 2.0, 1e-6);
  EXPECT_NEAR(hi, 3.0, 1e-6);
  telvadata.nsstr = 0;
  distab(1, 2, d, mean, sd, lo, hi);
  EXPECT_EQ(mean, 0.0);
}

struct Angles {
  std::vector<double> a;
  double mean = 0, sd = 0, m1 = 0, m2 = 0, sd12 = 0;
  std::vector<int> iclu;
  Angles(std::vector<double> deg, bool sym) : iclu(deg.size(), -5) {
    for (double x : deg) a.push_back(x * kDeg);
    angave(a.data(), int(a.size()), mean, sd, m1, m2, sd12, iclu.data(), sym);
  }
};

TEST(Angave, NoSplitAcrossPi) {
  Angles r({170, -170}, false);
  EXPECT_NEAR(std::fabs(r.mean), 180 * kDeg, 1e-12);
  EXPECT_NEAR(r.sd, 10 * kDeg, 1e-12);
  EXPECT_EQ(r.m1, 999.0);
  EXPECT_EQ(r.m2, 999.0);
  EXPECT_EQ(r.sd12, 999.0);
  EXPECT_EQ(r.iclu, (std::vector<int>{0, 0}));
}

TEST(Angave, TwoClusters) {
  Angles r({10, 20, 190, 200}, false);
  EXPECT_NEAR(r.m1, 15 * kDeg, 1e-12);
  EXPECT_NEAR(r.m2, -165 * kDeg, 1e-12);
  EXPECT_NEAR(r.sd12, 5 * kDeg, 1e-12);
  EXPECT_EQ(r.iclu, (std::vector<int>{1, 1, 2, 2}));
  EXPECT_NEAR(r.a[2], 190 * kDeg, 1e-15);  // a untouched without sym
}

TEST(Angave, SymFlipsAndReruns) {
  Angles r({10, 20, 190, 200}, true);
  const double want[] = {10, 20, 10, 20};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.a[size_t(k)], want[k] * kDeg, 1e-12);
  EXPECT_NEAR(r.mean, 15 * kDeg, 1e-12);
  EXPECT_NEAR(r.sd, 5 * kDeg, 1e-12);
  EXPECT_EQ(r.m1, 999.0);
  EXPECT_EQ(r.m2, 999.0);
  EXPECT_EQ(r.sd12, 999.0);
  EXPECT_EQ(r.iclu, (std::vector<int>{0, 0, 0, 0}));
}

TEST(Angave, LargerClusterFirst) {
  Angles r({-100, 80, 90, 100}, false);
  EXPECT_EQ(r.iclu, (std::vector<int>{2, 1, 1, 1}));
  EXPECT_NEAR(r.m1, 90 * kDeg, 1e-12);
  EXPECT_NEAR(r.m2, -100 * kDeg, 1e-12);
}

TEST(Angave, CloseAnglesAndEmpty) {
  Angles r({-20, 0, 20, 10}, false);
  EXPECT_EQ(r.m1, 999.0);
  EXPECT_EQ(r.iclu, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_NEAR(r.mean, 2.5 * kDeg, 0.5 * kDeg);
  double mean = 7, sd = 7, m1 = 7, m2 = 7, s12 = 7;
  angave(nullptr, 0, mean, sd, m1, m2, s12, nullptr, true);
  EXPECT_EQ(mean, 7.0);
  EXPECT_EQ(s12, 7.0);
}

TEST(Angave, ReducesLargeAngles) {
  Angles r({370, 720 + 20}, true);
  EXPECT_NEAR(r.a[0], 10 * kDeg, 1e-12);
  EXPECT_NEAR(r.a[1], 20 * kDeg, 1e-12);
  EXPECT_NEAR(r.mean, 15 * kDeg, 1e-12);
}

}  // namespace
