// Grid search data: angle arithmetic, grid flags to intervals and back, the
// enclosing interval, bit packing, the one-line picture, and the fragment
// definition with its pair and dependence lists on a small chain.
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
#include "model/drange.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "structure/griddata.h"
#include "libfixture.h"

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

// Flags of the 2-degree grid, true at the given angles in degrees.
std::vector<char> grid2(std::initializer_list<int> degrees) {
  std::vector<char> f(kGridN, 0);
  for (int a : degrees) f[a / 2] = 1;
  return f;
}
const bool* B(const std::vector<char>& f) { return reinterpret_cast<const bool*>(f.data()); }

TEST(GridPoints, Angmod) {
  EXPECT_DOUBLE_EQ(kGridP, 6.2831854820251465);
  EXPECT_DOUBLE_EQ(kGridH, 3.1415927410125732);
  struct Case { double x, want; };
  for (const Case& c : {Case{-0.1, 6.183185482025147}, Case{kGridP, 0.0}, Case{0.0, 0.0},
                        Case{1.0, 1.0}, Case{-kGridP - 1.0, kGridP - 1.0}, Case{3 * kGridP + 0.5, 0.5}})
    EXPECT_NEAR(angmod(c.x), c.want, 1e-13) << c.x;
  EXPECT_NEAR(angdis(1.0, 2.0), 1.0, 1e-15);
  EXPECT_NEAR(angdis(2.0, 1.0), kGridP - 1.0, 1e-15);
}

