// The backbone hydrogen-bond test on a hand-built pair of groups with a hand
// energy, and the character-line helpers of the secondary-structure lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/dssp.h"

namespace {

// Atoms: C 1 and O 2 of residue 1, N 3 and H 4 of residue 3, N 5 and H 6 of
// residue 2, all on the x axis. Slot 1: C 0, O 1.23, H 3.13, N 4.14, so
// E = 27.888 (1/2.91 + 1/3.13 - 1/1.90 - 1/4.14) = -2.92 kcal/mol; slot 2
// moves H and N 8 A further out: E = -0.05. N 5 / H 6 sit as N 3 / H 4.
void build() {
  Telvadata& t = telvadata;
  const int na = 6;
  t.na = na;
  t.iar.alloc(na), t.iael.alloc(na), t.nbond.alloc(na), t.ibond.alloc(4, na);
  const int res[] = {1, 1, 3, 3, 2, 2}, el[] = {6, 8, 7, 1, 7, 1};
  for (int a = 1; a <= na; ++a) t.iar(a) = res[a - 1], t.iael(a) = el[a - 1], t.nbond(a) = 1;
  t.ibond(1, 1) = 2, t.ibond(1, 2) = 1, t.ibond(1, 3) = 4, t.ibond(1, 4) = 3;
  t.ibond(1, 5) = 6, t.ibond(1, 6) = 5;
  t.coo.allocb(1, 3, 0, na * 3);
  const double x1[] = {0.0, 1.23, 4.14, 3.13, 4.14, 3.13};
  for (int s = 1; s <= 2; ++s)
    for (int a = 1; a <= na; ++a) t.coo(1, s * na + a) = x1[a - 1] + (s == 2 && a > 2 ? 8.0 : 0.0);
  t.isstr.alloc(2);
  t.isstr(1) = 1, t.isstr(2) = 2;
  t.nsstr = 2;
}

TEST(Kshb, CountsTheStructuresWithTheBond) {
  build();
  EXPECT_TRUE(kshb(1, 3, 1));
  EXPECT_FALSE(kshb(1, 3, 2));
  EXPECT_TRUE(kshb(1, 3, 0));
  telvadata.nsstr = 1;
  EXPECT_TRUE(kshb(1, 3, 1));
  telvadata.isstr(1) = 2;
  EXPECT_FALSE(kshb(1, 3, 1));
  telvadata.nsstr = 0;
  EXPECT_TRUE(kshb(1, 3, 0));  // nmin 0: any geometry, even no structure
}

TEST(Kshb, NeverBetweenNeighboursOrWithoutAtoms) {
  build();
  EXPECT_FALSE(kshb(1, 5, 0));  // residues 1 and 2
  EXPECT_FALSE(kshb(1, 5, 1));
  EXPECT_FALSE(kshb(0, 3, 0));
  EXPECT_FALSE(kshb(1, -1, 0));
  EXPECT_FALSE(kshb(3, 1, 0));  // N as carbonyl: no oxygen bonded, no hydrogen on C
}

// An atom at the missing coordinate 1e10 takes no part in a bond in that
// slot; a missing N would otherwise leave E = 27.888 (1/3.13 - 1/1.90) < 0.
TEST(Kshb, NoBondWithAnAtomWithoutCoordinates) {
  for (int missing = 1; missing <= 4; ++missing) {
    build();
    telvadata.nsstr = 1;
    telvadata.coo(1, telvadata.na + missing) = kNoCoord;
    EXPECT_FALSE(kshb(1, 3, 1)) << "atom " << missing;
    telvadata.isstr(1) = 2;
    telvadata.coo(1, 2 * telvadata.na + 4) -= 8.0;  // slot 2 now holds the bond
    EXPECT_TRUE(kshb(1, 3, 1)) << "atom " << missing;
  }
}

TEST(Seqaa, PicksCharactersByIndex) {
  std::string out = "old text";
  seqaa("ABCDEF", {2, 4, 6}, 3, out);
  EXPECT_EQ(out, "BDF");
  seqaa("ABCDEF", {6, 1}, 2, out);
  EXPECT_EQ(out, "FA");
  seqaa("ABC", {}, 0, out);
  EXPECT_EQ(out, "");
}

TEST(Push, ReplacesTheFirstEqualEntry) {
  IArr l;
  l.alloc(4);
  const int v[] = {5, 7, 5, 9};
  for (int i = 1; i <= 4; ++i) l(i) = v[i - 1];
  push(l, 4, 1, 5);
  EXPECT_EQ(l(1), 1);
  EXPECT_EQ(l(3), 5);
  push(l, 4, 2, 8);  // no equal entry
  push(l, 2, 3, 9);  // 9 lies beyond n
  push(l, 0, 3, 7);
  EXPECT_EQ(l(1), 1);
  EXPECT_EQ(l(2), 7);
  EXPECT_EQ(l(4), 9);
}

TEST(TransltPsi, TranslatesWithTheFirstMatch) {
  const std::string from = " tT35bBHEIGsS", to = "CCCHCEEHECHCC";
  std::string s = "  HHHHt GGGSsEEBb5IT3";
  translt_psi(from, to, 13, s, int(s.size()));
  EXPECT_EQ(s, "CCHHHHCCHHHCCEEEECCCH");
  std::string part = "HxT";
  translt_psi(from, to, 13, part, 2);  // x is not in the table; T lies beyond nc
  EXPECT_EQ(part, "HxT");
  std::string dup = "a";
  translt_psi("aa", "xy", 2, dup, 1);
  EXPECT_EQ(dup, "x");
}

}  // namespace
