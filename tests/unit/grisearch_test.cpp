// Grid search: level ordering of torsions and restraints, the fragment
// coordinate layers against the full coordinate build, the cut-off of the
// penalty sum, and whole searches against a brute-force enumeration.
#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "structure/grisearch.h"
#include "libfixture.h"

namespace {

// A fragment of n torsions with the given dependences and a pair list of
// three upper limits whose torsions are given per entry.
void setfrag(const std::vector<int>& idd, const std::vector<std::vector<int>>& deps) {
  auto& g = griddata;
  auto& d = telvadata;
  g.nfd = int(idd.size());
  g.idd.alloc(g.nfd), g.ifdord.alloc(g.nfd), g.cdf.alloc(g.nfd);
  for (int t = 1; t <= g.nfd; ++t) g.idd(t) = idd[std::size_t(t) - 1];
  int n = int(deps.size());
  d.nupl = d.nlol = d.nvdw = n;
  g.ndcod.alloc(n), g.idcod.alloc(std::max(g.nfd, 1), n);
  for (int r = 1; r <= n; ++r) {
    const auto& v = deps[std::size_t(r) - 1];
    g.ndcod(r) = int(v.size());
    for (std::size_t j = 0; j < v.size(); ++j) g.idcod(int(j) + 1, r) = v[j];
  }
}

TEST(GridSort, LevelsOfDependentTorsions) {
  auto& g = griddata;
  clrerr();
  setfrag({0, -2, 0, 2, 2}, {});
  IArr idep;
  EXPECT_TRUE(sortdd(idep));
  EXPECT_FALSE(haverr());
  ASSERT_EQ(g.nfl, 3);
  std::vector<int> ord;
  for (int k = 1; k <= 5; ++k) ord.push_back(g.ifdord(k));
  EXPECT_EQ(ord, (std::vector<int>{1, 3, 2, 4, 5}));
  EXPECT_EQ(idep(1, 1), 1); EXPECT_EQ(idep(2, 1), 1);
  EXPECT_EQ(idep(1, 2), 2); EXPECT_EQ(idep(2, 2), 2);
  EXPECT_EQ(idep(1, 3), 3); EXPECT_EQ(idep(2, 3), 5);
  setfrag({0, -2, 2}, {});
  EXPECT_FALSE(sortdd(idep));
  EXPECT_TRUE(haverr());
  clrerr();
  // Dependences that form no levels: a count that does not match, a
  // dependent of a dependent, dependents without a leading torsion, a
  // leading torsion whose dependent follows another one.
  for (const std::vector<int>& idd : std::vector<std::vector<int>>{
           {-1, 1, 2}, {-1, 1, 0, 2}, {2, 1}, {-1, 3, -1}, {-2, 1, 0}, {0, -1, 1, 2}, {-1, 1, 2, 0}}) {
    setfrag(idd, {});
    EXPECT_FALSE(sortdd(idep)) << idd.size() << " torsions, idd(1) " << idd[0];
    EXPECT_TRUE(haverr());
    clrerr();
  }
  setfrag({}, {});
  sortdd(idep);
  EXPECT_EQ(g.nfl, 0);
  EXPECT_EQ(idep.extent(2), 0);
}

TEST(GridSort, RestraintKeysAndSectionEnds) {
  auto& g = griddata;
  clrerr();
  // Five independent torsions; entries on the levels {2,5}, {3}, {1,4} and on none.
  setfrag({0, 0, 0, 0, 0}, {{2, 5}, {3}, {1, 4}, {}});
  IArr idep, lupl, llol, lvdw, iord;
  sortdd(idep);
  ASSERT_EQ(g.nfl, 5);
  lupl.allocb(0, 5), llol.allocb(0, 5), lvdw.allocb(0, 5), iord.alloc(4);
  sortdi(lupl, llol, lvdw, iord, idep);
  // Keys 2, 5, 1, 5: the single-level entries first, then by decreasing key.
  EXPECT_EQ(lupl(5), 2);
  EXPECT_EQ(lupl(4), 2); EXPECT_EQ(lupl(3), 2); EXPECT_EQ(lupl(2), 2);
  EXPECT_EQ(lupl(1), 3); EXPECT_EQ(lupl(0), 4);
  EXPECT_EQ(iord(3), 1);  // levels 2 and 5: tested at level 2
  EXPECT_EQ(iord(4), 3);  // tested at level 1
  std::vector<int> first{iord(1), iord(2)};
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<int>{2, 4}));
  for (int l = 0; l <= 5; ++l) {
    EXPECT_EQ(llol(l), 4);
    EXPECT_EQ(lvdw(l), 4);
  }

  // One level alone: the entries whose torsions all lie in it.
  sortid(3, lupl, llol, lvdw, iord, idep);
  EXPECT_EQ(lupl(1), 0);
  ASSERT_EQ(lupl(0), 2);
  EXPECT_EQ(iord(1), 2); EXPECT_EQ(iord(2), 4);

  // Reordering by cost keeps every torsion once.
  sortda(idep);
  std::vector<int> seen(6, 0);
  for (int k = 1; k <= 5; ++k) seen[std::size_t(g.ifdord(k))] += 1;
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(seen[std::size_t(t)], 1);
}

