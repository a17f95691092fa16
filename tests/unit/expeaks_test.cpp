// Unit tests of the expected-peak enumeration: the path table's sort, the
// removal of repeated tuples, the growth rule, the pseudo-atom test and a
// small enumeration on a tripeptide.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"
#include "libfixture.h"
#include "textfile.h"

namespace {

ipr rec(std::vector<int> a, double p) { return ipr{std::move(a), p}; }

iprtable table(const std::vector<ipr>& r) {
  iprtable t;
  t.present = true;
  t.rec = r;
  return t;
}

std::string show(const std::vector<ipr>& r) {
  std::ostringstream o;
  for (const ipr& x : r) {
    for (int a : x.iat) o << a << ',';
    o << x.p << ' ';
  }
  return o.str();
}

// ---------------------------------------------------------------- sort
TEST(Iprsort, FirstThenLastAtomThenFallingProbability) {
  std::vector<ipr> r = {rec({3, 1}, 0.5), rec({1, 4}, 0.5), rec({1, 2}, 0.5), rec({1, 2}, 0.9),
                        rec({2, 9}, 1.0), rec({1, 4}, 0.7)};
  iprsort(r, int(r.size()));
  EXPECT_EQ(show(r), "1,2,0.9 1,2,0.5 1,4,0.7 1,4,0.5 2,9,1 3,1,0.5 ");
}

// Only the first and the last atom are keys: the middle atoms of records
// with equal keys stay in the order this quicksort leaves them (traced by
// hand: pivot record 2, exchanges 1<->3 then 2<->2).
TEST(Iprsort, TiesOfMiddleAtomsKeepTheProcedureOrder) {
  std::vector<ipr> r = {rec({5, 7, 9}, 1.0), rec({5, 8, 9}, 1.0), rec({1, 6, 2}, 1.0)};
  iprsort(r, 3);
  EXPECT_EQ(show(r), "1,6,2,1 5,8,9,1 5,7,9,1 ");
}

TEST(Iprsort, PartialAndEmptyRanges) {
  std::vector<ipr> r = {rec({4, 1}, 1.0), rec({2, 1}, 1.0), rec({1, 1}, 1.0)};
  iprsort(r, 0);
  EXPECT_EQ(show(r), "4,1,1 2,1,1 1,1,1 ");
  iprsort(r, 2);
  EXPECT_EQ(show(r), "2,1,1 4,1,1 1,1,1 ");
}

TEST(Iprsort, LargeTableIsOrdered) {
  std::vector<ipr> r;
  unsigned x = 12345;
  for (int k = 0; k < 5000; ++k) {
    x = x * 1103515245u + 12345u;
    r.push_back(rec({int(x >> 20) % 50, int(x >> 8) % 50}, double((x >> 4) % 7) / 7.0));
  }
  iprsort(r, int(r.size()));
  for (size_t k = 1; k < r.size(); ++k) {
    const ipr &a = r[k - 1], &b = r[k];
    ASSERT_TRUE(a.iat[0] < b.iat[0] || (a.iat[0] == b.iat[0] && (a.iat[1] < b.iat[1] ||
                                                                 (a.iat[1] == b.iat[1] && a.p >= b.p))));
  }
}

// ---------------------------------------------------------------- repeats
TEST(Elipr, TwoPathwaysGivingOneTupleKeepTheHigherProbability) {
  std::vector<ipr> r = {rec({7, 3}, 0.5), rec({7, 3}, 0.9), rec({2, 3}, 1.0)};
  iprsort(r, 3);
  iprtable t = table(r);
  elipr(t);
  EXPECT_EQ(show(t.rec), "2,3,1 7,3,0.9 ");
}

TEST(Elipr, OnlyNeighboursAreRemoved) {
  // Equal 3D tuples that the sort did not bring together both stay.
  iprtable t = table({rec({1, 2, 3}, 1.0), rec({1, 4, 3}, 1.0), rec({1, 2, 3}, 1.0), rec({1, 2, 3}, 0.5)});
  elipr(t);
  EXPECT_EQ(show(t.rec), "1,2,3,1 1,4,3,1 1,2,3,1 ");
}

TEST(Elipr, IllegalSizeLeavesTheTable) {
  clrerr();
  iprtable t = table({rec({1, 2, 3, 4, 5}, 1.0), rec({1, 2, 3, 4, 5}, 1.0)});
  elipr(t);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(t.rec.size(), 2u);
  clrerr();
  iprtable e;
  elipr(e);
  EXPECT_FALSE(haverr());
  EXPECT_FALSE(e.present);
}

// ---------------------------------------------------------------- growth
TEST(Aloipr, GrowthRule) {
  iprtable t;
  aloipr(t, 1, 1, 3);  // absent: n + margin records
  ASSERT_TRUE(t.present);
  EXPECT_EQ(t.rec.size(), 2u);
  EXPECT_EQ(t.rec[1].iat.size(), 3u);
  t.rec[0] = rec({4, 5, 6}, 0.25);
  aloipr(t, 2, 2, 3);  // room enough: nothing
  EXPECT_EQ(t.rec.size(), 2u);
  aloipr(t, 3, 3, 3);  // doubles
  EXPECT_EQ(t.rec.size(), 6u);
  EXPECT_EQ(show({t.rec[0]}), "4,5,6,0.25 ");
  EXPECT_EQ(t.rec[5].iat, std::vector<int>({0, 0, 0}));
  aloipr(t, 3, -1, 3);  // negative margin: nothing
  EXPECT_EQ(t.rec.size(), 6u);
  aloipr(t, 3, 0, 3);  // exact size
  EXPECT_EQ(t.rec.size(), 3u);
  EXPECT_EQ(show({t.rec[0]}), "4,5,6,0.25 ");
  iprtable z;
  aloipr(z, 0, -5, 2);
  EXPECT_TRUE(z.present);
  EXPECT_TRUE(z.rec.empty());
}

// ---------------------------------------------------------------- molecule
class Molecule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("ALA LYS PHE GLY");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    for (int a = 1; a <= telvadata.na; ++a) spectradata.pobs(a) = 1.0, spectradata.qasel(a) = false;
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
};

