// Population statistics: batches, the decayed history, the t-test weights,
// the population scores and the incomplete beta function.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assign/mutinf.h"

TEST(Mutinf, NewRecordScoresZeroWithFullWeight) {
  mutinf m;
  mutinf_class::init_mutinf(m, 3, 5);
  double r[5] = {9, 9, 9, 9, 9};
  mutinf_class::get_score(m, 1, 5, r);
  for (double v : r) EXPECT_EQ(v, 0.0);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(mutinf_class::get_sig(m)(j), 1.0);
  mutinf_class::del_mutinf(m);
  EXPECT_FALSE(m.signif.allocated());
  mutinf_class::del_mutinf(m);  // a released record is left alone
}

TEST(Mutinf, FirstEvaluationChangesNothingAndFillsTheHistory) {
  mutinf m;
  mutinf_class::init_mutinf(m, 1, 3);
  mutinf_class::add_mutinf2(m, 1.0, 1, 1);
  mutinf_class::add_mutinf2(m, 2.0, 1, 2);
  mutinf_class::add_mutinf2(m, 4.0, 1, 3);
  mutinf_class::calc_signif(m);
  EXPECT_EQ(m.signif(1), 1.0);
  EXPECT_EQ(m.histSum(1), 7.0);
  EXPECT_EQ(m.histSq(1), 21.0);
  EXPECT_EQ(m.histWeight(1), 3.0);
  EXPECT_EQ(m.batchCount(1), 0);
  EXPECT_EQ(m.batchSum(1), 0.0);
  // The next evaluation decays the history by the single-precision 0.9.
  mutinf_class::calc_signif(m);
  EXPECT_EQ(m.histWeight(1), 3.0 * 0.8999999761581421);
  EXPECT_EQ(m.histSum(1), 7.0 * 0.8999999761581421);
}

TEST(Mutinf, EqualMeansGiveSignificanceZero) {
  mutinf m;
  mutinf_class::init_mutinf(m, 1, 3);
  // History: weight 2.0, mean 5, variance 1.
  m.histWeight(1) = 2.0, m.histSum(1) = 10.0, m.histSq(1) = 52.0;
  // Batch 4, 5, 6: mean 5 as well, so T = 0 and p = 1.
  for (int k = 1; k <= 3; ++k) mutinf_class::add_mutinf2(m, 3.0 + k, 1, k);
  mutinf_class::calc_signif(m);
  EXPECT_EQ(m.signif(1), 0.0);
}

TEST(Mutinf, ItemsFailingTheTestKeepTheirWeight) {
  mutinf m;
  mutinf_class::init_mutinf(m, 3, 2);
  m.signif(1) = m.signif(2) = m.signif(3) = 0.25;
  // 1: one score only; 2: history weight 1.0; 3: zero batch variance.
  m.histWeight(1) = 2.0, m.histSum(1) = 2.0, m.histSq(1) = 4.0;
  mutinf_class::add_mutinf2(m, 3.0, 1, 1);
  m.histWeight(2) = 1.0, m.histSum(2) = 1.0, m.histSq(2) = 5.0;
  mutinf_class::add_mutinf2(m, 3.0, 2, 1);
  mutinf_class::add_mutinf2(m, 4.0, 2, 2);
  m.histWeight(3) = 2.0, m.histSum(3) = 2.0, m.histSq(3) = 4.0;
  mutinf_class::add_mutinf2(m, 3.0, 3, 1);
  mutinf_class::add_mutinf2(m, 3.0, 3, 2);
  mutinf_class::calc_signif(m);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.signif(j), 0.25) << j;
}

TEST(Mutinf, DifferentMeansAgainstAHandValue) {
  mutinf m;
  mutinf_class::init_mutinf(m, 1, 2);
  // Batch 1, 3 (N1 2, mean 2, S1 1); history weight 2, mean 10, S2 1.
  mutinf_class::add_mutinf2(m, 1.0, 1, 1);
  mutinf_class::add_mutinf2(m, 3.0, 1, 2);
  m.histWeight(1) = 2.0, m.histSum(1) = 20.0, m.histSq(1) = 202.0;
  mutinf_class::calc_signif(m);
  // DF 2, SVAR 1, T = -8; p = 1 - |T|/sqrt(T^2 + 2) for two degrees of freedom.
  const double p = 1.0 - 8.0 / std::sqrt(66.0);
  EXPECT_NEAR(m.signif(1), 1.0 - p, 1e-13);
}

TEST(Mutinf, ScoresOfMembersThreeToFive) {
  mutinf m;
  mutinf_class::init_mutinf(m, 2, 6);
  for (int a = 1; a <= 6; ++a) {
    mutinf_class::add_mutinf2(m, a, 1, a);
    mutinf_class::add_mutinf2(m, 10.0 * a, 2, a);
  }
  m.signif(1) = 0.5, m.signif(2) = 0.1;
  std::vector<double> r(4, -1.0);
  mutinf_class::get_score(m, 3, 5, r.data());
  EXPECT_DOUBLE_EQ(r[0], 0.5 * 3 + 0.1 * 30);
  EXPECT_DOUBLE_EQ(r[1], 0.5 * 4 + 0.1 * 40);
  EXPECT_DOUBLE_EQ(r[2], 0.5 * 5 + 0.1 * 50);
  EXPECT_EQ(r[3], -1.0);
  mutinf_class::get_score(m, 5, 3, r.data());  // nothing written
  EXPECT_EQ(r[3], -1.0);
  // The last score added for a pair replaces the earlier one.
  mutinf_class::add_mutinf2(m, 7.0, 1, 3);
  mutinf_class::get_score(m, 3, 3, r.data());
  EXPECT_DOUBLE_EQ(r[0], 0.5 * 7 + 0.1 * 30);
}

TEST(MutinfNumerics, BetaiAndGammln) {
  using namespace mutinf_class;
  EXPECT_EQ(betai(2.5, 0.5, 0.0), 0.0);
  EXPECT_EQ(betai(2.5, 0.5, 1.0), 1.0);
  EXPECT_NEAR(betai(1.0, 1.0, 0.3), 0.3, 1e-14);       // uniform
  EXPECT_NEAR(betai(2.0, 3.0, 0.4), 0.5248, 1e-12);     // 1 - sum of binomial terms
  EXPECT_NEAR(betai(0.5, 0.5, 0.5), 0.5, 1e-13);
  EXPECT_NEAR(gammln(1.0), 0.0, 1e-12);
  EXPECT_NEAR(gammln(5.0), std::log(24.0), 1e-12);
  EXPECT_NEAR(gammln(0.5), 0.5 * std::log(M_PI), 1e-12);
}

TEST(MutinfNumerics, Arth) {
  using mutinf_class::arth;
  EXPECT_TRUE(arth(1.0, 2.0, 0).empty());
  for (int n : {1, 5, 16, 17, 40}) {
    std::vector<double> r = arth(0.5, 0.25, n);
    ASSERT_EQ(int(r.size()), n);
    for (int k = 0; k < n; ++k) EXPECT_DOUBLE_EQ(r[k], 0.5 + 0.25 * k) << n << " " << k;
  }
}
