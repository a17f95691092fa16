// Distance ranges under torsion rotation against scans over the torsions,
// prange of an atom with itself and across residues, and pair expansion.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "libfixture.h"

namespace {

constexpr double kPi = 3.141592653589793;

class Ranges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Telvadata& t = telvadata;
    standard_molecule("ALA LEU SER");
    ASSERT_FALSE(haverr());
    // A non-trivial conformation.
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.7 * k + 0.3;
    gener();
  }
  void SetUp() override {
    for (int k = 1; k <= telvadata.ndfree; ++k) telvadata.dval(k) = 0.7 * k + 0.3;
    gener();
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }

  // Smallest and largest distance of i and j over a grid of the torsions u1
  // (0 for none) and u2, n steps each.
  static void scan(int i, int j, int u1, int u2, int n, double& lo, double& hi) {
    Telvadata& t = telvadata;
    double v1 = u1 ? t.dval(u1) : 0.0, v2 = t.dval(u2);
    lo = 1e30, hi = 0.0;
    for (int a = 0; a < (u1 ? n : 1); ++a)
      for (int b = 0; b < n; ++b) {
        if (u1) t.dval(u1) = v1 + 2.0 * kPi * a / n;
        t.dval(u2) = v2 + 2.0 * kPi * b / n;
        gener();
        double d = cdist(i, j, 0);
        lo = std::min(lo, d), hi = std::max(hi, d);
      }
    if (u1) t.dval(u1) = v1;
    t.dval(u2) = v2;
    gener();
  }
};

// The torsions that drange uses for a pair: 0 rigid, 1 one (u2), 2 two
// (u1, u2), 3 none.
int kind(int i, int j, int& u1, int& u2) {
  const Telvadata& t = telvadata;
  int a = i, b = j;
  sorta(a, b);
  int ua = t.iaunit(a), ub = t.iaunit(b), pb = t.iprev(ub);
  auto ax = [&](int x, int u) { return x == t.ida(2, u) || x == t.ida(3, u); };
  u1 = 0, u2 = ub;
  if (ua == ub || ax(a, ub) || ax(b, ua)) return 0;
  if (ua == pb || ax(a, pb)) return 1;
  if (t.iprev(ua) == pb) u1 = ua;
  else if (pb > 0 && (ua == t.iprev(pb) || ax(a, t.iprev(pb)))) u1 = pb;
  else return 3;
  if (t.ida(3, u1) != t.ida(2, ub) && t.ida(2, u1) != t.ida(2, ub)) return 3;
  return 2;
}

// A suite name of its own: another file's tests use the name Ranges.
using DistanceRanges = Ranges;

TEST_F(DistanceRanges, RigidAndOneTorsionAgainstScan) {
  const Telvadata& t = telvadata;
  int rigid = 0, one = 0;
  for (int i = 1; i <= t.na; ++i)
    for (int j = i + 1; j <= t.na; ++j) {
      if (t.iael(i) == 0 || t.iael(j) == 0) continue;
      int u1, u2, k = kind(i, j, u1, u2);
      double lo, hi;
      drange(i, j, lo, hi);
      if (k == 0) {
        ++rigid;
        EXPECT_DOUBLE_EQ(lo, cdist(i, j, 0));
        EXPECT_DOUBLE_EQ(hi, lo);
      } else if (k == 1 && one < 25) {
        ++one;
        double slo, shi;
        scan(i, j, 0, u2, 3600, slo, shi);
        EXPECT_NEAR(lo, slo, 2e-4) << i << " " << j;
        EXPECT_NEAR(hi, shi, 2e-4) << i << " " << j;
      }
    }
  EXPECT_GT(rigid, 10);
  EXPECT_EQ(one, 25);
}

