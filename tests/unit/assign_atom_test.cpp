// Atoms of the assignment problem: the statistics each atom follows (its
// own column or the library's entry) and the numbering of the molecule.
#include <gtest/gtest.h>

#include "assign/atom.h"
#include "capture.h"
#include "model/telvadata.h"

namespace {

// Two library types; type 2 starts at library atom 2. Residue 1 (type 1)
// holds atoms 1-2, residue 2 (type 2) atoms 3-5.
void load_molecule() {
  Telvadata& t = telvadata;
  t.aanam.alloc(2), t.ifirat.alloc(2);
  t.aanam(1) = "GLY", t.aanam(2) = "ALA";
  t.ifirat(1) = 1, t.ifirat(2) = 2;
  t.cstab.alloc(4, 5, 2);
  for (int j = 1; j <= 5; ++j)
    for (int ty = 1; ty <= 2; ++ty)
      for (int v = 1; v <= 4; ++v) t.cstab(v, j, ty) = 100.0 * ty + 10.0 * j + v;
  t.nr = 2;
  t.irlib.alloc(2), t.ifira.alloc(3);
  t.irlib(1) = 1, t.irlib(2) = 2;
  t.ifira(1) = 1, t.ifira(2) = 3, t.ifira(3) = 6;
  t.na = 5;
  t.anam.alloc(5), t.iar.alloc(5), t.iatyp.alloc(5), t.iael.alloc(5), t.ncstat.alloc(5), t.cstat.alloc(6, 5);
  const char* names[] = {"N", "H", "CA", "QB", "CB"};
  const int res[] = {1, 1, 2, 2, 2}, types[] = {11, 3, 7, 1, 7}, elems[] = {7, 1, 6, 0, 6};
  for (int i = 1; i <= 5; ++i) {
    t.anam(i) = names[i - 1], t.iar(i) = res[i - 1], t.iatyp(i) = types[i - 1], t.iael(i) = elems[i - 1];
    t.ncstat(i) = 0;
  }
  t.ncstat(5) = 7;
  for (int v = 1; v <= 4; ++v) t.cstat(v, 5) = 0.5 * v;
}

}  // namespace

TEST(AtomBuilder, StatisticsOwnOrFromTheLibrary) {
  Telvadata saved = telvadata;
  load_molecule();
  allatoms s;
  Capture cap;
  atombuilder_class::build_atoms(s);
  ASSERT_EQ(s.atoms.extent(), 5);
  EXPECT_EQ(s.count, 0);
  // Atom 2 of residue 1 (type 1): library atom 2 + 1 - 1 = 2.
  EXPECT_EQ(s.atoms(2).shiftStat[0], 121.0);
  EXPECT_EQ(s.atoms(2).shiftStat[1], 122.0);
  EXPECT_EQ(s.atoms(2).shiftStat[3], 124.0);
  // Atom 3 of residue 2 (type 2): library atom 3 + 2 - 3 = 2; atom 4: 3.
  EXPECT_EQ(s.atoms(3).shiftStat[0], 221.0);
  EXPECT_EQ(s.atoms(4).shiftStat[0], 231.0);
  // Atom 5 has statistics of its own.
  EXPECT_EQ(s.atoms(5).shiftNr, 7);
  EXPECT_EQ(s.atoms(5).shiftStat[0], 0.5);
  EXPECT_EQ(s.atoms(5).shiftStat[1], 1.0);
  EXPECT_EQ(s.atoms(4).resNr, 2);
  EXPECT_EQ(s.atoms(4).resType, 2);
  EXPECT_EQ(s.atoms(4).atomTypeNr, 1);
  EXPECT_EQ(s.atoms(4).name, "QB   ");
  EXPECT_EQ(s.atoms(1).elemNr, 7);
  // Only the pseudo-atom prints itself.
  EXPECT_EQ(cap.str(),
            " resNr 2\n resType 2\n atomTypeNr 1\n elemNr 0\n cohId 0\n shiftNr 0\n"
            " shiftStat 231 232 233 234\n name |QB   |\n  \n");
  atom a;
  allatoms_class::get_atom(s, 3, a);
  EXPECT_EQ(a.name, "CA   ");
  atom_class::set_cohid(s.atoms(3), 4);
  int id = 0;
  atom_class::get_cohid(s.atoms(3), id);
  EXPECT_EQ(id, 4);
  telvadata = saved;
}

TEST(AtomBuilderDeath, NoAtomsStops) {
  EXPECT_EXIT(
      {
        telvadata.na = 0;
        allatoms s;
        atombuilder_class::build_atoms(s);
      },
      ::testing::ExitedWithCode(1), "");
}