TEST_F(Molecule, IspseuByChemistry) {
  struct Case {
    const char* name;
    int res;
    bool want;
  } cases[] = {{"HB1", 1, true},   // methyl
               {"HZ1", 2, true},   // amino group NH3
               {"HB2", 2, false},  // methylene
               {"HD1", 3, true},   // aromatic ring pair
               {"HZ", 3, false},   // aromatic, no two-member pseudo-atom
               {"HA2", 4, false},  // glycine methylene
               {"H", 2, false},    // no pseudo-atom
               {"CB", 1, false}};
  for (const Case& c : cases) EXPECT_EQ(ispseu(atom(c.name, c.res), true), c.want) << c.name << c.res;
}

TEST_F(Molecule, IspseuByMarksAgreesWithSubstitute) {
  const int hb1 = atom("HB1", 1), h = atom("H", 2);
  EXPECT_FALSE(ispseu(hb1, false));
  spectradata.qasel(hb1) = true;
  spectradata.qasel(h) = true;  // a mark without pseudo-atom does not count
  EXPECT_TRUE(ispseu(hb1, false));
  EXPECT_FALSE(ispseu(h, false));
  EXPECT_FALSE(ispseu(0, false));
}

TEST_F(Molecule, TwoDimensionalAmideTuples) {
  const int ispec = findspec("N15H1");
  ASSERT_GT(ispec, 0);
  ipr tuple;
  iprtable t;
  makexp(ispec, tuple, t);
  EXPECT_EQ(tuple.iat.size(), 2u);
  // The backbone (N, H) tuples are there, ordered by their first atom.
  std::vector<std::pair<int, int>> got;
  for (const ipr& r : t.rec) got.push_back({r.iat[0], r.iat[1]});
  for (int res = 2; res <= 4; ++res) {
    std::pair<int, int> want{atom("N", res), atom("H", res)};
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << res;
  }
  for (size_t k = 1; k < got.size(); ++k) EXPECT_LE(got[k - 1].first, got[k].first);
  // pobs 0 of an amide proton drops its tuple.
  spectradata.pobs(atom("H", 3)) = 0.0;
  makexp(ispec, tuple, t);
  for (const ipr& r : t.rec) EXPECT_NE(r.iat[1], atom("H", 3));
}

