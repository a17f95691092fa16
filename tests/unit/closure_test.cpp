// Ring closures and links held by the program: the restraints made with the
// molecule (library distances of the proline ring, disulfide geometry), the
// rings closed at the start and after random angles, the penalty against
// hand values, and the gradient of the term against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "model/hooks.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/telvadata.h"
#include "structure/closure.h"
#include "structure/target.h"
#include "libfixture.h"

namespace {

Telvadata& T() { return telvadata; }

int atom(const std::string& name, int res) { return iatom(name, res, 0); }

double dist(int a, int b) {
  double s = 0.0;
  for (int m = 1; m <= 3; ++m) s += std::pow(T().coo(m, a) - T().coo(m, b), 2);
  return std::sqrt(s);
}

// The restraint between a and b (either order); 0 when there is none.
int restraint(int a, int b) {
  for (int k = 1; k <= T().ncls; ++k)
    if ((T().iacls(1, k) == a && T().iacls(2, k) == b) || (T().iacls(1, k) == b && T().iacls(2, k) == a)) return k;
  return 0;
}

double value() {
  double f = 0.0;
  fcn(f);
  return f;
}

class Closure : public ::testing::Test {
 protected:
  // Prolines at both chain ends and inside, and two cysteines bridged.
  static void SetUpTestSuite() {
    modelhooks().setsvw = setsvw;
    standard_molecule("PRO ALA CYSS PRO GLY CYSS PRO\nlink SG 3 SG 6");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = T();
    int nr = t.nr, nsstr = t.nsstr;
    inisettings();
    t.nr = nr, t.nsstr = nsstr;
    t.level = t.nr;
    t.wvdw = 0.0;
    t.ndco = t.naco = t.ncco = t.nide = t.nsyd = 0;
    t.jaswap = 0;
    t.i0styp = 1;
  }
};

// Library distances (from the coordinates of the standard library's PRO and
// CYSS entries) and the disulfide's bond and C-S-S angle of 104 degrees.
TEST_F(Closure, RestraintsOfRingsAndLinks) {
  Telvadata& t = T();
  struct Want {
    const char* a;
    int ra;
    const char* b;
    int rb;
    double d;
  };
  const double cbsg = 3.0356693;  // CB-SG 1.80806 A, S-S 2.04 A at 104 degrees
  // A proline ring holds its heavy atoms and the hydrogens of CG and CD
  // across the closing bond (library distances); a link its heavy atoms.
  std::vector<Want> want;
  for (int r : {1, 4, 7})
    for (const Want& w : {Want{"CG", r, "CD", r, 1.5024332}, Want{"CB", r, "CD", r, 2.3659138},
                          Want{"CG", r, "N", r, 2.2981870}, Want{"HG2", r, "CD", r, 2.1462482},
                          Want{"HG3", r, "CD", r, 2.1461754}, Want{"CG", r, "HD2", r, 2.1554917},
                          Want{"CG", r, "HD3", r, 2.1554842}})
      want.push_back(w);
  for (const Want& w : {Want{"SG", 3, "SG", 6, 2.04}, Want{"CB", 3, "SG", 6, cbsg}, Want{"SG", 3, "CB", 6, cbsg}})
    want.push_back(w);
  EXPECT_EQ(t.ncls, int(want.size()));
  for (const Want& w : want) {
    int k = restraint(atom(w.a, w.ra), atom(w.b, w.rb));
    ASSERT_GT(k, 0) << w.a << w.ra << "-" << w.b << w.rb;
    EXPECT_NEAR(t.dcls(k), w.d, 1e-5) << w.a << w.ra << "-" << w.b << w.rb;
  }
  ClosureCount c = closurecount();
  EXPECT_EQ(c.rings, 3);
  EXPECT_EQ(c.links, 1);
  EXPECT_EQ(c.restraints, 24);
  // Only restraints marked are counted.
  std::vector<char> used(std::size_t(t.ncls) + 1, 0);
  used[std::size_t(restraint(atom("SG", 3), atom("SG", 6)))] = 1;
  used[std::size_t(restraint(atom("CG", 4), atom("CD", 4)))] = 1;
  c = closurecount(&used);
  EXPECT_EQ(c.rings, 1);
  EXPECT_EQ(c.links, 1);
  EXPECT_EQ(c.restraints, 2);
}

// The rings start closed and close again after random angles; the term is
// then 0 but for the open link.
TEST_F(Closure, RingsClosedAtStartAndAfterRandomAngles) {
  Telvadata& t = T();
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = std::fmod(1.7 * k, 6.2) - 3.1;
      EXPECT_TRUE(closerings());
      EXPECT_FALSE(closerings());
    }
    gener();
    for (int k = 1; k <= t.ncls; ++k) {
      if (t.lcls(k) <= t.nlink0) continue;
      EXPECT_NEAR(dist(t.iacls(1, k), t.iacls(2, k)), t.dcls(k), 1e-6) << pass << " " << k;
    }
  }
  double f = value();
  double sum = 0.0;
  for (int k = 1; k <= t.ncls; ++k) {
    double dE = 0.0;
    sum += clspen(dist(t.iacls(1, k), t.iacls(2, k)), t.dcls(k),
                  t.lcls(k) > t.nlink0 ? kClsLinearRing : kClsLinearLink, dE);
  }
  EXPECT_GT(f, 0.0);
  EXPECT_NEAR(f, sum, 1e-9 * f);
  // A rigid structure keeps its file's rings: no term.
  t.i0styp = 2;
  EXPECT_EQ(value(), 0.0);
  t.i0styp = 1;
}

