// The target function: restraint lists per level, the worked example, the
// gradient against central differences for every item kind and penalty form,
// the factors of ambiguous members, coincident atoms and the steric refresh.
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
#include "structure/target.h"
#include "libfixture.h"

namespace {

Telvadata& T() { return telvadata; }

class Target : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    modelhooks().setsvw = setsvw;
    standard_molecule("ALA LEU SER LYS PHE GLY VAL");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = T();
    int nr = t.nr, nsstr = t.nsstr;
    inisettings();  // also marks the molecule absent
    t.nr = nr, t.nsstr = nsstr;
    t.level = t.nr;
    t.wvdw = 0.0;
    t.ndco = t.naco = t.ncco = t.nide = t.nsyd = 0;
    t.indcap = 0;
    t.jaswap = 0;
    t.minrep = 0, t.nvrep = 0, t.ddev = 0.0;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.9 * k + 0.4;
    gener();
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
  static double dist(int a, int b) {
    double s = 0.0;
    for (int m = 1; m <= 3; ++m) s += std::pow(T().coo(m, a) - T().coo(m, b), 2);
    return std::sqrt(s);
  }
  // Appends a distance-restraint line; a head line (first) carries n lines.
  static void dco(int a, int b, double bound, int n = 1, double cap = 1e20) {
    Telvadata& t = T();
    int k = ++t.ndco;
    alodco(k, 10);
    inidco(k);
    t.idcoa(1, k) = a, t.idcoa(2, k) = b;
    t.dco(k) = bound, t.weidco(k) = 1.0, t.indco(k) = n, t.dcosel(k) = true, t.dcocap(k) = cap;
  }
  static void aco(int angle, double lo, double hi, int n) {
    Telvadata& t = T();
    int k = ++t.naco;
    aloaco(k, 10);
    t.iacod(k) = angle, t.aco(1, k) = lo, t.aco(2, k) = hi, t.weiaco(k) = 1.0, t.iactyp(k) = 1;
    t.acowid(k) = 2.0 / (hi > lo ? 2.0 * M_PI - (hi - lo) : lo - hi);
    t.inaco(k) = n;
  }
  static double value() {
    double f = 0.0;
    fcn(f);
    return f;
  }
  // Largest deviation of grad from central differences, relative to the
  // largest gradient component.
  static double gradcheck(double& gmax) {
    Telvadata& t = T();
    std::vector<double> g(t.ndfree);
    value();
    grad(g.data());
    gmax = 0.0;
    for (double x : g) gmax = std::max(gmax, std::fabs(x));
    double dev = 0.0, h = 1e-6;
    for (int k = 1; k <= t.ndfree; ++k) {
      double v = t.dval(k);
      t.dval(k) = v + h;
      double fp = value();
      t.dval(k) = v - h;
      double fm = value();
      t.dval(k) = v;
      dev = std::max(dev, std::fabs((fp - fm) / (2 * h) - g[k - 1]));
    }
    value();
    return dev / std::max(gmax, 1e-300);
  }
};

TEST_F(Target, LevelListCases) {
  Telvadata& t = T();
  t.wvdw = 0.0;
  // Residues 1 and 5: in at level 4, out at level 3.
  dco(atom("HA", 1), atom("H", 5), 5.0);
  t.level = 4;
  setlev();
  EXPECT_EQ(t.nupl, 1);
  t.level = 3;
  setlev();
  EXPECT_EQ(t.nupl, 0);
  // Residue numbers count, not positions.
  int keep = t.ir(5);
  t.ir(5) = 2;
  setlev();
  EXPECT_EQ(t.nupl, 1);
  t.ir(5) = keep;
  // Three lines with the pseudo-atom QB of Ala 1 (three protons): nine entries,
  // bounds only on the first pair of each line; single restraints first.
  t.level = 6;
  dco(atom("QB", 1), atom("H", 2), 4.0, 3);
  dco(atom("QB", 1), atom("H", 3), 0.0, 0);
  dco(atom("QB", 1), atom("H", 4), 0.0, 0);
  setlev();
  EXPECT_EQ(t.nupl, 10);
  EXPECT_EQ(t.mupl, 2);
  EXPECT_EQ(t.mupl1, 1);
  EXPECT_EQ(t.iac(1), 1);
  int h = t.iac(2);
  EXPECT_EQ(t.inbd(h), 9);
  int bounds = 0;
  for (int e = h; e < h + 9; ++e) bounds += t.bound(e) > 0.0;
  EXPECT_EQ(bounds, 1);  // continuation lines carry no bound
  EXPECT_EQ(t.inbd(h + 4), -4);
  // Partly beyond the level: left out whole.
  t.level = 2;
  setlev();
  EXPECT_EQ(t.nupl, 0);
  // Deselected head line: left out.
  t.level = 6;
  t.dcosel(1) = false;
  setlev();
  EXPECT_EQ(t.mupl, 1);
  t.dcosel(1) = true;
  // Lower limits, and none with weight_lol 0.
  dco(atom("CA", 1), atom("CA", 3), -6.0);
  setlev();
  EXPECT_EQ(t.nlol, 11);
  EXPECT_EQ(t.mlol, 3);
  EXPECT_EQ(t.mlol1, 3);
  t.wlol = 0.0;
  setlev();
  EXPECT_EQ(t.nlol, t.nupl);
  EXPECT_EQ(t.mlol1, t.mupl);
  // Level 0: only restraints within one residue.
  t.wlol = 1.0;
  dco(atom("HA", 2), atom("H", 2), 2.0);
  t.level = 0;
  setlev();
  EXPECT_EQ(t.nupl, 1);
  // Special steric pairs: within residues at level 0, all from level 1.
  t.wvdw = 2.0;
  setlev();
  EXPECT_EQ(t.nvdws - t.nlol, t.nsvw0);
  t.level = 1;
  setlev();
  EXPECT_EQ(t.nvdws - t.nlol, t.nsvw);
  EXPECT_GT(t.nsvw, t.nsvw0);
}