TEST_F(Molecule, SubstitutedMethylInTwoDimensions) {
  // With the methyl of ALA substituted, the three (CB, HBn) tuples become
  // one (CB, QB).
  const int ispec = findspec("C13H1");
  ASSERT_GT(ispec, 0);
  const int cb = atom("CB", 1), qb = atom("QB", 1);
  for (const char* n : {"HB1", "HB2", "HB3"}) spectradata.qasel(atom(n, 1)) = true;
  ipr tuple;
  iprtable t;
  makexp(ispec, tuple, t);
  int n = 0;
  for (const ipr& r : t.rec)
    if (r.iat[0] == cb) {
      EXPECT_EQ(r.iat[1], qb);
      ++n;
    }
  EXPECT_EQ(n, 1);
}

TEST_F(Molecule, SubstitutedStartAtomInThreeDimensions) {
  // A 3D pathway HB-CB-CA: the saved first atom becomes QB, the second stays
  // CB (the heavy atom that carries QB); the three methyl paths meet as one.
  const int ispec = findspec("HCACO");
  ASSERT_GT(ispec, 0);
  specrec& sp = spectradata.spec(ispec);
  const specrec keep = sp;
  sp.path.resize(1);
  sp.npath = 1;
  sp.path[0].typ = {"H_ALI", "C_ALI", "C_ALI"};
  sp.path[0].ntyp = 3;
  for (const char* n : {"HB1", "HB2", "HB3"}) spectradata.qasel(atom(n, 1)) = true;
  ipr tuple;
  iprtable t;
  makexp(ispec, tuple, t);
  sp = keep;
  std::vector<std::vector<int>> ala;
  for (const ipr& r : t.rec)
    if (r.iat[0] == atom("QB", 1) || r.iat[0] == atom("HB1", 1)) ala.push_back(r.iat);
  ASSERT_EQ(ala.size(), 1u);
  EXPECT_EQ(ala[0], std::vector<int>({atom("QB", 1), atom("CB", 1), atom("CA", 1)}));
}

// Both files list only the given set, with the index in the whole table; a
// dimension without atom is left out.
TEST_F(Molecule, ExpectedPeakFiles) {
  Spectradata& s = spectradata;
  const std::vector<expeak> keep = s.expik;
  const int nkeep = s.nexp;
  expeak a;
  a.name = "X", a.iset = 1, a.ndim = 2, a.iat[0] = atom("H", 2), a.iat[1] = atom("N", 2);
  a.ptrans = 0.5, a.pprod = 0.25, a.imp = 1.0, a.nreq = 3;
  expeak b = a;
  b.iset = 2, b.ndim = 3, b.iat[0] = atom("CA", 3), b.iat[1] = 0, b.iat[2] = atom("N", 3);
  b.ptrans = 1.0, b.pprod = 1.0;
  s.expik = {a, b, a};
  s.nexp = 3;
  const std::string f = ::testing::TempDir() + "expeaks_unit";
  expikf(f, 1);
  EXPECT_EQ(slurp(f), "    1 HLYS   2 NLYS   2p(exist)=0.1250\n    3 HLYS   2 NLYS   2p(exist)=0.1250\n");
  expikf(f, 2);
  EXPECT_EQ(slurp(f), "    2 CAPHE   3 NPHE   3p(exist)=1.0000\n");
  expikfvtr("X  ", f, 2);
  EXPECT_EQ(slurp(f), "X:CA(PHE   3)N(PHE   3)p(exist)=  1.00 imp= 1.000 nrEq=   3\n");
  expikf(f, 7);
  EXPECT_EQ(slurp(f), "");
  std::remove(f.c_str());
  s.expik = keep;
  s.nexp = nkeep;
}

TEST_F(Molecule, IllegalSpectrumTypes) {
  const int ispec = findspec("HNCA");
  specrec& sp = spectradata.spec(ispec);
  const specrec keep = sp;
  clrerr();
  EXPECT_TRUE(specok(ispec));
  sp.path[1].ntyp = 1;
  EXPECT_FALSE(specok(ispec));
  EXPECT_TRUE(haverr());
  clrerr();
  sp = keep;
  sp.ndim = 5;
  EXPECT_FALSE(specok(ispec));
  clrerr();
  sp = keep;
  EXPECT_EQ(findspec("HNCA   "), ispec);
  EXPECT_EQ(findspec("HNCAX"), 0);
  EXPECT_EQ(findspec(std::string(25, 'A')), 0);
}

}  // namespace
