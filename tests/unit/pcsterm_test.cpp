// The pseudocontact-shift term: hand values of the shift, pseudo-atom means,
// scaled frame axes, the flat bottom at the tolerance, the weight rules, the
// gradient against central differences (the ORI torsions included) and the
// quadratic weight ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/hooks.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/oriterms.h"
#include "orientation/orischedule.h"
#include "structure/target.h"
#include "libfixture.h"

namespace {

Telvadata& T() { return telvadata; }
OriData& O() { return ori_data; }

class PcsTerm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    modelhooks().setsvw = setsvw;
    regoridata();
    standard_molecule("ALA LEU SER LYS VAL ORI");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = T();
    ori_readpcs::clearpcs();
    O().max_oriw = 0;
    t.pcs_max_k1 = 0.1;
    t.pcs_ws_on = 0;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.7 * k + 0.3;
    gener();
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
  // One metal on the ORI residue (6) with the file's components.
  static void metal(double ax, double rh, int number = 1) {
    OriData& o = O();
    int m = o.n_metals + 1;
    DArr<metal_record> old = o.metal_mol;
    o.metal_mol.alloc(m);
    for (int k = 1; k < m; ++k) o.metal_mol(k) = old(k);
    o.metal_mol(m).axial = ax * kPcsAxialScale;
    o.metal_mol(m).rhombic = rh * kPcsRhombicScale;
    o.metal_mol(m).number = number;
    o.metal_mol(m).cres = 6;
    o.n_metals = m;
    ori_readpcs::setmetalcenters();
  }
  static void pcs(int a, double value, double tol, double weight = 1.0, int metal = 1) {
    OriData& o = O();
    alopcs(o.n_pcs + 1, 0);
    pcs_record& p = o.pcs_in(o.n_pcs);
    p.iat = a, p.ires = T().iar(a), p.value = value, p.tolerance = tol, p.weight = weight, p.imetal = metal;
  }
  static const double* x(int a) { return &T().coo(1, a); }
  // The shift at atom a computed here from the formula with unit axes.
  static double handshift(int a, double ax, double rh) {
    const metal_record& m = O().metal_mol(1);
    double r[3], X = 0, Y = 0, Z = 0, r2 = 0;
    for (int k = 0; k < 3; ++k) r[k] = x(a)[k] - x(m.tatoms(1))[k], r2 += r[k] * r[k];
    for (int k = 0; k < 3; ++k) {
      X += r[k] * (x(m.tatoms(2))[k] - x(m.tatoms(1))[k]);
      Y += r[k] * (x(m.tatoms(3))[k] - x(m.tatoms(1))[k]);
      Z += r[k] * (x(m.tatoms(4))[k] - x(m.tatoms(1))[k]);
    }
    double r5 = std::pow(r2, 2.5);
    return 1e4 / (12 * M_PI) * ax * (3 * Z * Z - r2) / r5 + 1e4 / (8 * M_PI) * rh * (X * X - Y * Y) / r5;
  }
  static double energy() {
    gener();
    return ori_viol::calcpcsviolsum();
  }
};

TEST_F(PcsTerm, ShiftOfOneAtomAndItsViolation) {
  int h = atom("H", 2);
  metal(-2.5, 1.2);
  pcs(h, 0.0, 0.01, 3.0);
  O().max_oriw = 1;
  double e = energy();
  const pcs_record& p = O().pcs_in(1);
  double want = handshift(h, -2.5, 1.2);
  EXPECT_NEAR(p.calc, want, 1e-9 * std::fabs(want));
  EXPECT_DOUBLE_EQ(p.diff, p.calc);
  double dist = std::sqrt(std::pow(x(h)[0] - x(O().metal_mol(1).tatoms(1))[0], 2) +
                          std::pow(x(h)[1] - x(O().metal_mol(1).tatoms(1))[1], 2) +
                          std::pow(x(h)[2] - x(O().metal_mol(1).tatoms(1))[2], 2));
  EXPECT_NEAR(p.dist, dist, 1e-12);
  ASSERT_EQ(O().n_pcs_viol, 1);
  double v = std::copysign(std::fabs(want) - 0.01, want);
  EXPECT_NEAR(O().pcs_viol(1).viol, v, 1e-9);
  EXPECT_NEAR(e, 3.0 * 0.1 * v * v, 1e-9 * e);
  // The axial part alone and the rhombic part alone.
  O().metal_mol(1).rhombic = 0.0;
  energy();
  EXPECT_NEAR(O().pcs_in(1).calc, handshift(h, -2.5, 0.0), 1e-9);
}

