// Alignment-tensor fit: a synthetic tensor reproduced exactly, editing of
// the singular values, eigenvalue tie rules, degenerate orientations and the
// statistics and acceptance steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/orisvd.h"
#include "orientation/rdcstat.h"
#include "tests/unit/capture.h"

namespace {

using namespace ori_svd;

constexpr int kPairs = 9;
constexpr double kDa = 4.0e-4, kR = 0.4;  // normalised Da: 4.3 Hz for N-H

// Rotation from z-y-z Euler angles, by rows.
void euler(double a, double b, double g, double r[3][3]) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
               sg = std::sin(g);
  const double m[3][3] = {{ca * cb * cg - sa * sg, -ca * cb * sg - sa * cg, ca * sb},
                          {sa * cb * cg + ca * sg, -sa * cb * sg + ca * cg, sa * sb},
                          {-sb * cg, sb * sg, cb}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
}

struct OriSvd : ::testing::Test {
  double S[3][3];  // the generating tensor in the molecular frame
  std::vector<double> hz;  // the couplings in Hz, record order

  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrarg();
    auto& t = telvadata;
    t.na = 2 * kPairs;
    t.nd = 0;
    t.nsstr = 0;
    alostr(0, 0);
    alostr(2, 0);
    for (int c = 1; c <= t.na * 3; ++c) t.ias(c) = (c - 1) % t.na + 1;
    t.opt_treshold = 0.95;
    ori_readrdc::clearrdc();
    auto& o = ori_data;
    o.hn_max = 10796.67236784313;
    o.dtypes.alloc(2);
    o.n_dtypes = 2;
    o.dtypes(1).dmax = o.hn_max, o.dtypes(1).dsign = 1.0;
    o.dtypes(2).dmax = -1000.0, o.dtypes(2).dsign = -1.0;
    // Principal values: Sxx = -Da(1 - 1.5R), Syy = -Da(1 + 1.5R), Szz = 2Da.
    const double p[3] = {-kDa * (1.0 - 1.5 * kR), -kDa * (1.0 + 1.5 * kR), 2.0 * kDa};
    double r[3][3];
    euler(0.3, 1.1, -0.7, r);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        S[i][j] = 0.0;
        for (int k = 0; k < 3; ++k) S[i][j] += r[i][k] * p[k] * r[j][k];
      }
  }

  // kPairs bonds in general directions: atoms 2k-1 and 2k of every slot,
  // RDC k of orientation `ori(k)`, type 1 except every third (type 2).
  void build(const std::vector<int>& ori) {
    auto& t = telvadata;
    auto& o = ori_data;
    const int n = static_cast<int>(ori.size());
    ori_readrdc::initialize_rdcs(n, 2, 0);
    hz.assign(n, 0.0);
    for (int k = 1; k <= n; ++k) {
      const double th = 0.37 + 0.91 * k, ph = 1.3 * k * k + 0.2;
      const double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      for (int s = 0; s <= 2; ++s) {
        const int a = s * t.na + 2 * k - 1;
        const double base[3] = {1.5 * k, -0.5 * k, 0.25 * k * k};
        for (int i = 1; i <= 3; ++i) {
          t.coo(i, a) = base[i - 1];
          t.coo(i, a + 1) = base[i - 1] + 1.02 * u[i - 1];
        }
      }
      double dn = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dn += u[i] * S[i][j] * u[j];
      rdc_record& r = o.rdc_in(k);
      r.iat(1) = 2 * k - 1, r.iat(2) = 2 * k;
      r.iori = ori[k - 1];
      r.itype = k % 3 == 0 ? 2 : 1;
      const dipole_type& ty = o.dtypes(r.itype);
      r.value = dn * ty.dmax * ty.dsign;
      r.norm_value = dn;
      hz[k - 1] = r.value;
      o.rdc_ori(r.iori).nrdc++;
    }
  }
};