TEST(GridEval, TfaddStopsAtTheCutoff) {
  auto& d = telvadata;
  d.nupl = d.nlol = d.nvdw = 3;
  d.ia1.alloc(3), d.ia2.alloc(3), d.bound.alloc(3), d.bound2.alloc(3), d.weight.alloc(3);
  for (int r = 1; r <= 3; ++r) d.ia1(r) = 1, d.ia2(r) = 2, d.bound(r) = 1.0, d.bound2(r) = 1.0, d.weight(r) = 1.0;
  d.modetf = 2, d.wupl = 1.0;
  RArr x;
  x.alloc(3, 2, 1);
  x(1, 2, 1) = 2.0;  // distance 2: each limit violated by 1
  IArr lupl, llol, lvdw, iord;
  lupl.allocb(0, 1), llol.allocb(0, 1), lvdw.allocb(0, 1), iord.alloc(3);
  lupl(1) = 0, lupl(0) = 3, llol(0) = llol(1) = 3, lvdw(0) = lvdw(1) = 3;
  for (int r = 1; r <= 3; ++r) iord(r) = r;
  double tf = 0.0;
  tfadd(1, x, 1, lupl, llol, lvdw, iord, 10.0, tf);
  EXPECT_DOUBLE_EQ(tf, 3.0);
  tf = 0.0;
  tfadd(1, x, 1, lupl, llol, lvdw, iord, 1.5, tf);
  EXPECT_DOUBLE_EQ(tf, 2.0);  // stops after the second entry
  tf = 0.0;
  tfadd(1, x, 1, lupl, llol, lvdw, iord, 0.0, tf);
  EXPECT_EQ(tf, 1e20);
  tf = 0.25;
  lupl(0) = 0;
  tfadd(1, x, 1, lupl, llol, lvdw, iord, 10.0, tf);
  EXPECT_EQ(tf, 0.25);
}

// Steric pairs take the shortfall to the power nvpowr (forms 1 and 2), as
// the target function does; limits take its square.
TEST(GridEval, StericPenaltyPower) {
  auto& d = telvadata;
  const int mode = d.modetf, power = d.nvpowr;
  d.modetf = 2;
  const struct {
    int power;
    double want;
  } cases[] = {{2, 0.25}, {3, -0.125}, {4, 0.0625}};
  for (const auto& c : cases) {
    d.nvpowr = c.power;
    EXPECT_EQ(tfpen(1.0, 2.25, 1.5, true), c.want) << c.power;
  }
  EXPECT_EQ(tfpen(1.0, 2.25, 1.5, false), 0.25);
  d.modetf = 1, d.nvpowr = 2;
  EXPECT_EQ(tfpen(1.0, 2.25, 1.5, true), (1.25 / 3.0) * (1.25 / 3.0));
  d.modetf = mode, d.nvpowr = power;
}