TEST_F(Target, WorkedExample) {
  Telvadata& t = T();
  int a = atom("CA", 1), b = atom("CA", 4);
  double d = dist(a, b);
  double bound = d / 1.1;  // the ratio of 5.5 to 5.0
  dco(a, b, bound);
  inifcn(0);
  t.modetf = 2;
  EXPECT_NEAR(value(), std::pow(0.1 * bound, 2), 1e-12);
  t.modetf = 1;
  double v = (d * d - bound * bound) / (2 * bound);
  EXPECT_NEAR(value(), v * v, 1e-12);
  // Scaled to a bound of 5.0 the values are 0.25 and 0.275625.
  EXPECT_NEAR(v * v * 25.0 / (bound * bound), 0.275625, 1e-12);
  t.modetf = 6;
  EXPECT_DEATH(value(), "");  // the message goes to standard output
}

TEST_F(Target, AmbiguousEffectiveDistanceAndCap) {
  Telvadata& t = T();
  int a = atom("CA", 1), b = atom("CA", 7), c = atom("CA", 6);
  double d1 = dist(a, b), d2 = dist(a, c);
  dco(a, b, 2.0, 2);
  dco(a, c, 0.0, 0);
  inifcn(0);
  value();
  double r = std::pow(std::pow(d1, -6) + std::pow(d2, -6), -1.0 / 6.0);
  EXPECT_NEAR(std::sqrt(t.dsq(t.iac(1))), r, 1e-6);
  // A cap of 0.5 on a single restraint keeps the violation below 0.5.
  t.ndco = 0;
  dco(a, b, d1 - 4.0);
  t.viocap = 0.5;
  inifcn(0);
  double f = value();
  EXPECT_EQ(t.mupl1, 0);
  double eff = std::pow(std::pow(d1, -6) + std::pow(d1 - 3.5, -6), -1.0 / 6.0);
  EXPECT_NEAR(f, std::pow(eff - (d1 - 4.0), 2), 1e-6);
  EXPECT_LT(eff - (d1 - 4.0), 0.5);
}

TEST_F(Target, AmbiguousFactorRatio256) {
  Telvadata& t = T();
  // Members at 3 and 6 A from one origin atom, set by hand.
  int a = atom("CA", 1), b = atom("CA", 4), c = atom("CA", 6);
  dco(a, b, 2.0, 2);
  dco(a, c, 0.0, 0);
  inifcn(0);
  t.coo(1, a) = 0, t.coo(2, a) = 0, t.coo(3, a) = 0;
  t.coo(1, b) = 3, t.coo(2, b) = 0, t.coo(3, b) = 0;
  t.coo(1, c) = 0, t.coo(2, c) = 6, t.coo(3, c) = 0;
  t.jaswap = 1;  // keep the coordinates: no gener in fcn
  value();
  t.jaswap = 0;
  std::vector<double> g(t.ndfree);
  grad(g.data());
  const auto& f = gradfactors();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NEAR(f[1] / f[0], 256.0, 1e-9);  // head (3 A) over extra member (6 A)
}

