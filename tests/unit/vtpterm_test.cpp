// Vector-tensor RDC term on a hand-made frame: back-calculated couplings,
// the tolerance edge, switches, full weights, the sign of negative Dmax and
// the choice of the fitted variant.
#include <gtest/gtest.h>

#include <cmath>

#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/oriterms.h"
#include "orientation/orisvd.h"
#include "orientation/vtpterm.h"

namespace {

constexpr double kDmax = 20000.0, kDa = 5.0e-4, kR = 0.4;

struct VtpTerm : ::testing::Test {
  void SetUp() override {
    auto& t = telvadata;
    t.na = 4 + 2 * 6;
    t.coo.allocb(1, 3, 0, t.na);
    t.ias.alloc(t.na);
    for (int a = 1; a <= t.na; ++a) t.ias(a) = a;
    t.rdc_pot = 1, t.use_svd = 0, t.wori = 0.5;
    // Frame: A0 at (1, 1, 1); axis atoms at lengths 2, 1 and 3 (normalised).
    put(1, 1, 1, 1), put(2, 3, 1, 1), put(3, 1, 2, 1), put(4, 1, 1, 4);
    ori_readrdc::clearrdc();
    auto& o = ori_data;
    o.dtypes.alloc(2);
    o.n_dtypes = 2;
    o.dtypes(1).dmax = kDmax, o.dtypes(1).dsign = 1.0;
    o.dtypes(2).dmax = -kDmax, o.dtypes(2).dsign = -1.0;
    ori_readrdc::initialize_rdcs(6, 1, 0);
    o.n_orientations = 1;
    orientation_record& r = o.rdc_ori(1);
    r.axial = kDa, r.rhombic = kR, r.cres = -1;
    for (int j = 1; j <= 4; ++j) r.tatoms(j) = j;
    t.rdc_vts_on = 0;  // clearing turned it to -1
    o.rdc_dir_k1 = 2.0;
    o.max_oriw = 0;
    // Six couplings in general directions, observed = back-calculated + k.
    for (int k = 1; k <= 6; ++k) {
      const double th = 0.4 + 0.5 * k, ph = 1.1 * k;
      const double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      const int a = 3 + 2 * k;
      put(a, k, -k, 0.5 * k);
      put(a + 1, k + 1.02 * u[0], -k + 1.02 * u[1], 0.5 * k + 1.02 * u[2]);
      rdc_record& rec = o.rdc_in(k);
      rec.iat(1) = a, rec.iat(2) = a + 1;
      rec.iori = 1, rec.itype = 1, rec.tolerance = 0.5, rec.weight = k == 2 ? 3.0 : 1.0;
      rec.value = calc(u, 1) + k;
      rec.norm_value = rec.value / kDmax;
      hand[k] = u[2];
    }
  }
  static void put(int a, double x, double y, double z) {
    auto& t = telvadata;
    t.coo(1, a) = x, t.coo(2, a) = y, t.coo(3, a) = z;
  }
  // D of a unit vector in the (x, y, z) frame for type `type`.
  static double calc(const double* u, int type) {
    const double dm = type == 1 ? kDmax : -kDmax;
    return dm * kDa * (3.0 * u[2] * u[2] - 1.0 + 1.5 * kR * (u[0] * u[0] - u[1] * u[1]));
  }
  double hand[7];
};

// Deviations 1..6 Hz, tolerance 0.5: all violated, E = k1 sum w d^2.
TEST_F(VtpTerm, FrameVariantEnergyAndRecords) {
  const double e = ori_viol::calcvtpviolsum();
  auto& o = ori_data;
  ASSERT_EQ(o.n_trad_viol, 6);
  EXPECT_NEAR(e, 2.0 * (1 + 3 * 4 + 9 + 16 + 25 + 36), 1e-9);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(o.trad_viol(k).viol, k, 1e-9);
    EXPECT_EQ(o.trad_viol(k).irdc, k);
    EXPECT_NEAR(o.trad_viol(k).cosines(3), hand[k], 1e-12);
  }
  EXPECT_NEAR(o.rdc_ori(1).axes(1, 1), 1.0, 0.0);
  EXPECT_NEAR(o.rdc_ori(1).axes(3, 3), 1.0, 0.0);
  EXPECT_FALSE(ori_viol::trad_viol_fitted());
}