// With a tolerance, only rings the coordinates leave open take the
// library's angles; a ring closed as it stands keeps its own. The bridge
// between two cysteines turned off it closes again by their side-chain
// angles alone, the backbone kept.
TEST_F(Closure, OpenRingsAndLinksClosedByTheirOwnAngles) {
  Telvadata& t = T();
  closerings();
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = t.dval0(k);
  gener();
  const std::vector<char> ring = ringangles();
  std::vector<int> phi;  // the free ring angles of each proline, by residue
  for (int k = 1; k <= t.ndfree; ++k)
    if (ring[std::size_t(k)]) phi.push_back(k);
  ASSERT_EQ(phi.size(), 6u);  // PHI and CHI1 of three prolines
  // Proline 1 a little off (within the tolerance), proline 4 far off.
  for (int k : phi) {
    if (t.idr(k) == 1) t.dval(k) += 0.002;
    if (t.idr(k) == 4) t.dval(k) += 0.3;
  }
  gener();
  EXPECT_TRUE(closerings(0.05));
  for (int k : phi) {
    if (t.idr(k) == 1) EXPECT_NEAR(t.dval(k), t.dval0(k) + 0.002, 1e-12);
    if (t.idr(k) == 4) EXPECT_EQ(t.dval(k), t.dval0(k));
  }
  // The bridge: the chain folded so that the two sulfur atoms come near,
  // then both CHI1 turned off; closelinks turns them back.
  std::vector<int> chi;
  for (int k = 1; k <= t.ndfree; ++k)
    if ((t.idr(k) == 3 || t.idr(k) == 6) && t.dnam(k) == "CHI1") chi.push_back(k);
  ASSERT_EQ(chi.size(), 2u);
  std::vector<double> bb;
  for (int k = 1; k <= t.ndfree; ++k) bb.push_back(t.dval(k));
  auto miss = [&] {
    double worst = 0.0;
    for (int k = 1; k <= t.ncls; ++k)
      if (t.lcls(k) <= t.nlink0)
        worst = std::max(worst, std::fabs(dist(t.iacls(1, k), t.iacls(2, k)) - t.dcls(k)));
    return worst;
  };
  // The link's distances as this structure has them stand for a closed
  // bridge: turned off by both CHI1 angles, it comes back to them.
  gener();
  std::vector<double> dcls;
  for (int k = 1; k <= t.ncls; ++k) {
    dcls.push_back(t.dcls(k));
    if (t.lcls(k) <= t.nlink0) t.dcls(k) = dist(t.iacls(1, k), t.iacls(2, k));
  }
  t.dval(chi[0]) += 0.15, t.dval(chi[1]) -= 0.1;
  gener();
  ASSERT_GT(miss(), 0.05);
  EXPECT_EQ(closelinks(), 1);
  gener();
  EXPECT_LT(miss(), 1e-4);
  for (int k = 1; k <= t.ndfree; ++k) EXPECT_NEAR(t.dval(k), bb[std::size_t(k - 1)], 1e-4) << k;
  // Far off (more than 1 A, the backbone between turned), a bridge is left
  // for a calculation to close.
  for (int k = 1; k <= t.ndfree; ++k)
    if (t.idr(k) == 5 && t.dnam(k) == "PSI") t.dval(k) += 1.0;
  gener();
  const double far = miss();
  ASSERT_GT(far, 1.0);
  EXPECT_EQ(closelinks(), 0);
  for (int k = 1; k <= t.ncls; ++k) t.dcls(k) = dcls[std::size_t(k - 1)];
}