// Searches on Ala-Leu-Ser-Lys-Phe.
class GridSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("ALA LEU SER LYS PHE");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = telvadata;
    t.ndco = 0, t.naco = 0, t.ncco = 0;
    t.iexpnd = 0;
    t.modetf = 2, t.wupl = t.wlol = t.wvdw = 1.0;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.0;
    gener();
    auto& g = griddata;
    g.ngstep = 12, g.gritim = 0.0, g.gripts = 1e20;
    g.soft[0] = g.soft[1] = g.soft[2] = 0.1, g.soft[3] = 5.0, g.soft[4] = 0.5;
    g.allow.alloc(kGridN, t.ndfree);
    g.allow.fill(true);
    clrerr();
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
  static int angle(const std::string& name, int res) { return iangle(name, res, 0); }
  static void dco(int a, int b, double bound) {
    Telvadata& t = telvadata;
    int k = ++t.ndco;
    alodco(k, 10);
    inidco(k);
    t.idcoa(1, k) = a, t.idcoa(2, k) = b;
    t.dco(k) = bound, t.weidco(k) = 1.0, t.indco(k) = 1, t.dcosel(k) = true;
  }
  // Conformations of the fragment torsions a and b on the search grid that
  // violate no softened entry of the pair list, over both assignments of the
  // pairs whose first atoms are listed.
  static int brute(int a, int b, const std::vector<int>& pairs) {
    auto& d = telvadata;
    const auto& g = griddata;
    const double step = 2.0 * M_PI / g.ngstep;
    int n = 0;
    const int ncomb = 1 << pairs.size();
    std::vector<double> x;
    x.reserve(3 * std::size_t(std::max(d.na, 0) + 1));
    x.insert(x.end(), x.capacity(), 0.0);
    for (int c = 0; c < ncomb; ++c)
      for (int i = 0; i < g.ngstep; ++i)
        for (int j = 0; j < g.ngstep; ++j) {
          d.dval(a) = i * step, d.dval(b) = j * step;
          gener();
          for (int m = 1; m <= d.na; ++m)
            for (int k = 0; k < 3; ++k) x[3 * std::size_t(m) + k] = d.coo(k + 1, m);
          for (std::size_t p = 0; p < pairs.size(); ++p)
            if ((c >> p) & 1)
              for (int k = 0; k < 3; ++k)
                std::swap(x[3 * std::size_t(pairs[p]) + k], x[3 * std::size_t(d.iap(pairs[p])) + k]);
          bool ok = true;
          for (int r = 1; r <= d.nvdw && ok; ++r) {
            int p = g.ifa(d.ia1(r)), q = g.ifa(d.ia2(r));
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += std::pow(x[3 * std::size_t(p) + k] - x[3 * std::size_t(q) + k], 2);
            double bd = d.bound(r);
            bd = r <= d.nupl ? bd + 0.1 : bd - 0.1;
            ok = r <= d.nupl ? s <= bd * bd : s > bd * bd;
          }
          n += ok;
        }
    d.dval(a) = d.dval(b) = 0.0;
    gener();
    return n;
  }
  static LArr mask(std::initializer_list<int> angles) {
    LArr m;
    m.alloc(telvadata.nd);
    for (int a : angles) m(a) = true;
    return m;
  }
  // The search redone by recursion over the levels, every node rebuilding
  // all layers from the reference with rotat and testing its pairs with
  // tfadd, summed in the search's order: conformations, extreme target
  // values and nodes, which the search must reproduce exactly.
  struct Rebuilt {
    int n = 0;
    double lo = 1e20, hi = 0.0;
    long long nodes = 0;
  };
  static Rebuilt rebuild(double tfcut) {
    auto& d = telvadata;
    auto& g = griddata;
    for (int k = 1; k <= d.ndfree; ++k) d.dval(k) = 0.0;
    gener();
    for (int r = 1; r <= d.nvdw; ++r) {
      double b = d.bound(r);
      if (tfcut <= 0.0)
        b = std::max(0.0, r <= d.nupl ? b + g.soft[0] : r <= d.nlol ? b - g.soft[1] : b - g.soft[2]);
      d.bound2(r) = b * b;
    }
    IArr idep, lupl, llol, lvdw, iord, nval;
    RArr xref, x, angval, anggrd, tfgrid;
    sortdd(idep);
    const int nfd = g.nfd, nfl = g.nfl, ns = g.ngstep;
    lupl.allocb(0, nfl), llol.allocb(0, nfl), lvdw.allocb(0, nfl), iord.alloc(std::max(d.nvdw, 1));
    nval.alloc(nfd), xref.alloc(3, d.na), x.alloc(3, g.nfa, nfd + 1);
    angval.alloc(ns, nfd), anggrd.alloc(ns, nfd), tfgrid.alloc(ns, nfl);
    for (int a = 1; a <= d.na; ++a)
      for (int k = 1; k <= 3; ++k) xref(k, a) = d.coo(k, a);
    Rebuilt out;
    if (!dihgrd(2.0 * M_PI / ns, tfcut, xref, x, idep, lupl, llol, lvdw, nval, angval, anggrd, tfgrid, iord))
      return out;
    for (int t = 1; t <= nfd; ++t)
      if (nval(t) == 0) return out;
    sortdi(lupl, llol, lvdw, iord, idep);
    std::vector<int> ic(std::size_t(nfl) + 1, 0);
    const auto node = [&](const auto& self, int l, double tf) -> void {
      for (int i = 1; i <= nval(g.ifdord(idep(1, l))); ++i) {
        ++out.nodes;
        ic[std::size_t(l)] = i;
        double t = tf + tfgrid(i, l);
        if (t > tfcut) continue;
        for (int k = nfd; k >= idep(1, l); --k) {
          int m = l;
          while (k > idep(2, m)) ++m;
          rotat(k, x, angval(ic[std::size_t(m)], g.ifdord(k)));
        }
        if (l < nfl) tfadd(l, x, idep(1, l), lupl, llol, lvdw, iord, tfcut, t);
        if (t > tfcut) continue;
        if (l > 1) {
          self(self, l - 1, t);
        } else {
          ++out.n;
          out.lo = std::min(out.lo, t), out.hi = std::max(out.hi, t);
        }
      }
    };
    if (nfl >= 1) node(node, nfl, 0.0);
    return out;
  }
  // Compares the search on the current fragment with rebuild at each cut-off,
  // with the innermost level in the processor's widest lanes and in two.
  static void against(const std::string& what, std::initializer_list<double> cuts) {
    auto& g = griddata;
    for (int lanes : {0, 2}) {
      for (double cut : cuts) {
        g.allow.fill(true);
        Rebuilt want = rebuild(cut);
        grilanes = lanes;
        grisea(cut, false);
        grilanes = 0;
        const std::string at = what + " at tfcut " + std::to_string(cut) + ", lanes " + std::to_string(lanes);
        EXPECT_EQ(g.nconf, want.n) << at;
        EXPECT_EQ(grinodes, want.nodes) << at;
        if (want.n > 0) {
          EXPECT_EQ(g.ftfmin, want.lo) << at;
          EXPECT_EQ(g.ftfmax, want.hi) << at;
        }
      }
    }
  }
};