TEST(GridPoints, GridToIntervals) {
  const double* t = gridangles();
  EXPECT_DOUBLE_EQ(t[1], 0.03490658503988659);
  std::vector<AngInt> iv;
  struct Case {
    std::vector<char> flags;
    std::vector<std::pair<double, double>> want;  // degrees
  };
  std::vector<char> all(kGridN, 1), none(kGridN, 0);
  const Case cases[] = {
      {grid2({10, 12, 14}), {{9, 15}}},
      {grid2({358, 0}), {{357, 1}}},
      {grid2({0}), {{359, 1}}},
      {grid2({100, 200, 202}), {{99, 101}, {199, 203}}},
  };
  for (const Case& c : cases) {
    int n = grtoin(t, B(c.flags), kGridN, 0.0, 0.0, iv);
    ASSERT_EQ(n, int(c.want.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(iv[i].lo, c.want[i].first * kDeg, 1e-6);
      EXPECT_NEAR(iv[i].hi, c.want[i].second * kDeg, 1e-6);
    }
  }
  EXPECT_EQ(grtoin(t, B(all), kGridN, 0.0, 0.0, iv), -1);
  EXPECT_EQ(grtoin(t, B(none), kGridN, 0.0, 0.0, iv), 0);
  EXPECT_TRUE(iv.empty());
}

TEST(GridPoints, GapsClosedAtTheMargin) {
  // Four points of a coarse grid at 0, 10, 20 and 200 degrees, all allowed
  // except 200: the 180-degree gap from 20 is closed 2*margin after 20 and
  // 2*margin before 200; the interval ends halfway, at 20 + margin.
  const double t[] = {0.0, 10 * kDeg, 20 * kDeg, 200 * kDeg};
  const std::vector<char> f = {1, 1, 1, 0};
  std::vector<AngInt> iv;
  const double margin = 5 * kDeg;
  ASSERT_EQ(grtoin(t, B(f), 4, 90 * kDeg, margin, iv), 1);
  EXPECT_NEAR(iv[0].lo, 355 * kDeg, 1e-6);  // 0 - margin
  EXPECT_NEAR(iv[0].hi, 25 * kDeg, 1e-12);
  // Without the gap rule the interval reaches the midpoint of 20 and 200.
  ASSERT_EQ(grtoin(t, B(f), 4, 0.0, margin, iv), 1);
  EXPECT_NEAR(iv[0].lo, 280 * kDeg, 1e-6);
  EXPECT_NEAR(iv[0].hi, 110 * kDeg, 1e-12);
  // One point: no gap can exceed it.
  const std::vector<char> one = {1};
  EXPECT_EQ(grtoin(t, B(one), 1, 1e-3, margin, iv), -1);
}

TEST(GridPoints, IntervalsToGrid) {
  const double* t = gridangles();
  std::vector<char> got(kGridN);
  bool* g = reinterpret_cast<bool*>(got.data());
  auto flagged = [&] {
    std::vector<int> d;
    for (int j = 0; j < kGridN; ++j)
      if (got[j]) d.push_back(2 * j);
    return d;
  };
  struct Case {
    double lo, hi;  // degrees
    int mode;
    std::vector<int> want;  // degrees
  };
  const Case cases[] = {
      {9, 15, 1, {10, 12, 14}},
      {9, 15, 2, {10, 12, 14}},
      {8.5, 15.5, 1, {10, 12, 14}},
      {8.5, 15.5, 2, {8, 10, 12, 14, 16}},  // cells of 8 and 16 hold the ends
      {357, 1, 1, {0, 358}},
      {10.2, 11.5, 1, {10}},            // holds no point: the point nearest an end
      {10.2, 11.5, 2, {10, 12}},        // cells holding the two ends
      {20, 20.05, 1, {20}},             // narrower than 0.002 rad: nearest the middle
      {359.99, 0.05, 2, {0}},
  };
  for (const Case& c : cases) {
    std::vector<AngInt> iv = {{angmod(c.lo * kDeg), angmod(c.hi * kDeg)}};
    intogr(iv, 1, c.mode, t, g, kGridN);
    EXPECT_EQ(flagged(), c.want) << c.lo << ".." << c.hi << " mode " << c.mode;
  }
  intogr({}, -1, 1, t, g, kGridN);
  EXPECT_EQ(int(flagged().size()), kGridN);
  intogr({}, 0, 1, t, g, kGridN);
  EXPECT_TRUE(flagged().empty());
}

TEST(GridPoints, GridToGridAndEnclosingInterval) {
  const double* t = gridangles();
  std::vector<char> src = grid2({100, 102, 104, 300}), dst(kGridN);
  grtogr(t, B(src), kGridN, 0.0, 0.0, 1, t, reinterpret_cast<bool*>(dst.data()), kGridN);
  EXPECT_EQ(dst, src);
  std::vector<AngInt> iv = {{10 * kDeg, 20 * kDeg}, {200 * kDeg, 210 * kDeg}};
  double lo = 0, hi = 0;
  oneint(iv, 2, lo, hi);
  EXPECT_NEAR(lo, 200 * kDeg, 1e-12);
  EXPECT_NEAR(hi, 20 * kDeg, 1e-12);
  oneint(iv, 1, lo, hi);
  EXPECT_NEAR(lo, 10 * kDeg, 1e-12);
  EXPECT_NEAR(hi, 20 * kDeg, 1e-12);
  oneint(iv, 0, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
}

TEST(GridMemory, PackingAndPicture) {
  std::vector<char> f(kGridN, 0);
  f[30] = f[31] = f[179] = 1;  // flags 31, 32 and 180
  int w[6] = {-1, -1, -1, -1, -1, -1};
  pakbit(B(f), kGridN, w);
  EXPECT_EQ(w[0], 1 << 30);
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[5], 1 << 24);  // flag 180: bit (179 mod 31) = 24 of word 6
  std::vector<char> back(kGridN, 1);
  upkbit(w, kGridN, reinterpret_cast<bool*>(back.data()));
  EXPECT_EQ(back, f);

  const std::string empty = ".     .     .     .     .     .     ";
  EXPECT_EQ(dihstr(B(grid2({})), kGridN, 36), empty);
  struct Case { int degrees, pos; };  // pos 1-based
  // 180 degrees is -180: position 1; 350 is -10: position 18.
  for (const Case& c : {Case{180, 1}, Case{0, 19}, Case{178, 36}, Case{10, 20}, Case{350, 18}}) {
    std::string s = dihstr(B(grid2({c.degrees})), kGridN, 36);
    std::string want = empty;
    want[c.pos - 1] = '+';
    EXPECT_EQ(s, want) << c.degrees;
  }
}

// The fragment definition on Ala-Leu-Ser-Lys-Phe.
class Fragment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("ALA LEU SER LYS PHE");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = telvadata;
    t.ndco = 0;
    t.iexpnd = 1;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.7 * k + 0.3;
    gener();
    clrerr();
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
  static int angle(const std::string& name, int res) { return iangle(name, res, 0); }
  static LArr mask(std::initializer_list<int> angles) {
    LArr m;
    m.alloc(telvadata.nd);
    for (int a : angles) m(a) = true;
    return m;
  }
  static void dco(int a, int b, double bound, int n = 1) {
    Telvadata& t = telvadata;
    int k = ++t.ndco;
    alodco(k, 10);
    inidco(k);
    t.idcoa(1, k) = a, t.idcoa(2, k) = b;
    t.dco(k) = bound, t.weidco(k) = 2.5, t.indco(k) = n, t.dcosel(k) = true;
  }
  static double dist(int a, int b) {
    double s = 0.0;
    for (int m = 1; m <= 3; ++m) s += std::pow(telvadata.coo(m, a) - telvadata.coo(m, b), 2);
    return std::sqrt(s);
  }
};