// Penalty: nothing within the tolerance, quadratic beyond it, linear past
// the given violation with a continuous slope.
TEST(ClosurePenalty, HandValues) {
  struct Case {
    double r, t, m, e, de;
  };
  const double w = kClsWeight, tol = kClsTol;
  const Case cases[] = {
      {1.5, 1.5, 1.0, 0.0, 0.0},
      {1.5 + tol, 1.5, 1.0, 0.0, 0.0},
      {1.5 + tol + 0.02, 1.5, 1.0, w * 0.0004, 2 * w * 0.02},
      {1.5 - tol - 0.02, 1.5, 1.0, w * 0.0004, -2 * w * 0.02},
      {1.5 + tol + 3.0, 1.5, 1.0, w * (2 * 3.0 - 1.0), 2 * w},
      {1.5 - tol - 1.5, 1.5, 1.0, w * (2 * 1.5 - 1.0), -2 * w},
      {2.04 + tol + 10.0, 2.04, 0.01, w * 0.01 * (20.0 - 0.01), 2 * w * 0.01},
  };
  for (const Case& c : cases) {
    double de = 0.0;
    EXPECT_NEAR(clspen(c.r, c.t, c.m, de), c.e, 1e-9 * (1.0 + c.e)) << c.r << " " << c.t;
    EXPECT_NEAR(de, c.de, 1e-9 * (1.0 + std::fabs(c.de))) << c.r << " " << c.t;
  }
  // The slope is continuous where the penalty turns linear.
  for (double m : {kClsLinearRing, kClsLinearLink}) {
    double d1 = 0.0, d2 = 0.0;
    double e1 = clspen(2.0 + tol + m - 1e-9, 2.0, m, d1), e2 = clspen(2.0 + tol + m + 1e-9, 2.0, m, d2);
    EXPECT_NEAR(d1, d2, 1e-5);
    EXPECT_NEAR(e1, e2, 1e-5);
  }
}

// The gradient of the term, alone and with an upper limit beside it, in the
// quadratic and the linear range, against central differences.
TEST_F(Closure, GradientAgainstCentralDifferences) {
  Telvadata& t = T();
  for (int trial = 0; trial < 3; ++trial) {
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = std::fmod(0.9 * k + 0.37 * trial, 6.2) - 3.1;
    // Trial 1: the rings nearly closed (quadratic range); others far open.
    if (trial == 1) {
      closerings();
      for (int k = 1; k <= t.ndfree; ++k) t.dval(k) += 0.02 * std::sin(3.0 * k);
    }
    if (trial == 2) {
      t.ndco = 0;
      alodco(1, 10);
      inidco(1);
      t.idcoa(1, 1) = atom("HA", 1), t.idcoa(2, 1) = atom("HA", 7);
      t.dco(1) = 3.0, t.weidco(1) = 1.0, t.indco(1) = 1, t.dcosel(1) = true, t.dcocap(1) = 1e20;
      t.ndco = 1;
    }
    inifcn(0);
    std::vector<double> g(std::size_t(t.ndfree));
    double f0 = value();
    ASSERT_GT(f0, 0.0);
    ASSERT_FALSE(clsitems().f.empty());
    grad(g.data());
    double gmax = 0.0, dev = 0.0;
    for (double x : g) gmax = std::max(gmax, std::fabs(x));
    const double h = 1e-6;
    for (int k = 1; k <= t.ndfree; ++k) {
      double v = t.dval(k);
      t.dval(k) = v + h;
      double fp = value();
      t.dval(k) = v - h;
      double fm = value();
      t.dval(k) = v;
      dev = std::max(dev, std::fabs((fp - fm) / (2 * h) - g[std::size_t(k - 1)]));
    }
    EXPECT_GT(gmax, 1.0) << trial;
    EXPECT_LT(dev / gmax, 1e-6) << trial;
  }
  t.ndco = 0;
}

// The molecule built again from the same sequence finds its rings once.
TEST_F(Closure, RebuildFindsRingsOnce) {
  Telvadata& t = T();
  int n = t.ncls, links = t.nlink;
  build();
  iniseq();
  ASSERT_FALSE(haverr());
  EXPECT_EQ(t.nlink, links);
  EXPECT_EQ(t.ncls, n);
}

}  // namespace
