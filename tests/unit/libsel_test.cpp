// Library selections over residue-library atoms and angles and over lists
// of names: the edge cases of the word-and-operator scheme.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "files/library.h"
#include "mervol/sysos.h"
#include "model/libsel.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// Checks which atoms, torsion angles and list entries a selection text marks. Before each test the
// fixture reads the two residue types below into the shared data model. Helpers then run a
// selection and turn the marked slots back into names in table order, so a result can be compared
// with a plain string. The suffix is the number of the residue type: CA.1 belongs to ALA, CA.2 to
// GLY.
const char* const kLib = R"(ATOMTYPES  5  0.50
  1 H      1.00    0    1
  2 C      1.40    0    6
  3 N      1.30    2    7
  4 O      1.30    3    8
  5 PSEUD  0.00    0    0

RESIDUE   ALA    3    9    1    9
  1 PHI    0  0  0.0   C    N    CA   CB
  2 CHI1   0  0  0.0   N    CA   CB   HB1  QB
  3 PSI    0  0  0.0   N    CA   C    O
  1 N    N     0 0.0   0.00  0.60  0.00  H    CA
  2 H    H     0 0.0   0.20  1.60  0.00  N
  3 CA   C     0 0.0   1.15 -0.30  0.00  N    CB   C
  4 CB   C     0 0.0   1.15 -1.20 -1.25  CA   HB1  HB2
  5 HB1  H     0 0.0   2.00 -1.90 -1.20  CB   -    -    -    QB
  6 HB2  H     0 0.0   0.25 -1.80 -1.30  CB   -    -    -    QB
  7 QB   PSEUD 0 0.0   1.15 -1.45 -1.55
  8 C    C     0 0.0   2.45  0.50  0.00  CA   O
  9 O    O     0 0.0   2.50  1.72  0.00  C

RESIDUE   GLY    2    6    1    6
  1 PHI    0  0  0.0   C    N    CA   C
  2 PSI    0  0  0.0   N    CA   C    O
  1 N    N     0 0.0   0.00  0.60  0.00  H    CA
  2 H    H     0 0.0   0.20  1.60  0.00  N
  3 CA   C     0 0.0   1.15 -0.30  0.00  N    C
  4 HA   H     0 0.0   1.00 -0.95  0.88  CA
  5 C    C     0 0.0   2.45  0.50  0.00  CA   O
  6 O    O     0 0.0   2.50  1.72  0.00  C

CSTABLE 0
)";

// Appends "name.type" (or the name alone for type 0) to a word list.
void add(std::string& s, const std::string& name, int r) {
  if (!s.empty()) s += ' ';
  s += name;
  // The comma keeps both appends under the one condition, so list names with type 0 get neither
  // dot nor number.
  if (r > 0) s += '.', s += std::to_string(r);
}

class LibSel : public ::testing::Test {
 protected:
  void SetUp() override {
    Telvadata& t = telvadata;
    // The data model outlives a test, and AngleWords leaves changed names in it, so the counts go
    // back to zero before the library is read again.
    t.naa = t.nattyp = t.maxdih = t.maxat = 0;
    spectradata.nspec = 0;
    clrerr();
    std::istringstream in(kLib);
    getlib(in, 0);
    // A fatal failure here keeps the test body from running on a library that was not read whole.
    ASSERT_FALSE(haverr());
    ASSERT_EQ(t.naa, 2);
  }
  // Selected atoms as "name.type" words, in type and atom order.
  static std::string atoms(const std::string& text) {
    const Telvadata& t = telvadata;
    LArr m;
    // The mask is as wide as the largest type. ALA has 9 atoms and GLY 6, so the loop stops at
    // nat(r) to leave out slots without an atom.
    sellib(text, 1, m, t.maxat);
    std::string s;
    for (int r = 1; r <= t.naa; ++r)
      for (int j = 1; j <= t.nat(r); ++j)
        if (m(j, r)) add(s, t.atnam(j, r), r);
    return s;
  }
  // As atoms, with kind 2 choosing the torsion angles and maxdih as the width.
  static std::string angles(const std::string& text) {
    const Telvadata& t = telvadata;
    LArr m;
    sellib(text, 2, m, t.maxdih);
    std::string s;
    for (int r = 1; r <= t.naa; ++r)
      for (int j = 1; j <= t.ndih(r); ++j)
        if (m(j, r)) add(s, t.dihnam(j, r), r);
    return s;
  }
};

const std::string kAll = "N.1 H.1 CA.1 CB.1 HB1.1 HB2.1 QB.1 C.1 O.1 N.2 H.2 CA.2 HA.2 C.2 O.2";