TEST_F(DistanceRanges, TwoTorsionsAgainstScan) {
  const Telvadata& t = telvadata;
  int n = 0, lower = 0, upper = 0, far = 0;
  for (int i = 1; i <= t.na && n < 12; ++i)
    for (int j = i + 1; j <= t.na && n < 12; j += 2) {
      if (t.iael(i) == 0 || t.iael(j) == 0) continue;
      int u1, u2, k = kind(i, j, u1, u2);
      double lo, hi;
      drange(i, j, lo, hi);
      if (k == 3) {
        ++far;
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1000.0);
      }
      if (k != 2) continue;
      ++n;
      double slo, shi;
      scan(i, j, u1, u2, 180, slo, shi);
      // A bound of a passed test is the extreme of the scan (2 degree grid);
      // a failed test leaves 0 or 1000.
      if (lo > 0.0) {
        ++lower;
        EXPECT_NEAR(lo, slo, 0.01) << i << " " << j;
      }
      if (hi < 1000.0) {
        ++upper;
        EXPECT_NEAR(hi, shi, 0.01) << i << " " << j;
      }
      EXPECT_LE(lo, slo + 1e-9);
      EXPECT_GE(hi, shi - 1e-9);
    }
  EXPECT_EQ(n, 12);
  EXPECT_GT(lower, 0);
  EXPECT_GT(upper, 0);
  EXPECT_GT(far, 0);
}

// A current structure without hydrogens (read from a crystal structure, a
// rigid structure): inside a CovalentGeometry the ranges of every pair are
// those of the complete molecule, and the current structure stays as read.
TEST_F(DistanceRanges, CovalentGeometryOfAStructureWithoutHydrogens) {
  Telvadata& t = telvadata;
  std::vector<double> lo0, hi0;
  for (int i = 1; i <= t.na; ++i)
    for (int j = i + 1; j <= t.na; ++j) {
      double lo, hi;
      drange(i, j, lo, hi);
      lo0.push_back(lo), hi0.push_back(hi);
    }
  for (int a = 1; a <= t.na; ++a)
    if (t.iael(a) <= 1) t.coo(1, a) = t.coo(2, a) = t.coo(3, a) = kNoCoord;
  t.dval(2) = kNoCoord;  // an angle that the coordinates do not define
  const int typ = t.i0styp;
  t.i0styp = 2;
  const std::vector<double> read(&t.coo(1, 0), &t.coo(1, 0) + 3 * (t.na + 1));
  {
    CovalentGeometry covalent;
    CovalentGeometry inner;
    std::size_t k = 0;
    for (int i = 1; i <= t.na; ++i)
      for (int j = i + 1; j <= t.na; ++j, ++k) {
        double lo, hi;
        drange(i, j, lo, hi);
        EXPECT_NEAR(lo, lo0[k], 1e-9) << i << " " << j;
        EXPECT_NEAR(hi, hi0[k], 1e-9) << i << " " << j;
      }
  }
  EXPECT_TRUE(std::equal(read.begin(), read.end(), &t.coo(1, 0)));
  EXPECT_EQ(t.dval(2), kNoCoord);
  EXPECT_EQ(t.i0styp, 2);
  // Outside it a missing atom is far from everything, also from another one.
  int h1 = atom("HA", 1), h2 = atom("HB1", 1);
  double lo, hi;
  drange(h1, h2, lo, hi);
  EXPECT_GE(lo, kNoCoord);
  t.i0styp = typ;
}

