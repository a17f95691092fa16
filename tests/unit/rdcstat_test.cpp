// RDC fit statistics: sums, ranks by absolute value, the printed block and
// the command results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/results.h"
#include "orientation/oridata.h"
#include "orientation/rdcstat.h"
#include "tests/unit/capture.h"

namespace {

using namespace ori_statrdc;

// Each test starts from these reset globals, because the statistics, the orientations and the
// command results all live in shared program state.
struct RdcStat : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrarg();
    inires();
    // Without this release, records of an earlier test would survive into the test that calls
    // init_rdc_stat with no orientations and expects extent 0.
    ori_data.rdc_ori.release();
    ori_data.rdc_stat.release();
    ori_data.hn_max = 10796.67236784313;
  }
  void orientations(int n) {
    ori_data.rdc_ori.alloc(n);
    ori_data.n_orientations = n;
    for (int i = 1; i <= n; ++i) {
      // Dividing by hn_max makes the printed input magnitude a round number of Hz: 10.000 for
      // orientation 1, 20.000 for orientation 2.
      ori_data.rdc_ori(i).axial = 10.0 * i / ori_data.hn_max;
      ori_data.rdc_ori(i).rhombic = 0.25;
    }
  }
  // The example series: correlations 0.9, -0.95, 0.5.
  void series(int iori) {
    const double t1[5] = {1, 2, 3, 4, 5}, t2[5] = {-1, -2, -3, -4, -5}, t3[5] = {9, 9, 9, 9, 9};
    // After the structure and orientation numbers come rhombicity, magnitude, correlation, Q,
    // normalized Q and the five tensor elements. The tensors differ, so tensor_best shows which
    // fit was kept.
    rdc_svd_stat(1, iori, 0.3, 15.0, 0.9, 0.2, 0.15, t1);
    rdc_svd_stat(2, iori, 0.2, -12.0, -0.95, 0.1, 0.08, t2);
    rdc_svd_stat(3, iori, 0.5, 18.0, 0.5, 0.4, 0.3, t3);
  }
};

// Deviations divide by the count, 3. Magnitudes 15, -12 and 18 have mean 7 and mean square 231, so
// the deviation is sqrt(231 - 49) = 13.491. The correlation range runs by absolute value, the
// magnitude range by sign.
const char* const kBlock =
    "    Correlation coefficient      :    0.150 +/-  0.795    (0.500..-0.950, best in conformer 2)\n"
    "    Q = rms(Dcalc-Dobs)/rms(Dobs):   23.333 +/- 12.472 %  (10.000..40.000)\n"
    "    Q normalized by tensor       :   17.667 +/-  9.177 %  (8.000..30.000)\n"
    "    Alignment tensor magnitude   :    7.000 +/- 13.491 Hz (-12.000..18.000, best -12.000; input 10.000)\n"
    "    Alignment tensor rhombicity  :    0.333 +/-  0.125    (0.200..0.500, best 0.200; input 0.250)\n";

TEST_F(RdcStat, ExampleSeriesRanksByAbsoluteCorrelation) {
  orientations(1);
  init_rdc_stat();
  ASSERT_EQ(ori_data.rdc_stat.extent(), 1);
  // -1 marks a record without a fit; 0 could not, being a rhombicity a fit can give.
  EXPECT_EQ(ori_data.rdc_stat(1).rh_min, -1.0);
  series(1);
  // A reference, so the checks after printing see the sums replaced by means in the same record.
  const rdc_stat_record& s = ori_data.rdc_stat(1);
  EXPECT_EQ(s.corr_max, -0.95);
  EXPECT_EQ(s.best_conformer, 2);
  EXPECT_EQ(s.corr_min, 0.5);
  EXPECT_EQ(s.mag_best, -12.0);
  EXPECT_EQ(s.rh_best, 0.2);
  EXPECT_EQ(s.tensor_best(3), -3.0);
  EXPECT_EQ(s.mag_min, -12.0);
  EXPECT_EQ(s.mag_max, 18.0);
  EXPECT_EQ(s.q_min, 0.1);
  EXPECT_EQ(s.q_max, 0.4);
  EXPECT_NEAR(s.corr_mean, 0.45, 1e-15);  // still a sum before printing
  Capture cap;
  print_rdc_svd_stat(3);
  EXPECT_EQ(cap.str(), std::string(" \n    RDC statistics:\n") + kBlock + " \n");
  EXPECT_NEAR(s.corr_mean, 0.15, 1e-15);
  EXPECT_NEAR(s.corr_sd, std::sqrt(1.9625 / 3.0 - 0.0225), 1e-12);
  int iv;
  double rv;
  std::complex<float> cv;
  std::string sv;
  // Result names hold 32 characters: the number, right-justified in 10,
  // falls off, and the name is found without its trailing blanks.
  EXPECT_EQ(result("best magnitude for orientation", iv, rv, cv, sv), 2);
  EXPECT_EQ(rv, -12.0);
  // This name has 31 characters, so one blank of the number field survives the cut at 32; the
  // magnitude name, with 30, keeps two.
  EXPECT_EQ(result("best rhombicity for orientation", iv, rv, cv, sv), 2);
  EXPECT_EQ(rv, 0.2);
}

TEST_F(RdcStat, TwoOrientationsGetTheirOwnHeaders) {
  orientations(2);
  init_rdc_stat();
  series(1);
  series(2);
  Capture cap;
  print_rdc_svd_stat(3);
  std::string second = kBlock;
  // Both orientations get the same fits, so their blocks differ only in the input magnitude.
  second.replace(second.find("input 10.000"), 12, "input 20.000");
  EXPECT_EQ(cap.str(), std::string(" \n    RDC statistics:\n    Orientation 1:\n") + kBlock + "    Orientation 2:\n" +
                           second + " \n");
}

TEST_F(RdcStat, NoOrientationsPrintsTitleAndBlankLine) {
  init_rdc_stat();
  EXPECT_EQ(ori_data.rdc_stat.extent(), 0);
  Capture cap;
  print_rdc_svd_stat(0);
  EXPECT_EQ(cap.str(), " \n    RDC statistics:\n \n");
}

// Ties keep the first structure; the first fit sets every range even with
// rhombicity 0; a zero-spread series gives deviation 0, never NaN.
TEST_F(RdcStat, TiesFirstFitAndClampedDeviation) {
  orientations(1);
  init_rdc_stat();
  const double t[5] = {};
  const double r = 0.1 + 0.2;  // a value whose square mean cancels inexactly
  // The second correlation has the same absolute value with the opposite sign, so only a strictly
  // larger absolute value may replace the best fit.
  for (int s = 1; s <= 3; ++s) rdc_svd_stat(s, 1, 0.0, 7.0, s == 2 ? -r : r, 0.3, 0.3, t);
  const rdc_stat_record& st = ori_data.rdc_stat(1);
  EXPECT_EQ(st.best_conformer, 1);
  // A plain minimum against the starting -1 would leave -1 here.
  EXPECT_EQ(st.rh_min, 0.0);
  EXPECT_EQ(st.rh_max, 0.0);
  EXPECT_EQ(st.mag_min, 7.0);
  EXPECT_EQ(st.q_min, 0.3);
  Capture cap;
  print_rdc_svd_stat(3);
  EXPECT_FALSE(std::isnan(st.q_sd));
  EXPECT_FALSE(std::isnan(st.mag_sd));
  EXPECT_GE(st.q_sd, 0.0);
  // Rounding may leave about 1e-17 in the variance, whose root is near 3e-9, hence a bound and not
  // an exact 0.
  EXPECT_LT(st.q_sd, 1e-7);
}

}  // namespace
