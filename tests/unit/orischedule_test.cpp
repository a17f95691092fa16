// Weight schedules of the RDC terms: refit steps, the percentage ramp of the
// orientation-independent restraints, switches and weights of the three
// schedules, refits that replace the tensor and regenerate the restraints,
// the fatal messages of undefined tensors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include "model/telvadata.h"
#include "mervol/sysos.h"
#include "orientation/oirestr.h"
#include "orientation/oridata.h"
#include "orientation/orischedule.h"
#include "orientation/oriterms.h"

namespace {

constexpr double kDmax = 20000.0, kDa = 5.0e-4, kR = 0.4;
constexpr int kRdc = 8;

auto& O = ori_data;
auto& T = telvadata;

// Fatal messages go to standard output; the death tests read standard error.
template <class F>
void fatal(F f) {
  dup2(2, 1);
  f();
}

// Eight N-H-like couplings of one orientation whose vectors lie in general
// directions of the molecular frame, the couplings those of the tensor
// (kDa, kR) in that frame; the orientation itself starts with other values.
struct Schedule : ::testing::Test {
  void SetUp() override {
    T.na = 2 * kRdc;
    T.coo.allocb(1, 3, 0, T.na);
    T.ias.alloc(T.na);
    for (int a = 1; a <= T.na; ++a) T.ias(a) = a;
    ori_readrdc::clearrdc();
    O.dtypes.alloc(1);
    O.n_dtypes = 1;
    O.dtypes(1).dmax = kDmax, O.dtypes(1).dsign = 1.0;
    O.hn_max = kDmax;
    ori_readrdc::initialize_rdcs(kRdc, 1, 0);
    orientation_record& r = O.rdc_ori(1);
    r.axial = 2.0 * kDa, r.rhombic = 0.1, r.cres = -1;
    for (int k = 1; k <= kRdc; ++k) {
      const double th = 0.3 + 0.37 * k, ph = 1.3 * k;
      const double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      const int a = 2 * k - 1;
      put(a, k, -k, 0.5 * k);
      put(a + 1, k + 1.02 * u[0], -k + 1.02 * u[1], 0.5 * k + 1.02 * u[2]);
      rdc_record& rec = O.rdc_in(k);
      rec.iat(1) = a, rec.iat(2) = a + 1;
      rec.iori = 1, rec.itype = 1, rec.tolerance = 0.0, rec.weight = 1.0;
      rec.value = kDmax * kDa * (3.0 * u[2] * u[2] - 1.0 + 1.5 * kR * (u[0] * u[0] - u[1] * u[1]));
      rec.norm_value = rec.value / kDmax;
      rec.norm_tol = 0.0;
    }
    O.first_rdc_round = 0;  // no tensor molecule to locate here
    T.rdc_vts_on = T.rdc_vas1_on = T.rdc_vas2_on = 0;
    T.rdc_pot = 1, T.wori = 0.001;
    T.sk1_dir_rdc = 0.3, T.ek1_dir_rdc = 1.0;
    T.oim_k1 = 400.0, T.ois_k1 = 0.0, T.oie_k1 = 1.0;
    T.oim_k2 = 100.0, T.ois_k2 = 0.0, T.oie_k2 = 1.0;
    T.oip_scaling = 0, T.oip_min = 5.0, T.oip_max = 40.0, T.oip_start = 0.8, T.oip_end = 0.9;
    T.opt_tensor = 0, T.opt_start = 0.5, T.opt_count = 5, T.opt_treshold = 0.95;
    T.cross_dip = 0, T.combine_oi = 0;
  }
  void TearDown() override { ori_readrdc::clearrdc(); }
  static void put(int a, double x, double y, double z) { T.coo(1, a) = x, T.coo(2, a) = y, T.coo(3, a) = z; }
  // n restraints of orientation 1 as the complete sorted list.
  static void sorted_list(int n) {
    ori_oi::initializedipoles(n);
    for (int m = 1; m <= n; ++m) {
      oi_record& r = ori_oi::full_dipoles(m);
      r.iori = 1, r.rdcs(1) = 1, r.rdcs(2) = 2, r.width = 0.001 * m, r.weight = 1.0;
      r.angle_ranges(1) = 0.5, r.angle_ranges(2) = 1.0;
    }
  }
};

// N = 1000, opt_start 0.5, opt_count 5: period 100, refits at 600 .. 1000
// (500 is not above 500). A period below 1 (or a count of 0) never refits.
TEST_F(Schedule, RefitSteps) {
  T.opt_tensor = 1;
  std::vector<int> due;
  for (int s = 1; s <= 1000; ++s)
    if (ori_schedule::refit_due(s, 1000)) due.push_back(s);
  EXPECT_EQ(due, (std::vector<int>{600, 700, 800, 900, 1000}));
  struct Case {
    int tensor, count;
    double start;
    int n;
  } none[] = {{0, 5, 0.5, 1000}, {1, 5, 0.004, 1000}, {1, 0, 0.5, 1000}, {1, -2, 0.5, 1000}, {1, 5, 0.5, 9}};
  for (const Case& c : none) {
    T.opt_tensor = c.tensor, T.opt_count = c.count, T.opt_start = c.start;
    for (int s = 1; s <= c.n; ++s) EXPECT_FALSE(ori_schedule::refit_due(s, c.n)) << s << " " << c.count;
  }
  // A period of exactly 1: every step above the start.
  T.opt_start = 0.5, T.opt_count = 5;
  EXPECT_FALSE(ori_schedule::refit_due(5, 10));
  EXPECT_TRUE(ori_schedule::refit_due(6, 10));
  EXPECT_TRUE(ori_schedule::refit_due(10, 10));
}

// oip_start 0.5, oip_end 0.75, 5 .. 40 percent over N = 1000: 22.5 at 625,
// 39.86 at 749, and no change outside the open span 500 .. 750.
TEST_F(Schedule, PercentageRamp) {
  T.oip_scaling = 1, T.rdc_vas1_on = 1, T.oip_start = 0.5, T.oip_end = 0.75;
  double p = -1.0;
  EXPECT_FALSE(ori_schedule::oi_percentage(500, 1000, p));
  EXPECT_TRUE(ori_schedule::oi_percentage(625, 1000, p));
  EXPECT_EQ(p, 22.5);
  EXPECT_TRUE(ori_schedule::oi_percentage(749, 1000, p));
  EXPECT_NEAR(p, 39.86, 1e-12);
  EXPECT_FALSE(ori_schedule::oi_percentage(750, 1000, p));
  T.rdc_vas1_on = 2;
  EXPECT_FALSE(ori_schedule::oi_percentage(625, 1000, p));
  T.rdc_vas1_on = 1, T.oip_scaling = 0;
  EXPECT_FALSE(ori_schedule::oi_percentage(625, 1000, p));
  // m = N oip_end - N oip_start rounded half away from zero: 2.5 gives 3.
  T.oip_scaling = 1, T.oip_start = 0.5, T.oip_end = 0.75;
  EXPECT_TRUE(ori_schedule::oi_percentage(6, 10, p));
  EXPECT_DOUBLE_EQ(p, 5.0 + 1.0 / 3.0 * 35.0);
  // A span below half a step holds one step at most: the full percentage.
  T.oip_start = 0.408, T.oip_end = 0.412;
  EXPECT_TRUE(ori_schedule::oi_percentage(41, 100, p));
  EXPECT_EQ(p, 40.0);
}

// The selection kept during a run of 1000 steps through the vector-angle
// schedule: 5 percent of 1000 restraints up to step 500, then the ramp, and
// 398 (39.86 percent) frozen from step 750 on.
TEST_F(Schedule, PercentageKeptDuringRun) {
  T.rdc_pot = 2, T.oip_scaling = 1, T.rdc_vas1_on = 1, T.rdc_vas2_on = 1;
  T.oip_start = 0.5, T.oip_end = 0.75;
  sorted_list(1000);
  ori_oi::reduceoirestraints(T.oip_min);
  std::vector<int> kept(1001, 0);
  for (int s = 1; s <= 1000; ++s) {
    ori_schedule::rdc_oi_schedule(s, 1000);
    kept[s] = O.n_oi_rdc;
  }
  EXPECT_EQ(kept[1], 50);
  EXPECT_EQ(kept[500], 50);
  EXPECT_EQ(kept[501], 51);  // 5.14 percent
  EXPECT_EQ(kept[625], 225);
  EXPECT_EQ(kept[749], 398);
  EXPECT_EQ(kept[750], 398);
  EXPECT_EQ(kept[1000], 398);
  EXPECT_EQ(O.rdc_ori(1).noi, 398);
  EXPECT_EQ(O.k1_oi, 400.0);
  EXPECT_EQ(O.k2_oi, 100.0);
}

// Switch values of the vector-tensor weight and the ramp at steps of a run.
TEST_F(Schedule, TradSwitches) {
  struct Case {
    int sw, s;
    double before, want;
    int after;
  } cases[] = {
      {-1, 500, 0.3, 0.0, 0},  {0, 500, 0.3, 0.3, 0},   {1, 300, 0.3, 0.0, 1},  {1, 650, 0.3, 0.00025, 1},
      {1, 1000, 0.3, 0.001, 1}, {2, 10, 0.3, 0.001, 2},
  };
  for (const Case& c : cases) {
    T.rdc_vts_on = c.sw;
    O.rdc_dir_k1 = c.before;
    ori_schedule::rdc_trad_schedule(c.s, 1000);
    EXPECT_NEAR(O.rdc_dir_k1, c.want, 1e-15) << c.sw << " " << c.s;
    EXPECT_EQ(T.rdc_vts_on, c.after);
  }
}

// A refit step fits the tensor to the current structure: the couplings are
// exact, so the fit (correlation 1) replaces the orientation's components,
// and raises the threshold to its correlation. Between refit steps and with
// the vector-tensor weight off nothing is fitted.
TEST_F(Schedule, TradRefitReplacesTensor) {
  T.opt_tensor = 1, T.rdc_vts_on = 1;
  // A second orientation without couplings: its fit (correlation 0) keeps it.
  ori_readrdc::initialize_rdcs(0, 2, 1);
  ASSERT_EQ(O.n_orientations, 2);
  ASSERT_EQ(O.n_rdc, kRdc);
  O.rdc_ori(2).axial = 7e-4, O.rdc_ori(2).rhombic = 0.2;
  ori_schedule::rdc_trad_schedule(650, 1000);
  EXPECT_EQ(O.rdc_ori(1).axial, 2.0 * kDa);
  T.rdc_vts_on = 0;
  ori_schedule::rdc_trad_schedule(600, 1000);
  EXPECT_EQ(O.rdc_ori(1).axial, 2.0 * kDa);
  T.rdc_pot = 3, T.rdc_vts_on = 1;  // the combined schedule refits for itself
  ori_schedule::rdc_trad_schedule(600, 1000);
  EXPECT_EQ(O.rdc_ori(1).axial, 2.0 * kDa);
  T.rdc_pot = 1;
  ori_schedule::rdc_trad_schedule(600, 1000);
  EXPECT_NEAR(O.rdc_ori(1).axial, kDa, 1e-12);
  EXPECT_NEAR(O.rdc_ori(1).rhombic, kR, 1e-9);
  EXPECT_NEAR(T.opt_treshold, 1.0, 1e-9);
  EXPECT_EQ(O.rdc_ori(2).axial, 7e-4);
  EXPECT_EQ(O.rdc_ori(2).rhombic, 0.2);
}

// Vector-angle schedule: restraints generated at the first step; a refit
// replaces the tensor and regenerates them, the reduced selection becoming
// the oip_max percentage again.
TEST_F(Schedule, OiRefitRegeneratesRestraints) {
  T.rdc_pot = 2, T.rdc_vas1_on = 2, T.rdc_vas2_on = 1, T.oip_max = 100.0, T.opt_tensor = 1;
  O.first_rdc_round = 1;
  ori_schedule::rdc_oi_schedule(1, 1000);
  EXPECT_EQ(O.first_rdc_round, 0);
  const int all = ori_oi::full_dipoles.extent();
  ASSERT_GT(all, 4);
  EXPECT_EQ(O.n_oi_rdc, all);
  EXPECT_EQ(O.k1_oi, 400.0);
  EXPECT_NEAR(O.k2_oi, 1e-6 * 100.0, 1e-15);
  ori_oi::reduceoirestraints(40.0);
  ASSERT_LT(O.n_oi_rdc, all);
  ori_schedule::rdc_oi_schedule(600, 1000);
  EXPECT_NEAR(O.rdc_ori(1).axial, kDa, 1e-12);
  EXPECT_EQ(O.n_oi_rdc, ori_oi::full_dipoles.extent());
  // The ranges of the refitted tensor: the pair of RDCs 1 and 2 computed anew.
  double r[4];
  ori_oi::calculateoiangles(O.rdc_in(1).norm_value, O.rdc_in(2).norm_value, kDa, kR, r);
  const double width = ori_oi::mergeranges(r);
  double old[4];
  ori_oi::calculateoiangles(O.rdc_in(1).norm_value, O.rdc_in(2).norm_value, 2.0 * kDa, 0.1, old);
  ASSERT_GT(std::fabs(ori_oi::mergeranges(old) - width), 1e-3);  // the refit shows
  bool found = false;
  for (int m = 1; m <= O.n_oi_rdc; ++m) {
    const oi_record& o = O.oi_dip(m);
    if (o.rdcs(1) != 1 || o.rdcs(2) != 2) continue;
    found = true;
    for (int b = 1; b <= 4; ++b) EXPECT_NEAR(o.angle_ranges(b), r[b - 1], 1e-9) << b;
    EXPECT_NEAR(o.width, width, 1e-9);
  }
  EXPECT_TRUE(found);
  EXPECT_NEAR(O.k2_oi, 0.36 * 100.0, 1e-9);
}

TEST_F(Schedule, OiSwitchesOff) {
  T.rdc_vas1_on = T.rdc_vas2_on = -1;
  O.k1_oi = O.k2_oi = 3.0;
  O.rdc_dir_k1 = 0.5, T.rdc_vts_on = -1;
  ori_schedule::rdc_oi_schedule(10, 100);
  EXPECT_EQ(T.rdc_vas1_on, 0);
  EXPECT_EQ(T.rdc_vas2_on, 0);
  EXPECT_EQ(O.k1_oi, 0.0);
  EXPECT_EQ(O.k2_oi, 0.0);
  // Combined: the same return, leaving the vector-tensor weight untouched.
  T.rdc_vas1_on = T.rdc_vas2_on = -1;
  O.k1_oi = O.k2_oi = 3.0;
  ori_schedule::rdc_combined_schedule(10, 100);
  EXPECT_EQ(O.k1_oi, 0.0);
  EXPECT_EQ(O.rdc_dir_k1, 0.5);
  EXPECT_EQ(T.rdc_vts_on, -1);
  // One switch off alone keeps its constant.
  T.rdc_vas1_on = -1, T.rdc_vas2_on = 2;
  O.k1_oi = 3.0;
  ori_schedule::rdc_oi_schedule(10, 100);
  EXPECT_EQ(O.k1_oi, 3.0);
  EXPECT_EQ(O.k2_oi, 100.0);
}

// Combined schedule: k2_oi is 0 whatever rdc_vas2_on; the vector-tensor
// weight follows its switch; a refit needs rdc_vts_on and regenerates.
TEST_F(Schedule, CombinedWeights) {
  T.rdc_pot = 3, T.rdc_vas1_on = 1, T.rdc_vas2_on = 2, T.rdc_vts_on = -1, T.oip_max = 100.0;
  O.rdc_dir_k1 = 0.7, O.k2_oi = 5.0;
  O.first_rdc_round = 1;
  ori_schedule::rdc_combined_schedule(500, 1000);
  EXPECT_EQ(O.first_rdc_round, 0);
  EXPECT_GT(O.n_oi_rdc, 0);
  EXPECT_EQ(T.rdc_vts_on, 0);
  EXPECT_EQ(O.rdc_dir_k1, 0.0);
  EXPECT_NEAR(O.k1_oi, 0.25 * 400.0, 1e-9);
  EXPECT_EQ(O.k2_oi, 0.0);
  T.rdc_vts_on = 1, T.opt_tensor = 1;
  ori_schedule::rdc_combined_schedule(650, 1000);
  EXPECT_NEAR(O.rdc_dir_k1, 0.25 * 0.001, 1e-15);
  EXPECT_EQ(O.rdc_ori(1).axial, 2.0 * kDa);
  ori_oi::reduceoirestraints(10.0);
  ori_schedule::rdc_combined_schedule(700, 1000);
  EXPECT_NEAR(O.rdc_ori(1).axial, kDa, 1e-12);
  EXPECT_EQ(O.n_oi_rdc, ori_oi::full_dipoles.extent());
  EXPECT_EQ(O.k2_oi, 0.0);
  T.rdc_vts_on = 2, T.rdc_vas1_on = 2;
  ori_schedule::rdc_combined_schedule(1, 1000);
  EXPECT_EQ(O.rdc_dir_k1, 0.001);
  EXPECT_EQ(O.k1_oi, 400.0);
}

// Undefined components are an error of the run, which checks them before
// its first step; a schedule step that meets them generates nothing.
TEST_F(Schedule, UndefinedTensorIsAnError) {
  O.rdc_ori(1).rhombic = -1.0;
  O.first_rdc_round = 1;
  T.rdc_vas1_on = 1;
  clrerr();
  ori_schedule::rdc_oi_schedule(1, 10);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(O.first_rdc_round, 1);
  clrerr();
  ori_schedule::rdc_combined_schedule(1, 10);
  EXPECT_TRUE(haverr());
  clrerr();
  const int pot = T.rdc_pot;
  T.rdc_pot = 2;
  EXPECT_FALSE(ori_schedule::angle_schedule_ready());
  EXPECT_TRUE(haverr());
  clrerr();
  O.rdc_ori(1).rhombic = 0.2;
  EXPECT_TRUE(ori_schedule::angle_schedule_ready());
  T.rdc_pot = pot;
}

}  // namespace