// The gradient of every form with each item kind violated.
TEST_F(Target, GradientAgainstCentralDifferences) {
  Telvadata& t = T();
  struct Case {
    const char* name;
    void (*setup)(Target*);
  };
  auto upper = [](Target*) {
    dco(atom("HA", 1), atom("H", 4), 2.5);
    dco(atom("CB", 2), atom("CA", 6), 3.0);
  };
  auto ambiguous = [](Target*) {
    dco(atom("QB", 1), atom("H", 5), 3.0, 2);
    dco(atom("HA", 2), atom("H", 6), 0.0, 0);
  };
  auto capped = [](Target*) {
    dco(atom("HA", 1), atom("H", 4), 2.5);
    dco(atom("CA", 2), atom("CA", 7), 4.0);
    T().viocap = 1.0;
  };
  auto lower = [](Target*) {
    dco(atom("CA", 1), atom("CA", 5), -(dist(atom("CA", 1), atom("CA", 5)) + 1.5));
    dco(atom("QB", 1), atom("H", 3), -(dist(atom("CB", 1), atom("H", 3)) + 1.0), 2);
    dco(atom("HA", 1), atom("H", 3), 0.0, 0);
  };
  auto steric = [](Target*) { T().wvdw = 2.0; };
  auto angles = [](Target*) {
    double p = std::fmod(T().dval(3), 2 * M_PI);
    if (p < 0) p += 2 * M_PI;
    aco(3, std::fmod(p + 0.5, 2 * M_PI), std::fmod(p + 1.0, 2 * M_PI), 2);
    aco(3, std::fmod(p + 2.0, 2 * M_PI), std::fmod(p + 2.5, 2 * M_PI), -1);
    aco(5, std::fmod(p + 0.3, 2 * M_PI), std::fmod(p + 0.4, 2 * M_PI), 1);
  };
  auto coupling = [](Target*) {
    Telvadata& d = T();
    d.ncco = 1;
    alocco(1, 0);
    d.iccoa(1, 1) = atom("H", 3), d.iccoa(2, 1) = atom("HA", 3);
    d.cco(1) = 11.0, d.tolcco(1) = 0.5, d.weicco(1) = 1.0;
    d.ckar(1, 1) = 1.9, d.ckar(2, 1) = -1.4, d.ckar(3, 1) = 6.4;
  };
  auto identity = [](Target*) {
    Telvadata& d = T();
    d.nide = 1;
    d.ided.alloc(2, 1);
    d.ided(1, 1) = 2, d.ided(2, 1) = 8;
  };
  auto symmetry = [](Target*) {
    Telvadata& d = T();
    d.nsyd = 1;
    d.isyda.alloc(4, 1);
    d.isyda(1, 1) = atom("CA", 1), d.isyda(2, 1) = atom("CA", 4);
    d.isyda(3, 1) = atom("CA", 3), d.isyda(4, 1) = atom("CA", 7);
    d.wsyd = 1.0;
  };
  const Case cases[] = {{"upper", upper},     {"ambiguous", ambiguous}, {"capped", capped},
                        {"lower", lower},     {"steric", steric},       {"angles", angles},
                        {"coupling", coupling}, {"identity", identity}, {"symmetry", symmetry}};
  for (const Case& c : cases)
    for (int mode = 1; mode <= 5; ++mode) {
      SetUp();
      c.setup(this);
      t.modetf = mode;
      inifcn(1);
      double gmax = 0.0;
      double dev = gradcheck(gmax);
      EXPECT_GT(t.tf, 0.0) << c.name << " form " << mode;
      EXPECT_GT(gmax, 0.0) << c.name << " form " << mode;
      EXPECT_LT(dev, 2e-6) << c.name << " form " << mode;
    }
}

TEST_F(Target, NothingViolatedGivesZeroGradient) {
  Telvadata& t = T();
  dco(atom("HA", 1), atom("H", 4), 100.0);
  inifcn(1);
  std::vector<double> g(t.ndfree, 1.0);
  EXPECT_EQ(value(), 0.0);
  grad(g.data());
  for (double x : g) EXPECT_EQ(x, 0.0);
}

TEST_F(Target, CoincidentAtomsAndFixedIdentityAngles) {
  Telvadata& t = T();
  int a = atom("CA", 1), b = atom("CA", 5), c = atom("CA", 7);
  dco(a, b, -3.0);
  dco(a, c, -3.0, 2);
  dco(b, c, 0.0, 0);
  for (int mode = 1; mode <= 5; ++mode) {
    t.modetf = mode;
    inifcn(0);
    for (int m = 1; m <= 3; ++m) t.coo(m, b) = t.coo(m, a), t.coo(m, c) = t.coo(m, a);
    t.jaswap = 1;
    double f = value();
    t.jaswap = 0;
    std::vector<double> g(t.ndfree);
    grad(g.data());
    EXPECT_TRUE(std::isfinite(f)) << mode;
    for (double x : g) EXPECT_TRUE(std::isfinite(x)) << mode;
  }
  if (t.nd > t.ndfree) {
    t.ndco = 0;
    t.nide = 1;
    t.ided.alloc(2, 1);
    t.ided(1, 1) = 1, t.ided(2, 1) = t.nd;
    inifcn(0);
    value();
    std::vector<double> g(t.ndfree);
    grad(g.data());
    EXPECT_NE(g[0], 0.0);
    for (int k = 2; k <= t.ndfree; ++k) EXPECT_EQ(g[k - 1], 0.0);
  }
}