TEST_F(Fragment, ConnectivityAndMessages) {
  auto& g = griddata;
  grifra(mask({}));
  EXPECT_TRUE(haverr());
  EXPECT_EQ(g.nfd, 0);
  clrerr();
  int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2), chi2 = angle("CHI2", 2), psi2 = angle("PSI", 2);
  ASSERT_EQ(telvadata.iprev(chi1), phi2);
  ASSERT_EQ(telvadata.iprev(chi2), chi1);
  ASSERT_EQ(telvadata.iprev(psi2), phi2);
  grifra(mask({phi2, chi2}));  // grandchild without the child
  EXPECT_TRUE(haverr());
  EXPECT_EQ(g.nfd, 0);
  clrerr();
  grifra(mask({chi1, psi2}));  // siblings
  EXPECT_FALSE(haverr());
  EXPECT_EQ(g.nfd, 2);
  EXPECT_EQ(g.ifd(1), chi1);
  EXPECT_EQ(g.ifd(2), psi2);
  grifra(mask({phi2, chi1, chi2}));
  EXPECT_FALSE(haverr());
  EXPECT_EQ(g.nfd, 3);
}

TEST_F(Fragment, AtomsPairsAndDependence) {
  const auto& d = telvadata;
  auto& g = griddata;
  int phi2 = angle("PHI", 2), chi1 = angle("CHI1", 2), chi2 = angle("CHI2", 2);
  int psi2 = angle("PSI", 2), phi3 = angle("PHI", 3);
  int ha2 = atom("HA", 2), qd1 = atom("QD1", 2), hn3 = atom("H", 3), ha3 = atom("HA", 3);
  int hg2 = atom("HG", 2), ha1 = atom("HA", 1), ca2 = atom("CA", 2);
  ASSERT_FALSE(haverr());
  dco(ha2, hn3, 3.0);        // upper limit
  dco(hg2, hn3, 0.0);        // bound 0 counts as an upper limit
  dco(qd1, hn3, -2.0);       // lower limit of a pseudo-atom
  dco(qd1, ha3, 5.0, 2);     // ambiguous: never in the list
  dco(hg2, ha3, 0.0, 0);
  dco(ca2, ha2, 4.0);        // same rigid unit: not variable
  dco(ha1, hn3, 6.0);        // HA 1 lies outside the fragment
  grifra(mask({phi2, chi1, chi2, psi2, phi3}));
  ASSERT_FALSE(haverr());
  ASSERT_EQ(g.nfd, 5);
  for (int j = 2; j <= g.nfa; ++j) EXPECT_LT(g.ifa(j - 1), g.ifa(j));
  auto fnum = [&](int a) {
    for (int j = 1; j <= g.nfa; ++j)
      if (g.ifa(j) == a) return j;
    return 0;
  };
  EXPECT_EQ(fnum(ha1), 0);
  // The parent's axis atoms belong to the fragment.
  int p = d.iprev(phi2);
  EXPECT_GT(fnum(d.ida(2, p)), 0);
  EXPECT_GT(fnum(d.ida(3, p)), 0);
  for (int k = 1; k <= g.nfd; ++k) {
    int t = g.ifd(k);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(g.ifda(m, k), fnum(d.ida(m, t)));
    EXPECT_LE(g.ifa(g.lfda(k)), d.lda(t));
    if (g.lfda(k) < g.nfa) {
      EXPECT_GT(g.ifa(g.lfda(k) + 1), d.lda(t));
    }
  }
  EXPECT_EQ(d.nupl, 2);
  EXPECT_EQ(d.nlol, 3);
  EXPECT_EQ(d.ia1(1), fnum(ha2));
  EXPECT_EQ(d.ia2(1), fnum(hn3));
  EXPECT_DOUBLE_EQ(d.bound(1), 3.0 + d.pacorr(ha2) + d.pacorr(hn3));
  EXPECT_DOUBLE_EQ(d.weight(1), 2.5);
  EXPECT_DOUBLE_EQ(d.bound(2), 0.0 + d.pacorr(hg2) + d.pacorr(hn3));
  ASSERT_EQ(d.numpro(qd1), 3);
  double powf6 = double(std::pow(3.0f, 0.16666667f));
  EXPECT_DOUBLE_EQ(d.bound(3), 2.0 * powf6 + d.pacorr(qd1) + d.pacorr(hn3));
  EXPECT_GT(d.pacorr(qd1), 0.0);
  for (int k = 1; k <= d.nvdw; ++k) EXPECT_EQ(d.inbd(k), 1);
  // Steric entries: limit above the smallest reachable distance.
  ASSERT_GT(d.nvdw, d.nlol);
  for (int k = d.nlol + 1; k <= d.nvdw; ++k) {
    int a = g.ifa(d.ia1(k)), b = g.ifa(d.ia2(k));
    double lo = 0, hi = 0;
    drange(a, b, lo, hi);
    EXPECT_GT(d.bound(k), lo);
    EXPECT_DOUBLE_EQ(d.bound(k), vdwlim(a, b));
    EXPECT_LE(d.iaunit(a), d.iaunit(b));
  }
  // Dependence against rotation: a torsion is listed for a pair when
  // turning it changes the pair's distance.
  std::vector<double> d0(d.nvdw + 1);
  for (int k = 1; k <= d.nvdw; ++k) d0[k] = dist(g.ifa(d.ia1(k)), g.ifa(d.ia2(k)));
  for (int t = 1; t <= g.nfd; ++t) {
    double keep = d.dval(g.ifd(t));
    telvadata.dval(g.ifd(t)) = keep + 1.1;
    gener();
    for (int k = 1; k <= d.nvdw; ++k) {
      bool listed = false;
      for (int m = 1; m <= g.ndcod(k); ++m) {
        listed = listed || g.idcod(m, k) == t;
        if (m > 1) {
          EXPECT_LT(g.idcod(m - 1, k), g.idcod(m, k));
        }
      }
      double dk = dist(g.ifa(d.ia1(k)), g.ifa(d.ia2(k)));
      bool moved = std::fabs(dk - d0[k]) > 1e-9;
      // The rule excludes the second axis atom only: a pair of a moved atom
      // and the third axis atom is listed though its distance stays.
      const int s3 = g.ifda(3, t), e = g.lfda(t);
      auto in = [&](int a) { return s3 < a && a <= e; };
      bool axis3 = (d.ia1(k) == s3 && in(d.ia2(k))) || (d.ia2(k) == s3 && in(d.ia1(k)));
      EXPECT_EQ(listed, moved || axis3) << "entry " << k << " torsion " << t;
    }
    telvadata.dval(g.ifd(t)) = keep;
    gener();
  }
}

TEST_F(Fragment, ResetForgetsEverything) {
  auto& g = griddata;
  grifra(mask({angle("PHI", 2)}));
  ASSERT_EQ(g.nfd, 1);
  g.allow.alloc(kGridN, telvadata.ndfree);
  griini();
  EXPECT_EQ(g.nfd, 0);
  EXPECT_EQ(g.nfa, 0);
  EXPECT_FALSE(g.allow.allocated());
  EXPECT_FALSE(g.ifd.allocated());
}

}  // namespace
