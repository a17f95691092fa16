// PCS statistics: correlations per structure from calculated shifts, ranks
// by value, the printed block, the restored current structure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/pcsstat.h"
#include "tests/unit/capture.h"

namespace {

using namespace ori_statpcs;

constexpr int kShifts = 4;
const double kObs[kShifts] = {1.0, 2.0, 3.0, 4.0};

struct PcsStat : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrarg();
    auto& t = telvadata;
    t.na = 4 + kShifts;
    t.nd = 0;
    alostr(0, 0);
    alostr(3, 0);
    for (int c = 1; c <= t.na * 4; ++c) t.ias(c) = (c - 1) % t.na + 1;
    t.nqa1.alloc(t.na);
    for (int s = 1; s <= 3; ++s) t.isstr(s) = s, t.target(s) = 0.0;
    t.nsstr = 3;
    ori_readpcs::clearpcs();
    metals(1);
  }
  // n metals, all in the frame of atoms 1..4 (origin, unit axes), each with
  // the four shifts of atoms 5..8.
  void metals(int n) {
    auto& o = ori_data;
    o.metal_mol.alloc(n);
    o.n_metals = n;
    o.pcs_in.alloc(kShifts * n);
    o.n_pcs = kShifts * n;
    for (int m = 1; m <= n; ++m) {
      metal_record& mm = o.metal_mol(m);
      mm.number = m, mm.axial = 1.0, mm.rhombic = 0.0;
      for (int j = 1; j <= 4; ++j) mm.tatoms(j) = j;
      for (int k = 1; k <= kShifts; ++k) {
        pcs_record& p = o.pcs_in((m - 1) * kShifts + k);
        p.iat = 4 + k, p.imetal = m, p.value = kObs[k - 1], p.tolerance = 100.0, p.weight = 1.0;
      }
    }
    for (int s = 0; s <= 3; ++s) {
      put(1, s, 0, 0, 0), put(2, s, 1, 0, 0), put(3, s, 0, 1, 0), put(4, s, 0, 0, 1);
    }
  }
  static void put(int a, int s, double x, double y, double z) {
    auto& t = telvadata;
    const int c = s * t.na + a;
    t.coo(1, c) = x, t.coo(2, c) = y, t.coo(3, c) = z;
  }
  // Structure s gets shifts whose correlation with kObs is r: the shift of an
  // atom on the z axis at distance d is 2/d^3.
  static void correlate(int s, double r) {
    const double xc[kShifts] = {-1.5, -0.5, 0.5, 1.5}, y[kShifts] = {1, -1, -1, 1};
    const double nx = std::sqrt(5.0), ny = 2.0;
    for (int k = 0; k < kShifts; ++k) {
      const double c = 1.0 + 0.1 * (r * xc[k] / nx + std::sqrt(1.0 - r * r) * y[k] / ny);
      put(5 + k, s, 0, 0, std::cbrt(2.0 / c));
    }
  }
};

TEST_F(PcsStat, SeriesOfThreeStructures) {
  correlate(1, 0.7), correlate(2, 0.9), correlate(3, 0.9);
  correlate(0, 0.1);
  auto& t = telvadata;
  t.tf = 4.5;
  const RArr coo = t.coo;
  const IArr ias = t.ias;
  Capture cap;
  print_pcs_stat();
  const pcs_stat_record& s = ori_data.pcs_stat(1);
  EXPECT_NEAR(s.corr_max, 0.9, 1e-12);
  EXPECT_EQ(s.best_conformer, 2);  // the tie keeps the earlier structure
  EXPECT_NEAR(s.corr_min, 0.7, 1e-12);
  EXPECT_NEAR(s.corr_mean, 2.5 / 3.0, 1e-12);
  const std::string block =
      " \n    Pseudocontact shift statistics:\n"
      "    Correlation coefficient      :    0.833 +/-  0.094    (0.700..0.900, best in conformer 2)\n \n \n";
  EXPECT_EQ(cap.str(), block);
  // The current structure as before; the shifts are those of the last one.
  for (std::size_t i = 0; i < coo.size(); ++i) ASSERT_EQ(t.coo.data()[i], coo.data()[i]);
  for (std::size_t i = 0; i < ias.size(); ++i) ASSERT_EQ(t.ias.data()[i], ias.data()[i]);
  EXPECT_EQ(t.tf, 4.5);
  EXPECT_NEAR(ori_data.pcs_in(1).calc, 2.0 / std::pow(telvadata.coo(3, 3 * t.na + 5), 3), 1e-12);
  // A second call starts afresh and prints the same.
  Capture again;
  print_pcs_stat();
  EXPECT_EQ(again.str(), block);
}

TEST_F(PcsStat, NoMetals) {
  auto& o = ori_data;
  o.metal_mol.release();
  o.n_metals = 0;
  Capture cap;
  print_pcs_stat();
  EXPECT_EQ(cap.str(), " \n    Pseudocontact shift statistics:\n \n \n");  // "@/": two line ends
  EXPECT_EQ(o.pcs_stat.extent(), 0);
}

// Several metals: a header each. A metal with fewer than three shifts has no
// correlation, said so with no figures. Only the selected structures count,
// by their own numbers.
TEST_F(PcsStat, TwoMetalsFewShiftsAndSelection) {
  metals(2);
  correlate(1, 0.7), correlate(2, 0.9), correlate(3, 0.5);
  auto& o = ori_data;
  for (int k = 3; k <= kShifts; ++k) o.pcs_in(kShifts + k).imetal = 0;  // metal 2 keeps two
  auto& t = telvadata;
  t.nsstr = 2;
  t.isstr(1) = 1, t.isstr(2) = 3;
  Capture cap;
  print_pcs_stat();
  EXPECT_EQ(cap.str(),
            " \n    Pseudocontact shift statistics:\n"
            "    Paramagnetic center 1:\n"
            "    Correlation coefficient      :    0.600 +/-  0.100    (0.500..0.700, best in conformer 1)\n"
            "    Paramagnetic center 2:\n"
            "    No correlation: 2 PCSs of paramagnetic center 2.\n \n \n");
}

// Over no structure there is no correlation: said so, with what to do (the
// stored ones are not selected), no figures, for any number of metals.
TEST_F(PcsStat, NoStructureSaysSo) {
  for (const int n : {1, 2}) {
    metals(n);
    telvadata.nsstr = 0;
    Capture cap;
    print_pcs_stat();
    EXPECT_EQ(cap.str(),
              " \n    Pseudocontact shift statistics:\n    No structures selected.\n"
              "    Select stored structures first: structures select.\n \n \n")
        << n;
  }
}

}  // namespace