TEST_F(DistanceRanges, PrangeSelfAndResidues) {
  double lo = 5, hi = 5;
  int ca1 = atom("CA", 1), ca3 = atom("CA", 3), ca2 = atom("CA", 2);
  prange(ca1, ca1, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
  prange(ca1, ca3, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1000.0);
  double dlo, dhi;
  prange(ca1, ca2, lo, hi);
  drange(ca1, ca2, dlo, dhi);
  EXPECT_DOUBLE_EQ(lo, dlo);
  EXPECT_DOUBLE_EQ(hi, dhi);
}

TEST_F(DistanceRanges, PrangeCoversPseudoAtomsAndPartners) {
  Telvadata& t = telvadata;
  int save = t.iexpnd;
  t.iexpnd = 2;
  int ha = atom("HA", 2), qd1 = atom("QD1", 2), qqd = atom("QQD", 2);
  ASSERT_GT(qd1, 0);
  ASSERT_GT(qqd, 0);
  double lo, hi;
  prange(ha, qd1, lo, hi);
  // Every methyl proton of both methyl groups (the partner QD2 included).
  double wlo = 1000.0, whi = 0.0;
  for (int m = 1; m <= 2; ++m)
    for (int k = 1; k <= 3; ++k) {
      double a, b;
      drange(ha, atom("HD" + std::to_string(m) + std::to_string(k), 2), a, b);
      wlo = std::min(wlo, a), whi = std::max(whi, b);
    }
  EXPECT_DOUBLE_EQ(lo, wlo);
  EXPECT_DOUBLE_EQ(hi, whi);
  // Across two residues: atoms of residue 1 and of residue 2.
  prange(atom("HA", 1), qd1, lo, hi);
  EXPECT_LE(lo, hi);
  t.iexpnd = save;
}

// A pair list whose later atom has no counterpart: that atom is left out of
// the exchanged pairs instead of standing in as atom 0.
TEST_F(DistanceRanges, PrangeMixedCounterparts) {
  Telvadata& t = telvadata;
  int save = t.iexpnd;
  t.iexpnd = 1;
  int qb = atom("QB", 2), ha = atom("HA", 2), hb2 = atom("HB2", 2), hb3 = atom("HB3", 2);
  int keep = t.iapg(hb3);
  ASSERT_EQ(t.iapg(hb2), hb3);
  t.iapg(hb3) = 0;
  double lo, hi, a1, b1, a2, b2;
  prange(qb, ha, lo, hi);
  drange(hb2, ha, a1, b1);
  drange(hb3, ha, a2, b2);
  EXPECT_DOUBLE_EQ(lo, std::min(a1, a2));
  EXPECT_DOUBLE_EQ(hi, std::max(b1, b2));
  t.iapg(hb3) = keep;
  t.iexpnd = save;
}

TEST_F(DistanceRanges, ExpandOrders) {
  Telvadata& t = telvadata;
  int save = t.iexpnd;
  IArr pairs;
  int n = -1;
  int ha = atom("HA", 2), qb = atom("QB", 2), qd1 = atom("QD1", 2), qd2 = atom("QD2", 2);
  int hb2 = atom("HB2", 2), hb3 = atom("HB3", 2);
  t.iexpnd = 0;
  expseu(ha, qb, pairs, n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(pairs(1, 1), ha);
  EXPECT_EQ(pairs(2, 1), qb);
  t.iexpnd = 1;
  expseu(qd1, qb, pairs, n);  // 3 x 2 atoms, the first varying slowest
  ASSERT_EQ(n, 6);
  ASSERT_EQ(pairs.extent(2), 6);
  const char* first[] = {"HD11", "HD11", "HD12", "HD12", "HD13", "HD13"};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(pairs(1, k), atom(first[k - 1], 2));
    EXPECT_EQ(pairs(2, k), k % 2 ? hb2 : hb3);
  }
  expseu(qb, ha, pairs, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pairs(1, 1), hb2);
  EXPECT_EQ(pairs(2, 2), ha);
  // With partners: (a,b), (a,b'), (a',b), (a',b').
  t.iexpnd = 2;
  expand(hb2, qd1, pairs, n);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(pairs(1, 1), hb2);
  EXPECT_EQ(pairs(2, 1), atom("HD11", 2));
  EXPECT_EQ(pairs(2, 4), atom("HD21", 2));
  EXPECT_EQ(pairs(1, 7), hb3);
  EXPECT_EQ(pairs(2, 7), atom("HD11", 2));
  EXPECT_EQ(pairs(2, 12), atom("HD23", 2));
  (void)qd2;
  // A pair of partners is not crossed with itself: only (a, b) remains.
  expand(hb2, hb3, pairs, n);
  EXPECT_EQ(n, 1);
  t.iexpnd = save;
}

}  // namespace