// RDCs loaded give the vector-tensor term weight_rdc as force constant, also
// when weight_rdc changes later; the switch -1 left by clearing becomes 0.
// A ramp or the off switch takes the force constant over; before a
// minimisation the switch 2 gives weight_rdc and -1 turns the term off.
TEST_F(Schedule, LoadedWeight) {
  O.rdc_in(1).value += 3.0;  // one coupling the fitted tensor cannot meet
  T.rdc_vts_on = -1;
  ori_schedule::tensor_weight_loaded();
  EXPECT_EQ(T.rdc_vts_on, 0);
  const double e1 = ori_viol::calcvtpviolsum();
  ASSERT_GT(e1, 0.0);
  T.wori = 0.002;
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 2.0 * e1, 1e-12 * e1);
  ori_schedule::rdc_trad_schedule(1, 10);  // switch 0 keeps it
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 2.0 * e1, 1e-12 * e1);
  T.rdc_vts_on = 1;
  ori_schedule::rdc_trad_schedule(1, 10);  // the ramp starts at 0
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
  T.rdc_vts_on = 2;
  ori_schedule::minimize_weights();
  EXPECT_NEAR(ori_viol::calcvtpviolsum(), 2.0 * e1, 1e-12 * e1);
  T.rdc_vts_on = -1;
  ori_schedule::minimize_weights();
  EXPECT_EQ(T.rdc_vts_on, 0);
  EXPECT_EQ(ori_viol::calcvtpviolsum(), 0.0);
}