TEST_F(OriSvd, SyntheticTensorIsReproducedExactly) {
  build(std::vector<int>(kPairs, 1));
  ori_data.rdc_ori(1).axial = 0.0;
  ori_data.rdc_ori(1).rhombic = 0.0;
  dipolesvd(1, 0, 1);
  ASSERT_EQ(tmatrix.extent(), kPairs);
  for (int k = 1; k <= kPairs; ++k) EXPECT_NEAR(tmatrix(k), hz[k - 1], 1e-9) << k;
  EXPECT_NEAR(tensor[0], S[1][1], 1e-15);
  EXPECT_NEAR(tensor[1], S[2][2], 1e-15);
  EXPECT_NEAR(tensor[2], S[0][1], 1e-15);
  EXPECT_NEAR(tensor[3], S[0][2], 1e-15);
  EXPECT_NEAR(tensor[4], S[1][2], 1e-15);
  // Accepted (correlation 1 beats 0.95): Da and R of the generating tensor.
  EXPECT_NEAR(ori_data.rdc_ori(1).axial, kDa, 1e-14);
  EXPECT_NEAR(ori_data.rdc_ori(1).rhombic, kR, 1e-10);
  EXPECT_NEAR(telvadata.opt_treshold, 1.0, 1e-12);
  EXPECT_NEAR(multipliers(3), -1000.0 * -1.0 / ori_data.hn_max, 1e-18);
}

// A stored structure feeds the open series with Q 0, correlation 1 and the
// magnitude in Hz; the current structure is untouched.
TEST_F(OriSvd, StoredStructureFeedsStatisticsAndKeepsCurrent) {
  build(std::vector<int>(kPairs, 1));
  auto& t = telvadata;
  // Slot 0 differs from slot 1: another current structure.
  for (int a = 1; a <= t.na; ++a) t.coo(1, a) += 0.3 * a, t.coo(3, a) -= 0.1 * a * a;
  t.tf = 12.5;
  const RArr coo = t.coo;
  const IArr ias = t.ias;
  ori_statrdc::init_rdc_stat();
  dipolesvd(1, 1, 0);
  const rdc_stat_record& s = ori_data.rdc_stat(1);
  EXPECT_NEAR(s.corr_mean, 1.0, 1e-12);
  EXPECT_EQ(s.best_conformer, 1);
  EXPECT_NEAR(s.q_mean, 0.0, 1e-10);
  EXPECT_NEAR(s.qn_mean, 0.0, 1e-10);
  EXPECT_NEAR(s.mag_mean, kDa * ori_data.hn_max, 1e-10);
  EXPECT_NEAR(s.rh_mean, kR, 1e-10);
  EXPECT_NEAR(s.tensor_best(2), S[2][2] * ori_data.hn_max, 1e-10);
  for (int k = 1; k <= kPairs; ++k) EXPECT_NEAR(tmatrix(k), hz[k - 1], 1e-9);
  EXPECT_EQ(t.tf, 12.5);
  for (std::size_t i = 0; i < coo.size(); ++i) ASSERT_EQ(t.coo.data()[i], coo.data()[i]);
  for (std::size_t i = 0; i < ias.size(); ++i) ASSERT_EQ(t.ias.data()[i], ias.data()[i]);
  // The current structure does not fit: its tensor differs.
  dipolesvd(1, 0, 0);
  EXPECT_GT(std::fabs(tmatrix(1) - hz[0]), 1e-6);
  EXPECT_EQ(ori_data.rdc_stat(1).corr_mean, s.corr_mean);  // structure 0: no statistics
}

// Outside a series (no records, or after printing) a stored-structure fit
// records nothing.
TEST_F(OriSvd, NoStatisticsOutsideASeries) {
  build(std::vector<int>(kPairs, 1));
  dipolesvd(1, 2, 0);  // rdc_stat does not exist
  EXPECT_FALSE(ori_data.rdc_stat.allocated());
  ori_statrdc::init_rdc_stat();
  dipolesvd(1, 2, 0);
  {
    Capture cap;
    ori_statrdc::print_rdc_svd_stat(1);
  }
  const double mean = ori_data.rdc_stat(1).corr_mean;
  dipolesvd(1, 2, 0);
  EXPECT_EQ(ori_data.rdc_stat(1).corr_mean, mean);
}

