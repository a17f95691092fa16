// Residue types of the assignment: spin-system classes of the library's
// names and the equivalence of atom names through the group tables.
#include <gtest/gtest.h>

#include <string>

#include "assign/reslib.h"
#include "capture.h"
#include "model/telvadata.h"

TEST(Reslib, ClassOfEveryName) {
  struct Case {
    std::string name;
    int id;
  };
  // Trailing blanks do not count, so "CYSS " still gives 7, but a leading blank, lower case or an
  // extra letter gives 0. "ALA   X" gives 0 as well, because text after the blanks is not cut off
  // before the comparison.
  const Case cases[] = {{"GLY", 1},  {"ALA", 2},  {"VAL", 3},  {"ILE", 4},   {"LEU", 5},  {"THR", 6},
                        {"SER", 7},  {"CYS", 7},  {"ASP", 7},  {"ASN", 7},   {"PHE", 7},  {"TYR", 7},
                        {"HIS", 7},  {"TRP", 7},  {"CYSS", 7}, {"GLN", 8},   {"GLU", 8},  {"MET", 8},
                        {"PRO", 9},  {"ARG", 10}, {"LYS", 11}, {"", 0},      {"ORI", 0},  {"ala", 0},
                        {"CYSS ", 7}, {" ALA", 0}, {"ALAX", 0}, {"ALA   X", 0}};
  for (const Case& c : cases) {
    // No expected class is -1, so a call that left id unset would fail even for the names that map
    // to 0.
    int id = -1;
    reslib_class::make_equivid(c.name, id);
    EXPECT_EQ(id, c.id) << '"' << c.name << '"';
  }
}

TEST(Reslib, OneLinePerSlotAndCyssPrintsAsCys) {
  Telvadata& t = telvadata;
  // init_reslib takes its residue names from the global telvadata, so the old contents are copied
  // here and put back at the end for later tests.
  Telvadata saved = t;
  t.aanam.alloc(4);
  t.aanam(1) = "CYSS", t.aanam(2) = "GLY", t.aanam(3) = "XYZ";  // slot 4 blank
  reslib r;
  Capture cap;
  reslib_class::init_reslib(r);
  // Each slot prints one blank, the name padded to 4 characters and the class right-aligned in 3.
  EXPECT_EQ(cap.str(), " CYSS  7\n GLY   1\n XYZ   0\n       0\n");
  ASSERT_EQ(r.equivId.extent(), 4);
  int id = 0;
  reslib_class::get_equivid(r, 2, id);
  EXPECT_EQ(id, 1);
  cap.out.str("");
  reslib_class::print_res(r, 1);
  reslib_class::print_res(r, 4);
  // Slot 1 gives "CYS" and the blank slot 4 gives three blanks, six characters together.
  EXPECT_EQ(cap.str(), "CYS   ");
  t = saved;
}

TEST(Atomlib, EquivalentNamesBothWays) {
  struct Case {
    const char *a, *b;
    bool equiv;
  };
  // Equivalence needs two different names that the tables relate: "HA" with "HA" is false, and
  // "QA" matches "HA2" although "QB" does not match "HB2".
  const Case cases[] = {
      {"H", "HZ", true},     {"QA", "HA2", true},   {"HA", "QA", true},     {"QE2", "HE21", true},
      {"CG", "HD2", true},   {"H", "QR", true},     {"HG", "HG23", true},   {"QQD", "QD2", true},
      {"CZ", "HE1", true},   {"HD", "QQD", true},   {"QB", "HB2", false},   {"HA", "HA", false},
      {"CG", "HD11", false}, {"h", "hz", false},    {"qa", "ha2", false},   {"QA", "ha2", false},
      {"QB", "QB", false},   {"CB", "HB2", false},  {"QD1", "HD11", false}, {"", "H", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atomlib_class::test_equivname(c.a, c.b), c.equiv) << c.a << " " << c.b;
    EXPECT_EQ(atomlib_class::test_equivname(c.b, c.a), c.equiv) << c.b << " " << c.a;
  }
  // Names compare as blank-padded 5-character texts.
  EXPECT_TRUE(atomlib_class::test_equivname("QA   ", "HA2  "));
  // The second try with the names exchanged is made only once.
  EXPECT_FALSE(atomlib_class::test_equivname("HZ", "H", true));
}

TEST(Atomlib, MembershipOfAList) {
  const std::vector<std::string> list = {"HA2", "HA3", "QA"};
  EXPECT_TRUE(atomlib_class::g("QA", list));
  // Trailing blanks are ignored, but "HA" below is not found merely because it begins "HA2".
  EXPECT_TRUE(atomlib_class::g("HA3  ", list));
  EXPECT_FALSE(atomlib_class::g("HA", list));
  EXPECT_FALSE(atomlib_class::g("HA", {}));
}