TEST_F(PcsTerm, PseudoAtomOfThreeAtomsGetsTheMean) {
  int qb = atom("QB", 1);  // methyl of Ala: HB1 HB2 HB3
  ASSERT_EQ(T().nqa1(qb), 3);
  metal(4.0, -1.0);
  pcs(qb, 0.0, 100.0);
  energy();
  double mean = 0.0;
  for (int k = 1; k <= 3; ++k) mean += handshift(T().iqa(k, qb), 4.0, -1.0) / 3.0;
  EXPECT_NEAR(O().pcs_in(1).calc, mean, 1e-9 * std::fabs(mean));
  EXPECT_EQ(O().n_pcs_viol, 0);
}

TEST_F(PcsTerm, AxesOfTwiceTheLengthScaleTheShiftByFour) {
  int ha = atom("HA", 3);
  metal(-2.5, 1.2);
  pcs(ha, 0.0, 100.0);
  energy();
  double one = O().pcs_in(1).calc;
  // Axis atoms 2 A from the centre double X, Y and Z: each term is quadratic
  // in them except the -r^2 of the axial part.
  metal_record& m = O().metal_mol(1);
  std::vector<double> keep(12);
  for (int j = 2; j <= 4; ++j)
    for (int k = 1; k <= 3; ++k) {
      keep[3 * (j - 2) + k - 1] = T().coo(k, m.tatoms(j));
      T().coo(k, m.tatoms(j)) = 2 * T().coo(k, m.tatoms(j)) - T().coo(k, m.tatoms(1));
    }
  ori_viol::calcpcsviolsum();
  double two = O().pcs_in(1).calc;
  double r2 = 0.0;
  for (int k = 1; k <= 3; ++k) r2 += std::pow(T().coo(k, ha) - T().coo(k, m.tatoms(1)), 2);
  double axial_r2 = m.axial * r2 / std::pow(r2, 2.5);
  EXPECT_NEAR(two, 4 * one + 3 * axial_r2, 1e-9 * std::fabs(two));
  EXPECT_NEAR(m.raw_axes(1, 1) * m.raw_axes(1, 1) + m.raw_axes(2, 1) * m.raw_axes(2, 1) +
                  m.raw_axes(3, 1) * m.raw_axes(3, 1),
              4.0, 1e-3);
  EXPECT_NEAR(m.axes(1, 3) * m.axes(1, 3) + m.axes(2, 3) * m.axes(2, 3) + m.axes(3, 3) * m.axes(3, 3), 1.0, 1e-12);
  (void)keep;
}

TEST_F(PcsTerm, FlatBottomAtTheTolerance) {
  int h = atom("H", 4);
  metal(-2.5, 1.2);
  const double tol = 0.25;
  pcs(h, 0.0, tol);
  pcs(h, 0.0, tol);
  O().max_oriw = 1;
  energy();
  const double c = O().pcs_in(1).calc;
  // Observed exactly one tolerance below: not violated; a little more above
  // it: violated by a little.
  double v = c - tol;
  while (c - v > tol) v = std::nextafter(v, 1e300);
  while (c - v < tol) v = std::nextafter(v, -1e300);
  ASSERT_EQ(c - v, tol);
  O().pcs_in(1).value = v;
  O().pcs_in(2).value = c + tol * (1 + 1e-9);
  double e = energy();
  EXPECT_EQ(O().pcs_in(1).diff, tol);
  ASSERT_EQ(O().n_pcs_viol, 1);
  EXPECT_EQ(O().pcs_viol(1).ipcs, 2);
  EXPECT_NEAR(O().pcs_viol(1).viol, -tol * 1e-9, 1e-13);
  EXPECT_LT(e, 1e-18);
  EXPECT_GT(e, 0.0);
}