TEST_F(GridSearch, RotatMatchesTheCoordinateBuild) {
  auto& d = telvadata;
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2), chi2 = angle("CHI2", 2);
  grifra(mask({phi2, chi1, chi2}));
  ASSERT_EQ(g.nfd, 3);
  IArr idep;
  sortdd(idep);
  RArr x;
  x.alloc(3, g.nfa, g.nfd + 1);
  for (int a = 1; a <= g.nfa; ++a)
    for (int k = 1; k <= 3; ++k) x(k, a, g.nfd + 1) = d.coo(k, g.ifa(a));
  const double ang[4] = {0.0, 1.1, -2.3, 0.4};  // per fragment torsion
  for (int k = g.nfd; k >= 1; --k) rotat(k, x, ang[g.ifdord(k)]);
  for (int t = 1; t <= 3; ++t) d.dval(g.ifd(t)) = ang[t];
  gener();
  for (int a = 1; a <= g.nfa; ++a)
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(x(k, a, 1), d.coo(k, g.ifa(a)), 1e-9) << a;
  // Beyond the last position the layer is copied.
  RArr y;
  y.alloc(3, g.nfa, g.nfd + 2);
  y(1, 1, g.nfd + 2) = 7.0;
  rotat(g.nfd + 1, y, 1.0);
  EXPECT_EQ(y(1, 1, g.nfd + 1), 7.0);
  for (int t = 1; t <= 3; ++t) d.dval(g.ifd(t)) = 0.0;
  gener();
}

TEST_F(GridSearch, TwoTorsionsAgainstBruteForce) {
  auto& d = telvadata;
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2);
  dco(atom("HA", 2), atom("HG", 2), 3.0);
  dco(atom("H", 2), atom("HG", 2), 3.5);
  dco(atom("H", 2), atom("CG", 2), -3.0);
  grifra(mask({phi2, chi1}));
  ASSERT_EQ(g.nfd, 2);
  int want = brute(phi2, chi1, {});
  grisea(0.0, false);
  EXPECT_EQ(g.nconf, want);
  EXPECT_GT(want, 0);
  EXPECT_LT(want, 144);
  EXPECT_DOUBLE_EQ(d.dval(phi2), 0.0);
}

