// The per-residue target function and the histogram bins of the angle
// statistics: bins at the borders of the angle range, and the angle and
// distance terms of gettfr on hand-made violation lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/telvadata.h"
#include "restraints/acostt.h"

namespace {

constexpr double kRad = 0.017453292519943295;

TEST(AngleBin, Borders) {
  struct Case {
    double deg;
    int bin;
  } cases[] = {{-180.0, 1}, {-179.9, 1}, {-169.9, 2}, {-0.1, 18}, {0.0, 19},  {9.9, 19},
               {90.0, 28},  {170.0, 36}, {179.9, 36}, {180.0, 1}, {540.0, 1}, {-540.0, 1}};
  for (const Case& c : cases) EXPECT_EQ(anglebin(c.deg * kRad), c.bin) << c.deg;
  EXPECT_EQ(anglebin(179.99999 * kRad), 36);
}

// Three residues, four atoms (residues 1, 1, 2, 3); one violated upper limit
// between atoms 1 and 3, one intra-residue lower limit between 1 and 2, and
// one violated angle restraint on an angle of residue 3.
class Gettfr : public ::testing::Test {
 protected:
  void SetUp() override {
    Telvadata& t = telvadata;
    t.nr = 3, t.na = 4;
    t.iar.alloc(4);
    t.iar(1) = 1, t.iar(2) = 1, t.iar(3) = 2, t.iar(4) = 3;
    t.idr.alloc(2);
    t.idr(1) = 2, t.idr(2) = 3;
    t.ia1.alloc(2), t.ia2.alloc(2), t.weight.alloc(2), t.bound2.alloc(2);
    t.ia1(1) = 3, t.ia2(1) = 1, t.weight(1) = 2.0, t.bound2(1) = 16.0;
    t.ia1(2) = 1, t.ia2(2) = 2, t.weight(2) = 1.0, t.bound2(2) = 4.0;
    t.iviol.alloc(2), t.viol.alloc(2), t.sviol.alloc(2);
    t.iviol(1) = 1, t.viol(1) = 0.5, t.sviol(1) = 1.5;
    t.iviol(2) = 2, t.viol(2) = 0.2, t.sviol(2) = 1.1;
    t.jupl = 1, t.jlol = 2, t.jvdw = 2;
    t.iacod.alloc(1), t.idviol.alloc(1), t.dviol.alloc(1), t.dviopr.alloc(1), t.weiaco.alloc(1);
    t.iacod(1) = 2, t.idviol(1) = 1, t.dviol(1) = 0.1, t.dviopr(1) = 0.4, t.weiaco(1) = 3.0;
    t.jaco = 1;
    t.wupl = 1.0, t.wlol = 0.5, t.wvdw = 1.0, t.waco = 2.0, t.tfasym = 2.0, t.nvpowr = 2;
  }
  void TearDown() override {
    Telvadata& t = telvadata;
    t.nr = t.na = 0;
    t.jupl = t.jlol = t.jvdw = t.jaco = 0;
    for (IArr* a : {&t.iar, &t.idr, &t.ia1, &t.ia2, &t.iviol, &t.iacod, &t.idviol}) a->release();
    for (RArr* a : {&t.weight, &t.bound2, &t.viol, &t.sviol, &t.dviol, &t.dviopr, &t.weiaco})
      a->release();
  }
  std::vector<double> run(int type) {
    telvadata.modetf = type;
    std::vector<double> r(3, -1.0);
    gettfr(r.data());
    return r;
  }
};

TEST_F(Gettfr, SquaredForms) {
  // Upper 0.5^2*2*1 = 0.5 split over residues 1 and 2; lower 0.2^2*1*0.5 =
  // 0.02 wholly in residue 1; angle 3*2*(1-0.2)*0.01 = 0.048 in residue 3.
  for (int type : {1, 2}) {
    std::vector<double> r = run(type);
    EXPECT_NEAR(r[0], 0.25 + 0.02, 1e-15);
    EXPECT_NEAR(r[1], 0.25, 1e-15);
    EXPECT_NEAR(r[2], 0.048, 1e-15);
  }
}

TEST_F(Gettfr, AsymptoticForms) {
  // Type 3: c = 0.5*4 = 2; upper (0.5*2)*2 = 2, lower (0.1*2)*0.5 = 0.1.
  std::vector<double> r = run(3);
  EXPECT_NEAR(r[0], 1.0 + 0.1, 1e-12);
  EXPECT_NEAR(r[1], 1.0, 1e-12);
  EXPECT_NEAR(r[2], 0.048, 1e-15);
  // Type 4: c = 2*4 = 8, times bound2; upper 0.5*8*16*2 = 128, lower
  // 0.1*8*4*0.5 = 1.6.
  r = run(4);
  EXPECT_NEAR(r[0], 64.0 + 1.6, 1e-9);
  EXPECT_NEAR(r[1], 64.0, 1e-9);
  EXPECT_NEAR(r[2], 0.048, 1e-15);
}

TEST_F(Gettfr, NoViolationsGiveZero) {
  telvadata.jupl = telvadata.jlol = telvadata.jvdw = telvadata.jaco = 0;
  for (double v : run(1)) EXPECT_EQ(v, 0.0);
}

TEST(TfMode, OnlyOneToFour) {
  for (int t = 0; t <= 6; ++t) EXPECT_EQ(tfmodeok(t), t >= 1 && t <= 4) << t;
}

}  // namespace
