// Sorts with index permutation and their tie order, binary search, the
// shared random-number generator, the day count and the SVD.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mervol/numutil.h"

// Pins numeric helpers to literal expected results, so a change in tie order, random sequence or
// rounding shows up as a failure. Sorts and look-ups report positions counted from 1, which leaves
// 0 free to mean no entry. Several helpers work in place on what they are given: the sorts reorder
// their keys, the generators advance the seed, and the decomposition overwrites its matrix, so
// later checks read the updated arguments.
TEST(Sort, IndexPermutationAndKeep) {
  std::vector<int> a{3, 1, 2}, idx;
  isort(a, idx);
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(idx, (std::vector<int>{2, 3, 1}));
  a = {3, 1, 2};
  idx = {7, 8, 9};
  // With the last argument true, the given idx entries travel with their keys instead of being
  // renumbered: 1 came with 8, 2 with 9, 3 with 7.
  isort(a, idx, true);
  EXPECT_EQ(idx, (std::vector<int>{8, 9, 7}));

  // Three pairs, ordered by first then second number: (1,2) was third, (1,5) second, (2,1) first.
  int pairs[] = {2, 1, 1, 5, 1, 2};
  int pidx[3];
  isort2(pairs, pidx, 3, false);
  EXPECT_EQ(std::vector<int>(pairs, pairs + 6), (std::vector<int>{1, 2, 1, 5, 2, 1}));
  EXPECT_EQ(std::vector<int>(pidx, pidx + 3), (std::vector<int>{3, 2, 1}));

  std::vector<double> r{0.5, -1.0, 0.5, 2.0};
  rsort(r, idx);
  EXPECT_EQ(r, (std::vector<double>{-1.0, 0.5, 0.5, 2.0}));
}

TEST(Sort, TieOrderFollowsTheExchanges) {
  // Equal keys are exchanged by the partition: the order of their indices
  // is the one the method gives, not the input order.
  struct Case {
    std::vector<int> keys, idx;
  } cases[] = {
      {{1, 1, 1}, {3, 2, 1}},
      {{2, 1, 2, 1}, {4, 2, 1, 3}},
      {{5, 5, 1, 5}, {3, 4, 1, 2}},
  };
  for (auto& c : cases) {
    std::vector<int> idx;
    isort(c.keys, idx);
    EXPECT_EQ(idx, c.idx);
  }
  std::vector<int> big(100000, 4);
  std::vector<int> bidx;
  isort(big, bidx);  // stays within the fixed stack
  EXPECT_EQ(bidx.size(), 100000u);
}

TEST(NumSearch, LookrAndLooks) {
  const double t[] = {1, 3, 5};
  struct Case {
    double x;
    bool nearest;
    // The nearest flag gives the last entry not above x, not the closest one: 4 gives position 2,
    // 9 gives 3, and 0, below the table, gives 0.
    int want;
  } cases[] = {{3, false, 2}, {4, false, 0}, {4, true, 2}, {0, false, 0},
               {0, true, 0},  {9, true, 3},  {5, false, 3}};
  for (const auto& c : cases) EXPECT_EQ(lookr(c.x, t, 3, c.nearest), c.want) << c.x;
  const double one[] = {3};
  EXPECT_EQ(lookr(3, one, 1, false), 1);
  const double desc[] = {5, 3, 1};
  EXPECT_EQ(lookr(3, desc, 3, true), 1);  // last entry above x
  EXPECT_EQ(lookr(3, desc, 3, false), 0);  // exact look-up serves ascending tables
  EXPECT_EQ(lookr(3, t, 0, true), 0);
  const std::string names[] = {"alpha", "beta", "gamma"};
  EXPECT_EQ(looks("beta", names, 3, false), 2);
  EXPECT_EQ(looks("bet", names, 3, false), 0);
  EXPECT_EQ(looks("zeta", names, 3, true), 3);
  EXPECT_EQ(looks("alpha", names, 1, false), 1);
}

TEST(Random, Ran1ReferenceSequences) {
  struct Case {
    int seed;
    double draws[4];
    // Value of idum after the four draws; it carries the sequence from call to call.
    int final;
  } cases[] = {
      {-1, {0.28538092181901786, 0.2533582094403421, 0.09346853845191327, 0.6084969391930839},
       1271983233},
      {-7, {0.45206038594592596, 0.8885130134687313, 0.3178740857987461, 0.5964256653957778},
       313948379},
      {-123456789,
       {0.26807165501002944, 0.8410963189418577, 0.43472368795855476, 0.33810035444501807},
       282902596},
  };
  for (const auto& c : cases) {
    int idum = c.seed;
    for (double want : c.draws) EXPECT_DOUBLE_EQ(ran1(idum), want) << c.seed;
    EXPECT_EQ(idum, c.final);
  }
  // 0 and -1 seed alike.
  int a = 0, b = -1;
  double x = ran1(a);
  EXPECT_DOUBLE_EQ(x, ran1(b));
}

TEST(Random, GasdevPairs) {
  int idum = -5;
  const double want[] = {0.011456903586360083, -0.18108730049108818, -0.3598348099826947,
                         -0.736111813471857};
  for (double w : want) EXPECT_NEAR(gasdev(idum), w, 1e-15);
}

TEST(Calendar, Numday) {
  struct Case {
    int y, m, d, want;
  } cases[] = {{1970, 1, 1, 0}, {2000, 3, 1, 11017}, {1969, 12, 31, -1}};
  // Copied by value because numday takes the year by modifiable reference, as the neg check below
  // shows.
  for (auto c : cases) EXPECT_EQ(numday(c.y, c.m, c.d), c.want);
  // The calendar change: 4 October 1582 is followed directly by 15 October.
  int y1 = 1582, y2 = 1582;
  EXPECT_EQ(numday(y1, 10, 15) - numday(y2, 10, 4), 1);
  int neg = -1;
  numday(neg, 1, 1);
  EXPECT_EQ(neg, 0);
}

TEST(Linear, SvdReproducesMatrix) {
  // 3 x 2 matrix by columns, leading dimension 3.
  const double orig[6] = {1, 2, 3, 4, 5, 7};
  double a[6], w[2], v[4];
  std::copy(orig, orig + 6, a);
  svd(a, 3, 2, 3, 2, w, v);
  for (int j = 0; j < 2; ++j) EXPECT_GE(w[j], 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      double s = 0;
      // After svd, a holds U, so this sums U(i,k) w(k) V(j,k), with both matrices stored by
      // columns.
      for (int k = 0; k < 2; ++k) s += a[i + 3 * k] * w[k] * v[j + 2 * k];
      EXPECT_NEAR(s, orig[i + 3 * j], 1e-12);
    }
  // Least squares: b exactly in the column space gives back the coefficients.
  const double b[3] = {1 * 2 + 4 * -1, 2 * 2 + 5 * -1, 3 * 2 + 7 * -1};
  double x[2];
  svdbs(a, w, v, 3, 2, 3, 2, b, x);
  EXPECT_NEAR(x[0], 2.0, 1e-12);
  EXPECT_NEAR(x[1], -1.0, 1e-12);
  EXPECT_NEAR(erfcc(0.0), 1.0, 1.2e-7);
  EXPECT_NEAR(erfcc(1.0), std::erfc(1.0), 1.2e-7);
  // erfc(-1) is about 1.84, so the same relative error allows twice the absolute tolerance.
  EXPECT_NEAR(erfcc(-1.0), std::erfc(-1.0), 2.4e-7);
}
