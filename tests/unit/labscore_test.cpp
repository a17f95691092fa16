// Schedule scores of hand-built schedules (each term and weight), the
// unique-pair count with its clash lists, and sample prices.
#include <gtest/gtest.h>
#include <iostream>
#include "labelling/uniquepairs.h"
#include "labfixture.h"

using namespace uniquepairs;

namespace {
// Sequence A R N D with label values 0.5, 1.5, 2.25, 3.0 on the residues'
// first atoms (other atoms 100, which the score must not read).
void setup(occmat& u) {
  labmolecule("ARND");
  const double lab[4] = {0.5, 1.5, 2.25, 3.0};
  for (int i = 1; i <= 4; ++i) {
    lab_labeldata.alaba[telvadata.ifira(i)] = lab[i - 1];
    lab_labeldata.alaba[telvadata.ifira(i) + 1] = 100.0;
  }
  u.resize(21);
  u(1, 2) = u(2, 3) = u(3, 4) = 1;
}
}  // namespace

TEST(Score, HandBuiltScheduleEachWeight) {
  occmat u;
  setup(u);
  schedule s;
  initschedule(s);
  addtoschedule(s, 1, 2, 1);
  addtoschedule(s, 2, 3, 2);
  addtoschedule(s, 3, 4, 3);
  fillschednrs(s, u);
  // P: sample 1 ALA,ASN 13C + ARG,ASP 15N = 174+10000+10000+149; sample 2
  // ARG 13C 1936, ASP 15N 149, ASN both 10000. Pmax = 18204 * 2.
  const double p = 20323 + 12085, pmax = 36408;
  // L: sample 1 pair ND 3; sample 2 pairs RN 5 (2.25+3.0 truncated) and ND 3.
  const double l = 11, ltot = 7.25;
  // 3 unique pairs with unshared codes over 2^2; K = 4 codes {0,1,2,3}, 4/3 = 1.
  struct Case { double sw, pw, fw; } cases[] = {{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 5}};
  for (const auto& c : cases) {
    double want = (1.0 - p / pmax * c.pw) + l / ltot * c.sw + 300.0 / 4 + 1 * c.fw;
    EXPECT_DOUBLE_EQ(scoreschedule(s, c.sw, c.pw, c.fw, u), want) << c.sw << c.pw << c.fw;
  }
  // A given sample count rules the scale: n = 3 gives 300/8 and 4/7 = 0.
  double want3 = (1.0 - p / (18204.0 * 3)) + l / ltot + 300.0 / 8 + 0;
  EXPECT_DOUBLE_EQ(scoreschedule(s, 1, 1, 1, u, 3), want3);
  EXPECT_EQ(getsamplescore(s.sample[1]), 20323);
  EXPECT_EQ(getsamplescore(s.sample[2]), 12085);
}

TEST(Score, EdgeCases) {
  occmat u;
  setup(u);
  schedule s;
  initschedule(s);
  EXPECT_EQ(scoreschedule(s, 1, 1, 1, u), 0.0);  // all samples empty
  addtoschedule(s, 1, 2, 1);
  // Code matrix never filled: no sample gives a peak, score 0.
  EXPECT_EQ(scoreschedule(s, 1, 1, 1, u), 0.0);
  // Label values all 0: the label term drops out instead of dividing by 0.
  for (int a = 1; a <= telvadata.na; ++a) lab_labeldata.alaba[a] = 0.0;
  fillschednrs(s, u);
  double want = (1.0 - (174.0 + 10000.0) / 18204.0) + 100.0 / 2 + 2;
  EXPECT_DOUBLE_EQ(scoreschedule(s, 1, 1, 1, u), want);
}

TEST(Score, PricesOfAllRowsAndDuplicateNames) {
  occmat u;
  setup(u);
  selection smp;
  initselection(smp);
  auto put = [&](int f, int e) {
    ++smp.count;
    smp.front[smp.count] = f;
    smp.end[smp.count] = e;
  };
  put(20, 21);  // TYR 13C + VAL 15N: rows 20 and 21 are priced
  EXPECT_EQ(getsamplescore(smp), 106 + 77);
  put(21, 20);  // both now in both roles
  EXPECT_EQ(getsamplescore(smp), 617 + 810);
  initselection(smp);
  put(1, 2);
  put(2, 3);  // C = {A, R}, N = {R, N}, B = {R}
  EXPECT_EQ(getsamplescore(smp), 174 + 10000 + 2288);
  lab_labeldata.price_asname[6] = "ALA";  // a name standing twice is charged twice
  EXPECT_EQ(getsamplescore(smp), 174 + 218 + 10000 + 2288);
  put(0, 7);  // the walk stops before a pair with type 0
  put(9, 9);
  EXPECT_EQ(getsamplescore(smp), 174 + 218 + 10000 + 2288);
}

TEST(Score, UniquePairCount) {
  occmat u(21);
  u(1, 2) = u(2, 3) = u(3, 4) = u(5, 6) = 1;
  u(7, 8) = 2;
  schedule s;
  initschedule(s);
  auto one = [&](int sample, int f, int e) {
    selection& x = s.sample[sample];
    ++x.count;
    x.front[x.count] = f;
    x.end[x.count] = e;
  };
  one(1, 1, 2);  // code 1
  one(2, 2, 3);  // code 2
  one(3, 3, 4);  // code 12 (samples 3 and 4)
  one(4, 3, 4);
  one(5, 5, 6);  // code 16
  one(5, 7, 8);  // repeated pair sharing code 16
  one(6, 9, 9);  // does not occur: no code
  uniqlists lists;
  int nclash = -1;
  EXPECT_EQ(chkuniqsdup(s, u, &lists, &nclash), 3);
  EXPECT_EQ(nclash, 1);
  EXPECT_EQ(lists.front[1], 5);
  EXPECT_EQ(lists.code[1], 16);
  // Two unique pairs in one sample share its code: both clash, listed in
  // scan order before the pair that shares with a repeated pair.
  s.sample[1].count = s.sample[2].count = 0;
  one(10, 1, 2);
  one(10, 2, 3);
  EXPECT_EQ(chkuniqsdup(s, u, &lists, &nclash), 1);
  EXPECT_EQ(nclash, 3);
  EXPECT_EQ(lists.front[1], 1);
  EXPECT_EQ(lists.front[2], 2);
  EXPECT_EQ(lists.front[3], 5);
}

TEST(Score, ClassScore) {
  occmat u;
  setup(u);
  schedule s;
  initschedule(s);
  s.nsample = 2;
  addtoschedule(s, 1, 2, 3);
  addtoschedule(s, 3, 4, 1);
  s.nsample = 2;
  lab_labeldata.isample_class(1, 4) = 5;
  lab_labeldata.isample_class(2, 2) = 7;
  testing::internal::CaptureStdout();
  double t = getclassscore(s);
  std::cout.flush();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t, 5 + 7 + 7);
  EXPECT_NE(out.find("adding score: "), std::string::npos);
}
