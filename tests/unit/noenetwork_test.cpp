// Kernels of the network anchoring and the final choice of the NOE
// assignment: concentric-sphere probability, the strongest-support record and
// its text, and the cut of weak possibilities.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "restraints/noeassign.h"

namespace {

TEST(Prob2, WithinReachIsCertain) {
  EXPECT_EQ(prob2(1.0, 2.0, 3.0), 1.0);
  EXPECT_EQ(prob2(1.0, 2.0, 4.0), 1.0);
  EXPECT_EQ(prob2(0.0, 0.0, 0.0), 1.0);
}

TEST(Prob2, ConcentricSpheres) {
  // Two points in one unit ball lie within 1 of each other with 15/32.
  EXPECT_DOUBLE_EQ(prob2(1.0, 1.0, 1.0), 15.0 / 32.0);
  // (a, b, d) = (3, 2, 2): [21*1 + 4*(-225 + 2*(560 + 2*(4 - 117)))] / 6912.
  EXPECT_DOUBLE_EQ(prob2(3.0, 2.0, 2.0), 67.0 / 256.0);
  EXPECT_DOUBLE_EQ(prob2(2.0, 1.0, 1.5), 0.39190673828125);
  EXPECT_DOUBLE_EQ(prob2(2.0, 1.0, 1.5), prob2(1.0, 2.0, 1.5));
  // The same chance by sampling points in the two balls.
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto point = [&](double r, double* x) {
    do {
      x[0] = u(g), x[1] = u(g), x[2] = u(g);
    } while (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] > 1.0);
    for (int k = 0; k < 3; ++k) x[k] *= r;
  };
  int hit = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    double p[3], q[3];
    point(2.0, p), point(1.0, q);
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (p[k] - q[k]) * (p[k] - q[k]);
    hit += d2 <= 1.5 * 1.5;
  }
  EXPECT_NEAR(double(hit) / n, prob2(2.0, 1.0, 1.5), 0.005);
}

TEST(Prob2, ZeroLengthEdge) {
  // One point at the centre: the chance that the other lies within d.
  EXPECT_DOUBLE_EQ(prob2(0.0, 2.0, 1.0), 0.125);
  EXPECT_DOUBLE_EQ(prob2(2.0, 0.0, 1.0), 0.125);
  EXPECT_DOUBLE_EQ(prob2(0.0, 2.0, 0.0), 0.0);
  EXPECT_TRUE(std::isfinite(prob2(0.0, 3.0, 2.9)));
}

std::string text() {
  std::string s;
  supstr(s, 32);
  EXPECT_EQ(s.size(), 32u);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Supinf, OrderAndEqualValues) {
  supinf(0, 0, 1.0);
  EXPECT_EQ(text(), "");
  supinf(233, 415, 0.87);
  supinf(-310, 415, 0.64);
  supinf(0, 512, 0.23);
  supinf(415, 0, 0.87);  // equal to a stored value: goes after it
  supinf(7, 0, 0.005);   // below 0.01: not counted
  EXPECT_EQ(supdata.nsup, 4);
  EXPECT_EQ(supdata.msup, 4);
  EXPECT_EQ(supdata.isup[1][1], 233);
  EXPECT_EQ(supdata.isup[1][2], 415);
  EXPECT_EQ(supdata.isup[2][2], 0);
  // The third item would leave no room for the count of four.
  EXPECT_EQ(text(), "233/415=87, 415=87...(4)");
  supinf(0, 0, 1.0);
  supinf(-310, 0, 1.0);
  EXPECT_EQ(text(), "3.1=100");
  supinf(0, 0, 1.0);
  supinf(0, 512, 0.23);
  EXPECT_EQ(text(), "~512=23");
}

TEST(Supstr, FiveShowFourWithoutCount) {
  supinf(0, 0, 1.0);
  for (int i = 1; i <= 5; ++i) supinf(i, 0, 0.1 * i);
  EXPECT_EQ(supdata.nsup, 5);
  EXPECT_EQ(supdata.msup, 4);
  EXPECT_DOUBLE_EQ(supdata.psup[1], 0.5);
  EXPECT_DOUBLE_EQ(supdata.psup[4], 0.2);
  EXPECT_EQ(text(), "5=50, 4=40, 3=30, 2=20");
  // A sixth support: the fifth is the first not written and 5 < 6.
  supinf(6, 0, 0.05);
  EXPECT_EQ(text(), "5=50, 4=40, 3=30, 2=20...(6)");
}

TEST(Supstr, LongItemsStopEarly) {
  supinf(0, 0, 1.0);
  supinf(12345, 23456, 0.9);
  supinf(34567, 45678, 0.8);
  supinf(56789, 67890, 0.7);
  // 14 + 2 + 14 characters and the room for the count pass 32.
  EXPECT_EQ(text(), "12345/23456=90...(3)");
  supinf(0, 0, 1.0);
  supinf(12345, 23456, 0.9);
  supinf(34567, 4567, 0.8);
  EXPECT_EQ(text(), "12345/23456=90, 34567/4567=80");
}

TEST(Weakcut, CumulativeStep) {
  // 0.96, 0.3, 0.1: cumulative 0.96, 0.972, 0.9748; at the second, 0.3 is
  // below quality and 1.02 * 0.96 > 0.972, so only the first stays.
  std::vector<bool> keep{true, true, false};
  weakcut({0.96, 0.3, 0.1}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, false, false}));
  // The order of the records does not matter.
  keep = {true, true, true};
  weakcut({0.1, 0.3, 0.96}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, false, true}));
  // A possibility of at least quality never triggers the cut.
  keep = {true, true};
  weakcut({0.96, 0.6}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true}));
  // A large enough second step keeps both: 1.02 * 0.8 < 0.8 + 0.2 * 0.4.
  keep = {true, true};
  weakcut({0.8, 0.4}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true}));
  // The cut starts at the first weak step and takes everything after it.
  keep = {true, true, true, true};
  weakcut({0.99, 0.45, 0.3, 0.2}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, false, false, false}));
}

}  // namespace