// tmatrix follows the orientation's own records; acceptance needs a strictly
// better correlation, and a later orientation must beat the raised bar.
TEST_F(OriSvd, TwoOrientationsAndAcceptance) {
  std::vector<int> ori;
  for (int k = 1; k <= 2 * kPairs / 2; ++k) ori.push_back(k % 2 == 0 ? 2 : 1);
  build(ori);  // 5 in orientation 1, 4 in orientation 2
  auto& o = ori_data;
  o.rdc_ori(2).axial = 7.0, o.rdc_ori(2).rhombic = 0.1;
  dipolesvd(2, 0, 0);
  ASSERT_EQ(tmatrix.extent(), 4);
  EXPECT_NEAR(dmatrix(1), o.rdc_in(2).norm_value, 0.0);
  EXPECT_NEAR(dmatrix(4), o.rdc_in(8).norm_value, 0.0);
  EXPECT_EQ(o.rdc_ori(2).axial, 7.0);  // iopt 0 changes nothing
  dipolesvd(1, 0, 1);                  // five rows: exact, accepted
  EXPECT_NEAR(o.rdc_ori(1).axial, kDa, 1e-12);
  const double bar = telvadata.opt_treshold;
  telvadata.opt_treshold = 1.0e9;
  dipolesvd(1, 0, 1);
  EXPECT_EQ(telvadata.opt_treshold, 1.0e9);
  telvadata.opt_treshold = bar;
  o.rdc_ori(1).axial = 3.0;
  dipolesvd(1, 0, 1);  // equal correlation: not replaced
  EXPECT_EQ(o.rdc_ori(1).axial, 3.0);
}

TEST_F(OriSvd, SingularValueEditing) {
  // A diagonal design: singular values 2e10, 1, 0.5, 1e-6 (exactly 1e-6
  // times the largest kept one) and 5e-7.
  const double w[5] = {2.0e10, 1.0, 0.5, 1.0e-6, 5.0e-7};
  cmatrix.alloc(5, 5);
  dmatrix.alloc(5);
  for (int k = 1; k <= 5; ++k) cmatrix(k, k) = w[k - 1], dmatrix(k) = 1.0;
  double t[5];
  dip_svd(t);
  EXPECT_EQ(t[0], 0.0);  // 1e10 or more: dropped, and no part of wmax
  EXPECT_NEAR(t[1], 1.0, 1e-15);
  EXPECT_NEAR(t[2], 2.0, 1e-15);
  EXPECT_NEAR(t[3], 1.0e6, 1e-6);  // equal to 1e-6 wmax: kept
  EXPECT_EQ(t[4], 0.0);            // strictly below: dropped
}

TEST_F(OriSvd, EigenvalueTieRules) {
  struct Case {
    double t1, t2;  // diagonal tensor: eigenvalues -(t1 + t2), t1, t2
    double sxx, syy, szz, da, rh;
  } cases[] = {
      {1.0, -2.0, 1.0, 1.0, -2.0, -1.0, 0.0},          // two smallest tie: index 1 smallest
      {-2.0, 0.0, 0.0, -2.0, 2.0, 1.0, 2.0 / 3.0},     // two largest tie: index 1 largest
      {2.0, -2.0, 0.0, -2.0, 2.0, 1.0, 2.0 / 3.0},     // 2 and 3 tie: index 2 largest
      {-1.0, 3.0, -1.0, -2.0, 3.0, 1.5, 1.0 / 4.5},    // no tie
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},             // zero tensor: all 0
  };
  for (const auto& c : cases) {
    const double t[5] = {c.t1, c.t2, 0.0, 0.0, 0.0};
    double da, rh, sxx, syy, szz;
    axialcomponents(t, da, rh, sxx, syy, szz);
    EXPECT_EQ(sxx, c.sxx) << c.t1 << " " << c.t2;
    EXPECT_EQ(syy, c.syy) << c.t1 << " " << c.t2;
    EXPECT_EQ(szz, c.szz) << c.t1 << " " << c.t2;
    EXPECT_EQ(da, c.da);
    EXPECT_NEAR(rh, c.rh, 1e-15);
  }
}