// A deviation equal to the tolerance is no violation; the penalty then jumps
// to the whole squared deviation.
TEST_F(VtpTerm, ToleranceEdgeAndNoViolations) {
  auto& o = ori_data;
  ori_viol::calcvtpviolsum();
  for (int k = 1; k <= 6; ++k) o.rdc_in(k).tolerance = std::fabs(o.trad_viol(k).viol);
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
  EXPECT_EQ(o.n_trad_viol, 0);
  EXPECT_TRUE(o.trad_viol.allocated());
  EXPECT_EQ(o.trad_viol.extent(), 0);
  o.rdc_in(4).tolerance *= 0.999;
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 2.0 * 16.0, 1e-9);
}

TEST_F(VtpTerm, PotentialSwitchesAndFullWeight) {
  auto& o = ori_data;
  auto& t = telvadata;
  ori_viol::calcvtpviolsum();
  t.rdc_pot = 2;
  o.rdc_in(1).tolerance = 100.0;
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
  EXPECT_EQ(o.n_trad_viol, 6);  // left as it was
  t.rdc_pot = 3;
  o.max_oriw = 1;  // wori (0.5) in place of k1; k1 kept
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 0.5 * (3 * 4 + 9 + 16 + 25 + 36), 1e-9);
  EXPECT_EQ(o.rdc_dir_k1, 2.0);
  o.max_oriw = 0;
  t.rdc_vts_on = -1;  // consumed: k1 0 from now on, switch 0
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
  EXPECT_EQ(t.rdc_vts_on, 0);
  EXPECT_EQ(o.rdc_dir_k1, 0.0);
  EXPECT_EQ(o.n_trad_viol, 5);
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
}

// Negative Dmax (s = -1): the observed value is compared with |Dmax| Da A
// and the deviation has the opposite sign of that difference.
TEST_F(VtpTerm, NegativeDmaxFlipsTheDeviation) {
  auto& o = ori_data;
  rdc_record& r = o.rdc_in(3);
  r.itype = 2;
  ori_viol::calcvtpviolsum();
  const double u[3] = {r.vec(1), r.vec(2), r.vec(3)};
  const double plus = calc(u, 1);  // |Dmax| Da A
  r.value = plus + 2.0;
  ori_viol::calcvtpviolsum();
  EXPECT_NEAR(o.trad_viol(3).viol, -2.0, 1e-9);
}

// Without a located origin in orientation 1 (or with use_svd) the fitted
// variant serves all orientations: d = obs - tmatrix, no cosines.
TEST_F(VtpTerm, FittedVariantChosenFromOrientationOne) {
  auto& o = ori_data;
  auto& t = telvadata;
  // Couplings of an exact tensor: the fit reproduces them.
  for (int k = 1; k <= 6; ++k) o.rdc_in(k).value -= k, o.rdc_in(k).norm_value = o.rdc_in(k).value / kDmax;
  t.use_svd = 1;
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 0.0, 1e-12);
  EXPECT_TRUE(ori_viol::trad_viol_fitted());
  EXPECT_EQ(o.n_trad_viol, 0);
  t.use_svd = 0;
  o.rdc_ori(1).tatoms(1) = -1;
  o.rdc_in(5).value += 3.0;
  ori_viol::calcvtpviolsum();
  EXPECT_TRUE(ori_viol::trad_viol_fitted());
  ASSERT_GE(o.n_trad_viol, 1);
  bool found = false;
  for (int v = 1; v <= o.n_trad_viol; ++v)
    if (o.trad_viol(v).irdc == 5) {
      found = true;
      EXPECT_NEAR(o.trad_viol(v).viol, o.rdc_in(5).value - ori_svd::tmatrix(5), 1e-12);
    }
  EXPECT_TRUE(found);
}

}  // namespace