TEST_F(PcsTerm, WeightRules) {
  int h = atom("H", 2);
  metal(-2.5, 1.2);
  pcs(h, 0.0, 0.0, 2.0);
  // No schedule yet: the shifts are computed, the energy is 0.
  double e0 = energy();
  EXPECT_EQ(e0, 0.0);
  EXPECT_NE(O().pcs_in(1).calc, 0.0);
  EXPECT_EQ(O().n_pcs_viol, 1);
  // Full weight while max_oriw is 1, and pcs_w is left as it was.
  O().pcs_w = 0.03;
  O().max_oriw = 1;
  double e1 = energy();
  double c = O().pcs_in(1).calc;
  EXPECT_NEAR(e1, 2.0 * 0.1 * c * c, 1e-12 * e1);
  EXPECT_EQ(O().pcs_w, 0.03);
  O().max_oriw = 0;
  EXPECT_NEAR(energy(), 2.0 * 0.03 * c * c, 1e-12 * e1);
  // The switch -1 is consumed by the first evaluation.
  T().pcs_ws_on = -1;
  EXPECT_EQ(energy(), 0.0);
  EXPECT_EQ(T().pcs_ws_on, 0);
  EXPECT_EQ(O().pcs_w, 0.0);
}

// PCSs loaded give the term weight_pcs, also when weight_pcs changes later;
// the switch -1 left by clearing becomes 0; a ramp takes the weight over, and
// before a minimisation the switch 2 gives weight_pcs and -1 turns it off.
TEST_F(PcsTerm, LoadedWeight) {
  int h = atom("H", 2);
  metal(-2.5, 1.2);
  pcs(h, 0.0, 0.0, 2.0);
  T().pcs_max_k1 = 0.1;
  T().pcs_ws_on = -1;
  ori_schedule::pcs_weight_loaded();
  EXPECT_EQ(T().pcs_ws_on, 0);
  const double e1 = energy();
  const double c = O().pcs_in(1).calc;
  EXPECT_NEAR(e1, 2.0 * 0.1 * c * c, 1e-12 * e1);
  T().pcs_max_k1 = 0.2;
  EXPECT_NEAR(energy(), 2.0 * e1, 1e-12 * e1);
  T().pcs_ws_on = 1, T().pcs_start_k1 = 0.0, T().pcs_end_k1 = 1.0;
  ori_schedule::pcs_schedule(0, 10);  // the ramp starts at 0
  EXPECT_EQ(energy(), 0.0);
  T().pcs_ws_on = 2;
  ori_schedule::minimize_weights();
  EXPECT_NEAR(energy(), 2.0 * e1, 1e-12 * e1);
  T().pcs_ws_on = -1;
  ori_schedule::minimize_weights();
  EXPECT_EQ(T().pcs_ws_on, 0);
  EXPECT_EQ(energy(), 0.0);
  T().pcs_max_k1 = 0.1;
}

TEST_F(PcsTerm, MetalsByNumber) {
  int h = atom("H", 2);
  metal(-2.5, 1.2, 1);
  metal(1.0, 0.5, 1);  // a second record of metal 1 adds its shift
  pcs(h, 0.0, 100.0, 1.0, 1);
  pcs(h, 0.0, 100.0, 1.0, 3);  // no metal 3: calculated 0
  energy();
  EXPECT_NEAR(O().pcs_in(1).calc, handshift(h, -2.5, 1.2) + handshift(h, 1.0, 0.5), 1e-9);
  EXPECT_EQ(O().pcs_in(2).calc, 0.0);
}

