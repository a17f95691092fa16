// Look-ups of residues, atoms and torsion angles, and the descriptions, on a
// small hand-made molecule.
#include <gtest/gtest.h>

#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"

namespace {

// Residues ALA 5 (N HA HB2 HB3 QB), LEU 7 (N HG QD1 QD2 QQD), GLY 1234
// (CA HA2 HD); torsion angles PHI and PSI of residue 1 stored in the other
// order, CHI1 of residue 2.
void make_molecule() {
  Telvadata& t = telvadata;
  const char* names[] = {"N", "HA", "HB2", "HB3", "QB", "N", "HG", "QD1", "QD2", "QQD", "CA", "HA2", "HD"};
  const int elem[] = {7, 1, 1, 1, 0, 7, 1, 0, 0, 0, 6, 1, 1};
  const int res[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3};
  t.nr = 3;
  t.na = 13;
  t.ir.alloc(3), t.rnam.alloc(3), t.ifira.alloc(4), t.ifird.alloc(4);
  // Residue numbers differ from the indices 1 to 3, so a result that confuses the two fails. 1234
  // also fills the four number columns of a description.
  t.ir(1) = 5, t.ir(2) = 7, t.ir(3) = 1234;
  t.rnam(1) = "ALA", t.rnam(2) = "LEU", t.rnam(3) = "GLY";
  // Each entry is the first atom of a residue and the extra one is 14, one past the last atom, so
  // residue r owns atoms ifira(r) to ifira(r+1)-1.
  t.ifira(1) = 1, t.ifira(2) = 6, t.ifira(3) = 11, t.ifira(4) = 14;
  t.anam.alloc(13), t.iael.alloc(13), t.iar.alloc(13), t.nqa.alloc(13), t.iqa.alloc(2, 13);
  t.iaunit.allocb(0, 13);
  for (int a = 1; a <= 13; ++a) {
    t.anam(a) = names[a - 1], t.iael(a) = elem[a - 1], t.iar(a) = res[a - 1];
    // Units run against the atom numbers, from 13 for atom 1 down to 1 for atom 13, which the
    // sorta check relies on.
    t.iaunit(a) = 14 - a;
  }
  // The pseudo atom QB stands for two atoms, 3 (HB2) and 4 (HB3).
  t.nqa(5) = 2, t.iqa(1, 5) = 3, t.iqa(2, 5) = 4;
  t.nd = 3;
  t.dnam.alloc(3), t.idr.alloc(3), t.idord.allocb(0, 3);
  t.dnam(1) = "PHI", t.dnam(2) = "PSI", t.dnam(3) = "CHI1";
  t.idr(1) = 1, t.idr(2) = 1, t.idr(3) = 2;
  t.idord(1) = 2, t.idord(2) = 1, t.idord(3) = 3;
  // Residue 3 has no angles: its range starts at 4 and ends before 4.
  t.ifird(1) = 1, t.ifird(2) = 3, t.ifird(3) = 4, t.ifird(4) = 4;
}

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built anew for each test, because the description test overwrites residue numbers.
    make_molecule();
    clrerr();
  }
};