// RDCs loaded give the vector-angle term oi_k1 and oi_k2, also when oi_k1
// changes later (all its violations outside the ranges: twice oi_k1, twice
// the energy); both switches -1 turn it off before a minimisation, and a
// loaded set with both switches -1 from clearing turns them into 0.
TEST_F(Schedule, LoadedAngleConstants) {
  T.rdc_pot = 2;
  for (int k = 1; k <= kRdc; k += 2) O.rdc_in(k).value = -O.rdc_in(k).value + 2.0;
  for (int k = 1; k <= kRdc; ++k) O.rdc_in(k).norm_value = O.rdc_in(k).value / kDmax;
  T.oim_k2 = 0.0;  // the gap penalty is not quadratic in its constant's ramp
  EXPECT_EQ(ori_viol::calcvapviolsum(), 0.0);  // nothing loaded: constants 0
  T.rdc_vas1_on = T.rdc_vas2_on = -1;
  ori_schedule::tensor_weight_loaded();
  EXPECT_EQ(T.rdc_vas1_on, 0);
  EXPECT_EQ(T.rdc_vas2_on, 0);
  const double e1 = ori_viol::calcvapviolsum();
  ASSERT_GT(e1, 0.0);
  T.oim_k1 = 800.0;
  EXPECT_NEAR(ori_viol::calcvapviolsum(), 2.0 * e1, 1e-12 * e1);
  T.rdc_vas1_on = T.rdc_vas2_on = -1;
  ori_schedule::minimize_weights();
  EXPECT_EQ(T.rdc_vas1_on, 0);
  EXPECT_EQ(ori_viol::calcvapviolsum(), 0.0);
  T.rdc_vas1_on = 2;
  ori_schedule::minimize_weights();
  EXPECT_NEAR(ori_viol::calcvapviolsum(), 2.0 * e1, 1e-12 * e1);
}