TEST_F(PcsTerm, GradientMatchesCentralDifferences) {
  Telvadata& t = T();
  metal(-2.5, 1.2);
  pcs(atom("H", 2), 0.3, 0.01, 1.0);
  pcs(atom("QB", 1), -0.2, 0.01, 2.0);
  pcs(atom("QQD", 2), 0.1, 0.01, 1.0);  // pseudo-atom over two methyls
  pcs(atom("HA", 5), 0.5, 0.02, 1.5);
  pcs(atom("N", 4), -0.4, 0.02, 1.0);
  O().max_oriw = 1;
  t.pcs_max_k1 = 2.0;
  energy();
  ASSERT_EQ(O().n_pcs_viol, 5);
  std::vector<double> g(t.ndfree, 0.0);
  ori_grad::pcs_grad(g.data());
  double gmax = 0.0, dev = 0.0, h = 1e-6;
  int ori = 0;
  for (int k = 1; k <= t.ndfree; ++k) {
    double v = t.dval(k);
    t.dval(k) = v + h;
    double fp = energy();
    t.dval(k) = v - h;
    double fm = energy();
    t.dval(k) = v;
    double num = (fp - fm) / (2 * h);
    gmax = std::max(gmax, std::fabs(g[k - 1]));
    dev = std::max(dev, std::fabs(num - g[k - 1]));
    if (t.dnam(k).rfind("ORI", 0) == 0) {
      ++ori;
      EXPECT_NEAR(g[k - 1], num, 1e-6 * std::max(1.0, std::fabs(num))) << t.dnam(k);
    }
  }
  EXPECT_EQ(ori, 3);
  EXPECT_GT(gmax, 1e-3);
  EXPECT_LT(dev / gmax, 1e-6);
  // The gradient takes the energy's weight: the scheduled weight does not
  // enter while max_oriw is 1.
  O().pcs_w = 0.0;
  energy();
  std::vector<double> g2(t.ndfree, 0.0);
  ori_grad::pcs_grad(g2.data());
  for (int k = 0; k < t.ndfree; ++k) EXPECT_DOUBLE_EQ(g2[k], g[k]);
  // Without a full weight there is no gradient, whatever pcs_w.
  O().max_oriw = 0;
  O().pcs_w = 0.5;
  t.pcs_max_k1 = 0.0;
  energy();
  std::vector<double> g3(t.ndfree, 0.0);
  ori_grad::pcs_grad(g3.data());
  for (double v : g3) EXPECT_EQ(v, 0.0);
}

TEST(PcsSchedule, Ramp) {
  struct Case {
    int s, n;
    double a, b, w, want;
  } cases[] = {
      {0, 100, 0.2, 0.6, 2.0, 0.0},     {20, 100, 0.2, 0.6, 2.0, 0.0},  // exactly 0 at a n
      {40, 100, 0.2, 0.6, 2.0, 0.5},    {60, 100, 0.2, 0.6, 2.0, 2.0},  // exactly w at b n
      {100, 100, 0.2, 0.6, 2.0, 2.0},   {3, 10, 0.1, 0.3, 1.0, 1.0},
      {5, 10, 0.5, 0.5, 1.0, 1.0},      {4, 10, 0.5, 0.5, 1.0, 0.0},    // no span: a step
  };
  for (const Case& c : cases)
    EXPECT_EQ(ori_schedule::ramp(c.s, c.n, c.a, c.b, c.w), c.want) << c.s << " " << c.a << " " << c.b;
}

TEST(PcsSchedule, Switches) {
  Telvadata& t = telvadata;
  t.pcs_start_k1 = 0.0, t.pcs_end_k1 = 0.5, t.pcs_max_k1 = 0.4;
  struct Case {
    int sw;
    double before, want;
    int swafter;
  } cases[] = {{-1, 0.3, 0.0, 0}, {0, 0.3, 0.3, 0}, {1, 0.3, 0.1, 1}, {2, 0.3, 0.4, 2}};
  for (const Case& c : cases) {
    t.pcs_ws_on = c.sw;
    ori_data.pcs_w = c.before;
    ori_schedule::pcs_schedule(25, 100);
    EXPECT_DOUBLE_EQ(ori_data.pcs_w, c.want) << c.sw;
    EXPECT_EQ(t.pcs_ws_on, c.swafter);
  }
}

}  // namespace