// Names side by side add up, while an @ word narrows them to residue types. A lone + adds a term,
// - takes one away, / intersects and ! adds the complement: "CA + CB ! HA" ends with everything
// except HA.2. A term without usable words holds every atom, hence the full result for "CA +" and
// for "+CA", where the sign is not a word of its own.
TEST_F(LibSel, AtomWords) {
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"*", kAll.c_str()},
      {"", kAll.c_str()},
      {"- CA", ""},
      {"! CA", "N.1 H.1 CB.1 HB1.1 HB2.1 QB.1 C.1 O.1 N.2 H.2 HA.2 C.2 O.2"},
      {"+ CA", "CA.1 CA.2"},
      {"CA", "CA.1 CA.2"},
      {"@ALA", "N.1 H.1 CA.1 CB.1 HB1.1 HB2.1 QB.1 C.1 O.1"},
      {"CA @ALA", "CA.1"},
      {"CA +", kAll.c_str()},
      {"CA + + CB", kAll.c_str()},
      {"CA CB", "CA.1 CB.1 CA.2"},
      {"&C", "CA.1 CB.1 C.1 CA.2 C.2"},
      {"&", ""},
      {"CA + CB ! HA", "N.1 H.1 CA.1 CB.1 HB1.1 HB2.1 QB.1 C.1 O.1 N.2 H.2 CA.2 C.2 O.2"},
      {"N +CA", "N.1 N.2"},
      {"+CA", kAll.c_str()},
      {"backbone", ""},
      {"BACKBONE", "N.1 CA.1 C.1 N.2 CA.2 C.2"},
      {"HYDROGEN", "H.1 HB1.1 HB2.1 H.2 HA.2"},
      {"PSEUDO", "QB.1"},
      {"HEAVY @G*", "N.2 CA.2 C.2 O.2"},
      {"CARBON - @ALA", "CA.2 C.2"},
      {"OXYGEN / @GLY", "O.2"},
      {"NITROGEN SULFUR", "N.1 N.2"},
      {"HB?", "HB1.1 HB2.1"},
      {"~H* @~GLY", "H.2 HA.2"},
      {"1 CA", "CA.1 CA.2"},
      {"CA\tCB", "CA.1 CB.1 CA.2"},
      {"RENAMED", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(atoms(c.text), c.want) << "\"" << c.text << "\"";
}

TEST_F(LibSel, BlankAndStarSetEverySlot) {
  const Telvadata& t = telvadata;
  for (const char* text : {"*", " ", "  * "}) {
    LArr m;
    sellib(text, 1, m, t.maxat + 3);
    // Checked first, since the loop reads up to this slot, three beyond the largest type.
    ASSERT_EQ(m.extent(1), t.maxat + 3);
    for (int r = 1; r <= t.naa; ++r)
      for (int j = 1; j <= t.maxat + 3; ++j) EXPECT_TRUE(m(j, r));
  }
  LArr m;
  sellib("CA +", 1, m, t.maxat);
  EXPECT_TRUE(m(t.maxat, 2));  // an empty term holds the slots beyond nat too
}

TEST_F(LibSel, AngleWords) {
  Telvadata& t = telvadata;
  EXPECT_EQ(angles("PHI PSI @GLY"), "PHI.2 PSI.2");
  EXPECT_EQ(angles("BACKBONE"), "");
  EXPECT_EQ(angles("HEAVY"), "");
  EXPECT_EQ(angles("&CHI*"), "CHI1.1");
  EXPECT_EQ(angles("! P*"), "CHI1.1");
  // Asked before any change, when current and library names still agree; the same word finds X1
  // once the name is changed below.
  EXPECT_EQ(angles("RENAMED"), "");
  t.dihnam(2, 1) = "X1";
  t.atnam(8, 1) = "CO";
  EXPECT_EQ(angles("RENAMED"), "X1.1");
  // The ~ form goes by the name read from the library, so CHI1 still finds the angle now called
  // X1, whereas a plain C no longer finds atom 8 of ALA.
  EXPECT_EQ(angles("~CHI1"), "X1.1");
  EXPECT_EQ(atoms("RENAMED"), "CO.1");
  EXPECT_EQ(atoms("C"), "C.2");
  EXPECT_EQ(atoms("~C"), "CO.1 C.2");
}

TEST_F(LibSel, ListWords) {
  const Telvadata& t = telvadata;
  auto list = [&](const std::string& text) {
    LArr m;
    sellis(text, m, t.attyp, t.nattyp);
    std::string s;
    for (int i = 1; i <= t.nattyp; ++i)
      if (m(i)) add(s, t.attyp(i), 0);
    return s;
  };
  EXPECT_EQ(list("*"), "H C N O PSEUD");
  EXPECT_EQ(list("FIRST LAST"), "H PSEUD");
  EXPECT_EQ(list("! FIRST"), "C N O PSEUD");
  EXPECT_EQ(list("P* + N"), "N PSEUD");
  // None of these forms applies to a plain list, so the term stays empty and selects all five
  // names.
  EXPECT_EQ(list("~H &C @N 7"), "H C N O PSEUD");
  EXPECT_EQ(list("- *"), "");
  SArr one;
  one.alloc(1);
  one(1).assign(1, 'X');
  LArr m;
  // With a single entry, FIRST and LAST both mean slot 1.
  sellis("FIRST LAST", m, one, 1);
  EXPECT_TRUE(m(1));
  LArr keep;
  keep.alloc(2);
  keep(1) = true;
  // A list of length 0 leaves the caller's array as it was, so slot 1 stays true.
  sellis("FIRST", keep, one, 0);
  EXPECT_TRUE(keep(1));
  EXPECT_FALSE(keep(2));
}

}  // namespace
