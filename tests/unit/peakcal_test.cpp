// Tests of the peak calibration kernels (distances, upper limits, upper-limit
// classes) and of the pair factor of the peak overlap estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/pikpoi.h"
#include "model/telvadata.h"
#include "peaks/peaks.h"

namespace {

// Four atoms, one peak list, calibration constant c for every atom.
void molecule(double c) {
  auto& t = telvadata;
  t.na = 4;
  t.npkl = 1;
  t.acal.alloc(4, 1);
  for (int a = 1; a <= 4; ++a) t.acal(a, 1) = c;
  t.nuv = 0;
}

// Peak records (number, atom pair, volume, contribution) in list 1.
struct Line {
  int num, a1, a2;
  double vol, vc;
};
void peaks(const std::vector<Line>& lines) {
  auto& t = telvadata;
  t.npeaks = int(lines.size());
  alopik(t.npeaks, 0);
  for (int p = 1; p <= t.npeaks; ++p) {
    const Line& l = lines[size_t(p - 1)];
    inipik(p);
    t.npk(p) = l.num, t.ipkl(p) = 1, t.ipa(1, p) = l.a1, t.ipa(2, p) = l.a2;
    t.vol(p) = l.vol, t.volcon(p) = l.vc;
  }
  pikpoi();
}

}  // namespace

TEST(PeakDistance, OneLineIsSixthRootOfConstantOverVolume) {
  molecule(1e6);
  peaks({{1, 1, 2, 1e5, 1.0}, {2, 3, 4, 0.0, 1.0}, {3, 2, 2, 1e5, 1.0}, {4, 0, 2, 1e5, 1.0},
         {5, 1, 3, -1.0, 1.0}});
  EXPECT_NEAR(pdist(1), std::pow(10.0, 1.0 / 6.0), 1e-6);
  EXPECT_NEAR(pdists(1), std::pow(10.0, 1.0 / 6.0), 1e-6);
  EXPECT_EQ(pdist(2), 100.0);       // volume 0
  EXPECT_EQ(pdist(3), -1.0);        // both atoms the same
  EXPECT_EQ(pdist(4), -1.0);        // unassigned
  EXPECT_EQ(pdist(5), -1.0);        // negative volume
  EXPECT_EQ(pdists(3), -1.0);
}

TEST(PeakDistance, TwoEqualLinesShortenBySixthRootOfTwo) {
  molecule(2e6);
  // Contributions 0.5 each of volume 2e5: each line alone gives (2e6/1e5)^(1/6).
  peaks({{7, 1, 2, 2e5, 1.0}, {7, 3, 4, 2e5, 1.0}});
  pikvol();
  double d = std::pow(20.0, 1.0 / 6.0);
  EXPECT_NEAR(pdist(1), d, 1e-6);
  EXPECT_NEAR(pdist(2), d, 1e-6);
  EXPECT_NEAR(pdists(1), d * std::pow(2.0, -1.0 / 6.0), 1e-6);
  EXPECT_EQ(pdists(2), -1.0);  // continuation line
}

TEST(UplClasses, RoundingAndClamping) {
  const double two[] = {2.4, 5.5};
  const double three[] = {2.7, 3.3, 5.0};
  struct Case {
    const double* table;
    int n;
    double u, want;
  } cases[] = {
      {two, 2, 1.9, 2.4},   {two, 2, 7.0, 5.5},     {two, 2, 3.0, 3.0},   {three, 3, 3.0, 3.3},
      {three, 3, 3.3, 5.0}, {three, 3, 2.0, 2.7},   {three, 3, 2.7, 3.3}, {three, 3, 9.0, 5.0},
      {three, 3, 5.0, 5.0}, {nullptr, 0, 7.25, 7.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(uplclass(c.u, c.table, c.n), c.want) << c.u << " " << c.n;
}

TEST(OverlapPairFactor, HandValues) {
  auto& t = telvadata;
  t.na = 3;
  t.iprot.alloc(3, 1);
  t.cstat.alloc(6, 3);
  t.cstat(1, 1) = 8.0, t.cstat(2, 1) = 0.3;
  t.cstat(1, 2) = 8.5, t.cstat(2, 2) = 0.4;
  t.cstat(1, 3) = 8.0, t.cstat(2, 3) = 0.0;
  EXPECT_NEAR(overlap::pdeg(1, 2, 0.03), 0.03639172223706944, 1e-12);
  EXPECT_NEAR(overlap::pdeg(2, 1, 0.03), 0.03639172223706944, 1e-12);
  // same mean, no spread: the tolerance alone, factor 1
  EXPECT_DOUBLE_EQ(overlap::pdeg(3, 3, 0.03), 1.0);
  // an atom with an entry in shift list 1 overlaps for sure
  t.iprot(2, 1) = 5;
  EXPECT_DOUBLE_EQ(overlap::pdeg(1, 2, 0.03), 1.0);
  t.iprot(2, 1) = 0;
  // a repeated atom of the second list is left out
  t.iael.alloc(3);
  for (int a = 1; a <= 3; ++a) t.iael(a) = 1;
  const int l1[2] = {1, 3}, l2[2] = {2, 2}, l3[2] = {2, 3};
  EXPECT_NEAR(overlap::pdeg2(l1, l2, 2, 0.03, 0.3), 0.03639172223706944, 1e-12);
  double g33 = overlap::pdeg(3, 3, 0.03);
  EXPECT_NEAR(overlap::pdeg2(l1, l3, 2, 0.03, 0.3), 0.03639172223706944 * g33, 1e-12);
}