TEST_F(GridSearch, TwoTorsionsWithASwapPair) {
  auto& d = telvadata;
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2);
  const int hb2 = atom("HB2", 2), hb3 = atom("HB3", 2);
  ASSERT_EQ(std::abs(d.iap(hb2)), hb3);
  dco(hb2, atom("H", 2), 2.7);
  dco(atom("HA", 2), atom("HG", 2), 3.2);
  grifra(mask({phi2, chi1}));
  IArr ip;
  ip.alloc(g.nfa);
  int np = 0;
  spairs(ip, np);
  ASSERT_EQ(np, 1);
  EXPECT_EQ(ip(1), std::min(hb2, hb3));
  int want = brute(phi2, chi1, {ip(1)});
  grisea(0.0, false);
  EXPECT_EQ(g.nconf, want);
  EXPECT_GT(want, 0);
}

TEST_F(GridSearch, IllegalDependenceStopsTheSearch) {
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2);
  grifra(mask({phi2, chi1}));
  g.idd(1) = -1, g.idd(2) = 1, g.cdf(2) = "p+";
  g.allow(1, phi2) = false;
  grisea(0.0, false);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(g.nconf, -1);
  EXPECT_FALSE(g.allow(1, phi2));
  EXPECT_TRUE(g.allow(2, phi2));
  clrerr();
}

// A torsion that leads another and depends on a third: the search reports
// the grouping and neither searches nor changes the allowed sets and the
// torsion angles.
TEST_F(GridSearch, UngroupedDependenceStopsTheSearch) {
  auto& g = griddata;
  auto& d = telvadata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2), psi2 = angle("PSI", 2);
  dco(atom("HA", 2), atom("HG", 2), 3.0);
  d.dval(phi2) = 1.0;
  gener();
  const double hg = d.coo(1, atom("HG", 2));
  grifra(mask({phi2, chi1, psi2}));
  ASSERT_EQ(g.nfd, 3);
  g.allow(1, phi2) = false, g.allow(7, psi2) = false;
  for (bool test : {false, true}) {
    g.cdf(1) = "p", g.cdf(2) = "p+1", g.cdf(3) = "p+2";
    g.idd(1) = -1, g.idd(2) = 1, g.idd(3) = 2;
    g.nconf = 5;
    grisea(0.0, test);
    EXPECT_TRUE(haverr());
    EXPECT_EQ(g.nconf, -1);
    int allowed = 0;
    for (int t : {phi2, chi1, psi2})
      for (int j = 1; j <= kGridN; ++j) allowed += g.allow(j, t);
    EXPECT_EQ(allowed, 3 * kGridN - 2);
    EXPECT_FALSE(g.allow(1, phi2));
    EXPECT_FALSE(g.allow(7, psi2));
    EXPECT_EQ(d.dval(phi2), 1.0);
    EXPECT_EQ(d.coo(1, atom("HG", 2)), hg);
    clrerr();
  }
  // The same torsions grouped under one leading torsion are searched.
  g.idd(1) = -2, g.idd(2) = 1, g.idd(3) = 1;
  grisea(0.0, false);
  EXPECT_FALSE(haverr());
  EXPECT_GE(g.nconf, 0);
  d.dval(phi2) = 0.0;
  gener();
}