TEST_F(Target, StericRefreshSchedule) {
  Telvadata& t = T();
  t.wvdw = 2.0;
  t.minrep = 5, t.nvrep = 20, t.ddev = 0.1;
  inifcn(1);
  ASSERT_GT(t.nvdw, t.nlol);
  EXPECT_EQ(t.nlvw, 1);
  auto evals = [&](int n) {
    for (int i = 0; i < n; ++i) value();
  };
  // Fewer than minrep evaluations: nothing, even after a large move.
  t.dval(1) += 1.0;
  evals(4);
  updvdw(1);
  EXPECT_EQ(t.nlvw, 1);
  // minrep reached and an angle moved by more than ddev: rebuild.
  evals(1);
  updvdw(1);
  EXPECT_EQ(t.nlvw, 2);
  EXPECT_EQ(t.nvfcn, t.nfcn);
  // Small moves: rebuilt only after nvrep evaluations.
  t.dval(1) += 0.05;
  evals(10);
  updvdw(1);
  EXPECT_EQ(t.nlvw, 2);
  evals(10);
  updvdw(1);
  EXPECT_EQ(t.nlvw, 3);
  // Mode 0 always rebuilds.
  updvdw(0);
  EXPECT_EQ(t.nlvw, 4);
  // Without steric entries nothing is done.
  t.wvdw = 0.0;
  inifcn(1);
  updvdw(0);
  EXPECT_EQ(t.nlvw, 0);
}

// alllvw keeps a pair that is close in any selected structure.
TEST_F(Target, StericPairsOverSelectedStructures) {
  Telvadata& t = T();
  t.wvdw = 2.0;
  copstr(0, 1);
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 2.1 * k - 0.7;
  gener();
  copstr(0, 2);
  t.nsstr = 2;
  t.isstr(1) = 1, t.isstr(2) = 2;
  inifcn(2);
  double r = 0.0;
  for (int i = 1; i <= t.navdw; ++i) r = std::max(r, t.arad(t.iavdw(i)));
  r += double(0.01f);
  auto close = [&](int s, int a, int b) {
    double h = t.arad(a) + r, d2 = 0.0;
    for (int m = 1; m <= 3; ++m) {
      double x = t.coo(m, s * t.na + a) - t.coo(m, s * t.na + b);
      if (std::fabs(x) > h) return false;
      d2 += x * x;
    }
    return d2 <= 4.0 * r * r;
  };
  int both = 0, second = 0;
  for (int i = 1; i <= t.navdw; ++i)
    for (int j = 1; j <= t.navdw; ++j) {
      int a = t.iavdw(i), b = t.iavdw(j);
      if (t.iar(b) <= t.iar(a) || t.iar(b) - t.iar(a) > t.irvdw || std::abs(t.iarb(a) - t.iarb(b)) <= 1) continue;
      bool c1 = close(1, a, b), c2 = close(2, a, b);
      both += c1 || c2;
      second += c2 && !c1;
    }
  EXPECT_GT(second, 0);
  EXPECT_EQ(t.nvdw - t.nvdws, both);
  t.nsstr = 0;
}

// The steric term of every form, summed directly over the list; an odd
// vdw_power gives negative terms.
TEST_F(Target, StericFormsAgainstDirectSum) {
  Telvadata& t = T();
  t.wvdw = 2.0;
  for (int p : {2, 3})
    for (int mode = 1; mode <= 5; ++mode) {
      t.nvpowr = p, t.modetf = mode;
      inifcn(1);
      double f = value(), want = 0.0, a = t.tfasym;
      int n = 0;
      for (int e = t.nlol + 1; e <= t.nvdw; ++e) {
        double d = dist(t.ia1(e), t.ia2(e)), b = t.bound(e);
        if (!(d < b)) continue;
        ++n;
        double v = mode == 2 ? d - b : mode == 3 ? d * d / (b * b) - 1 : mode == 4 ? d / b - 1 : (d * d - b * b) / (2 * b);
        double s = std::sqrt(1 + v * v / (a * a));
        want += mode == 3 ? a * a / 2 * (s - 1) : mode == 4 ? 2 * a * a * b * b * (s - 1) : std::pow(v, p);
      }
      ASSERT_GT(n, 0);
      EXPECT_NEAR(f, t.wvdw * want, 1e-9 * std::fabs(want)) << "form " << mode << " power " << p;
      if (p == 3 && mode != 3 && mode != 4) {
        EXPECT_LT(f, 0.0);
      }
    }
}

}  // namespace