// No RDCs or all-zero couplings: Da, R, Q and Qn 0, nothing undefined.
TEST_F(OriSvd, EmptyAndZeroOrientations) {
  build(std::vector<int>(kPairs, 1));
  auto& o = ori_data;
  ori_statrdc::init_rdc_stat();
  dipolesvd(2, 1, 1);  // orientation 2 has no RDCs
  EXPECT_EQ(tmatrix.extent(), 0);
  const rdc_stat_record& s = o.rdc_stat(2);
  EXPECT_EQ(s.mag_mean, 0.0);
  EXPECT_EQ(s.rh_mean, 0.0);
  EXPECT_EQ(s.qn_mean, 0.0);
  EXPECT_EQ(s.q_mean, 0.0);
  EXPECT_EQ(s.corr_mean, 0.0);
  for (int k = 1; k <= kPairs; ++k) o.rdc_in(k).norm_value = o.rdc_in(k).value = 0.0;
  dipolesvd(1, 1, 0);
  const rdc_stat_record& z = o.rdc_stat(1);
  EXPECT_EQ(z.mag_mean, 0.0);
  EXPECT_EQ(z.rh_mean, 0.0);
  EXPECT_EQ(z.qn_mean, 0.0);
  for (int k = 1; k <= kPairs; ++k) EXPECT_EQ(tmatrix(k), 0.0);
}

// A row whose atom has no coordinate column is reported and left zero.
TEST_F(OriSvd, NonsensicalColumnsGiveZeroRows) {
  build(std::vector<int>(kPairs, 1));
  auto& t = telvadata;
  ori_data.rdc_in(2).iat(1) = -9999;
  t.ias(2 * 4) = t.na + 7;  // atom 8 (second atom of RDC 4) mapped outside
  Capture cap;
  dipolesvd(1, 0, 0);
  EXPECT_EQ(cap.str(), "    coo1 nonsensical\n    coo2 nonsensical\n");
  for (int j = 1; j <= 5; ++j) {
    EXPECT_EQ(cmatrix(2, j), 0.0);
    EXPECT_EQ(cmatrix(4, j), 0.0);
  }
  EXPECT_NE(cmatrix(1, 1), 0.0);
}

// Couplings whose atoms have no coordinates stay out of the fit: the others
// still give the generating tensor exactly, and the left-out rows are 0 and
// marked unfitted.
TEST_F(OriSvd, CouplingsWithoutCoordinatesLeftOut) {
  build(std::vector<int>(kPairs, 1));
  auto& t = telvadata;
  for (int i = 1; i <= 3; ++i) t.coo(i, 2 * 2) = kNoCoord, t.coo(i, 2 * 5 - 1) = kNoCoord;
  dipolesvd(1, 0, 0);
  ASSERT_EQ(tmatrix.extent(), kPairs);
  ASSERT_EQ(fitted.size(), std::size_t(kPairs));
  for (int k = 1; k <= kPairs; ++k) {
    const bool out = k == 2 || k == 5;
    EXPECT_EQ(fitted[std::size_t(k - 1)], out ? 0 : 1) << k;
    EXPECT_NEAR(tmatrix(k), out ? 0.0 : hz[k - 1], 1e-9) << k;
  }
  EXPECT_NEAR(tensor[0], S[1][1], 1e-14);
  EXPECT_NEAR(tensor[4], S[1][2], 1e-14);
}

}  // namespace