// Four backbone torsions with limits across the levels, the steric pairs of
// the fragment, and penalties summed below several cut-offs: independent
// torsions (innermost level in lanes, fixed axis), a correlated pair that
// moves the innermost axis, and two correlated pairs (innermost level of two
// positions).
TEST_F(GridSearch, SearchMatchesTheLayerRebuild) {
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), psi2 = angle("PSI", 2), phi3 = angle("PHI", 3), psi3 = angle("PSI", 3);
  dco(atom("H", 2), atom("H", 3), 3.5);
  dco(atom("HA", 2), atom("H", 4), 4.5);
  dco(atom("H", 2), atom("HA", 3), 4.2);
  dco(atom("HA", 2), atom("HA", 3), -4.0);
  dco(atom("H", 3), atom("H", 4), 3.5);
  const auto setup = [&](std::vector<int> idd, std::vector<std::string> cdf) {
    grifra(mask({phi2, psi2, phi3, psi3}));
    ASSERT_EQ(g.nfd, 4);
    for (int t = 1; t <= 4; ++t) g.idd(t) = idd[std::size_t(t) - 1], g.cdf(t) = cdf[std::size_t(t) - 1];
  };
  IArr ip;
  int np = 0;
  setup({0, 0, 0, 0}, {"", "", "", ""});
  ip.alloc(g.nfa);
  spairs(ip, np);
  ASSERT_EQ(np, 0);
  ASSERT_GT(telvadata.nvdw, 5);
  // Each set of cut-offs has pruned searches with and without survivors.
  against("independent", {0.0, 0.05, 0.6, 2.0, 1e6});
  EXPECT_EQ(g.nconf, 12 * 12 * 12 * 12);
  setup({-1, 0, 1, 0}, {"", "", "p+0.3", ""});
  against("PHI 2 with PHI 3", {0.0, 0.6, 2.0, 1e6});
  setup({-1, 1, -1, 3}, {"", "-p", "", "p+1"});
  against("PHI with PSI", {2.0, 5.0, 1e6});
}

// An interrupt shows the counters and asks; "y" or a blank reply goes on to
// the full result, another reply ends the search without one, however far
// into a long line its first non-blank character stands.
TEST_F(GridSearch, InterruptAsksToContinue) {
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2);
  dco(atom("HA", 2), atom("HG", 2), 3.0);
  dco(atom("H", 2), atom("HG", 2), 3.5);
  grifra(mask({phi2, chi1}));
  grisea(0.0, false);
  const int want = g.nconf;
  ASSERT_GT(want, 0);
  struct Reply {
    std::string text;
    bool goes_on;
  };
  const std::vector<Reply> replies = {{"y\n", true},  {"n\n", false},  {"\n", true},
                                      {"   \n", true}, {"y\r\n", true}, {std::string(250, ' ') + "n\n", false},
                                      {std::string(400, ' ') + "x\n", false}};
  for (const Reply& reply : replies) {
    g.allow.fill(true);
    std::istringstream in(reply.text);
    auto* old = std::cin.rdbuf(in.rdbuf());
    handlr();
    const int infos = mervoldata.infos;
    mervoldata.infos = 5;  // the refusal is a level-5 message
    ::testing::internal::CaptureStdout();
    grisea(0.0, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    mervoldata.infos = infos;
    std::cin.rdbuf(old);
    usignl(2);
    EXPECT_NE(out.find("Counters:"), std::string::npos) << out;
    // The conformation line ends in the percentage done and its sign.
    EXPECT_TRUE(std::regex_search(out, std::regex("Conformations: +[0-9]+; tested: +[0-9]+ +[0-9]+\\. +[0-9]+\\.[0-9]{3}%\n")))
        << out;
    EXPECT_NE(out.find("Continue (y)?"), std::string::npos) << out;
    if (reply.goes_on) {
      EXPECT_EQ(g.nconf, want);
      EXPECT_EQ(out.find("Interrupted in GRIDS"), std::string::npos) << out;
    } else {
      EXPECT_EQ(g.nconf, -1);
      EXPECT_NE(out.find("Interrupted in GRIDS"), std::string::npos) << out;
      EXPECT_TRUE(g.allow(1, phi2));
    }
  }
}

// Beyond its time limit the search stops with a warning that names the time
// and the part of the grid searched, followed by its percent sign.
TEST_F(GridSearch, TimeLimitStopsWithAWarning) {
  auto& g = griddata;
  const int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2), psi2 = angle("PSI", 2);
  dco(atom("HA", 2), atom("HG", 2), 3.0);
  grifra(mask({phi2, chi1, psi2}));
  g.gritim = 1e-12;
  ::testing::internal::CaptureStdout();
  grisea(0.0, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  g.gritim = 0.0;
  EXPECT_EQ(g.nconf, -1);
  EXPECT_TRUE(std::regex_search(
      out, std::regex("^\\*\\*\\* WARNING: Grid search stopped: [0-9]+\\.[0-9] s CPU time for [0-9]+\\.[0-9]% of grid search\\.\n$")))
      << out;
}

}  // namespace