// A name the residue lacks can still find a related atom: HB in ALA gives QB (5), HD1 in LEU gives
// QD1 (8), and QQD in GLY gives the hydrogen HD (13). Case counts, so hb finds nothing.
TEST_F(Lookup, AtomNamesAndTheirAlternatives) {
  struct Case {
    const char* name;
    int res, want;
  } cases[] = {
      {"HB2", 1, 3}, {"HB", 1, 5},  {"QB", 1, 5},   {"hb", 1, 0},   {"HD", 2, 10}, {"QD1", 2, 8},
      {"HD1", 2, 8}, {"QG", 2, 7},  {"QQG", 2, 7},  {"QQD", 3, 13}, {"N", 3, 0},   {"HB22X", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(iatom(c.name, c.res, 2), c.want) << c.name;
  // Some cases above find no atom, yet mode 2 leaves the error flag clear.
  EXPECT_FALSE(haverr());
}

// A failed look-up returns 0 in every mode tried here. Mode 0 prints an error, mode 1 a warning
// and mode 2 nothing, so the five calls leave three messages.
TEST_F(Lookup, FailuresByMode) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(iatom("XX", 1, 0), 0);
  EXPECT_TRUE(haverr());
  clrerr();
  EXPECT_EQ(iatom("XX", 2, 1), 0);
  EXPECT_EQ(iangle("OMEGA", 1, 0), 0);
  EXPECT_EQ(iatom("XX", 1, 2), 0);
  EXPECT_EQ(iangle("XX", 1, 2), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "*** ERROR: Illegal atom name \"XX\" for residue ALA 5.\n"
            "*** WARNING: Illegal atom name \"XX\" for residue LEU 7.\n"
            "*** ERROR: Illegal angle name \"OMEGA\" for residue ALA 5.\n");
}

TEST_F(Lookup, AnglesReturnTheAngleIndex) {
  // The result is the storage index, not the place in idord, which swaps PHI and PSI.
  EXPECT_EQ(iangle("PHI", 1, 2), 1);
  EXPECT_EQ(iangle("PSI", 1, 2), 2);
  EXPECT_EQ(iangle("CHI1", 2, 2), 3);
  EXPECT_EQ(iangle("CHI1", 1, 2), 0);
}

// The order of the calls matters, as a repeated warning is held back. A wrong name still yields
// the index of residue 7, with a warning even in mode 0, and "*" fits any name.
TEST_F(Lookup, ResidueMemoryWarnsOnce) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(iresid(7, "ALA", 1), 2);
  EXPECT_EQ(iresid(7, "ALA", 1), 2);
  EXPECT_EQ(iresid(7, "GLY", 0), 2);
  EXPECT_EQ(iresid(7, "*", 0), 2);
  EXPECT_EQ(iresid(7, "XXX", 2), 2);
  EXPECT_EQ(iresid(99, "ALA", 1), 0);
  EXPECT_EQ(iresid(99, "ALA", 1), 0);
  // The earlier warning for 99 does not silence the error of mode 0.
  EXPECT_EQ(iresid(99, "ALA", 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "*** WARNING: Wrong name \"ALA\" for residue LEU 7.\n"
            "*** WARNING: Wrong name \"GLY\" for residue LEU 7.\n"
            "*** WARNING: Illegal residue number 99.\n"
            "*** ERROR: Illegal residue number 99.\n");
}

TEST_F(Lookup, XplorSelections) {
  std::vector<std::string> seg{"B"};
  // The offset is added to the residue number: resid 5 in segment B means 5 + 2 = 7, which is LEU,
  // so HG is atom 7. The unlisted segment C finds nothing.
  std::vector<int> off{2};
  struct Case {
    const char* sel;
    int want;
  } cases[] = {
      {"resid 5 and name HB#", 5},
      {"resid 5 and name HA", 2},
      {"name HA", 0},
      {"RESI 5 and name HA", 0},
      {"resid 5 and name HA or resid 7 and name HG", 2},
      {"segid B and resid 5 and name HG", 7},
      {"segid C and resid 5 and name HG", 0},
      {"resid 5 and name Q*", 5},
      {"resid 5 and name \"n\"", 1},
  };
  // Of two alternatives joined by "or" the first one gives the atom, here 2 and not 7.
  for (const Case& c : cases) EXPECT_EQ(iaxp(c.sel, 2, seg, off, 1), c.want) << c.sel;
}

TEST_F(Lookup, DescriptionsAndOutputNames) {
  EXPECT_EQ(adescr(2), "HA    ALA    5");
  EXPECT_EQ(adescr(11), "CA    GLY 1234");
  EXPECT_EQ(ddescr(3), "CHI1  LEU    7");
  EXPECT_EQ(adesc(2), "HA ALA 5");
  EXPECT_EQ(addesc(1, 2), "PHI   ALA    5");
  telvadata.ir(3) = -100;
  EXPECT_EQ(adescr(11), "CA    GLY -100");
  // Numbers beyond the four columns are shown whole, never as asterisks,
  // and apart from a residue name that fills its four columns.
  telvadata.ir(3) = 10000;
  EXPECT_EQ(adescr(11), "CA    GLY 10000");
  telvadata.ir(3) = -1000;
  EXPECT_EQ(adescr(11), "CA    GLY -1000");
  const std::string gly = telvadata.rnam(3);
  telvadata.rnam(3) = "CYSS";
  // CYSS fills its four columns and -1000 needs five, so a blank is put between them.
  EXPECT_EQ(adescr(11), "CA    CYSS -1000");
  telvadata.rnam(3) = gly;
  // The value of ipseud sets how a pseudo atom is written: QQD (10) becomes HD* at 3, HD at 2 and
  // stays QQD at 1. An ordinary atom such as HA keeps its name.
  struct Case {
    int ipseud, atom;
    const char* want;
  } cases[] = {{3, 10, "HD*"}, {3, 5, "HB*"}, {2, 10, "HD"}, {1, 10, "QQD"}, {3, 2, "HA"}, {2, 8, "HD1"}};
  for (const Case& c : cases) {
    telvadata.ipseud = c.ipseud;
    EXPECT_EQ(pseutr(c.atom), c.want);
  }
  int a = 2, b = 9;
  // The atom with the lower unit comes first: atom 9 has unit 5 and atom 2 has unit 12, so they
  // change places.
  sorta(a, b);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 2);
}

// An unassigned dimension (atom 0) or a number outside the atom table is
// described as unassigned; adescr itself stops on it in debug builds.
TEST_F(Lookup, UnassignedAtoms) {
  // Atom 14 is one past the table. The text for unassigned is padded to 14 characters, as wide as
  // the description of atom 2.
  struct Case {
    int atom;
    const char* want;
  } cases[] = {{0, "unassigned    "}, {-1, "unassigned    "}, {14, "unassigned    "}, {2, "HA    ALA    5"}};
  for (const Case& c : cases) EXPECT_EQ(asgdescr(c.atom), c.want) << c.atom;
#ifndef NDEBUG
  // The call runs in a child process, so its abort does not end the test program; the message is
  // matched against the child's error output.
  EXPECT_DEATH(adescr(0), "atom description of no atom");
  EXPECT_DEATH(adescr(14), "atom description of no atom");
#endif
}

}  // namespace
