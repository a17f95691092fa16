// The library command's edge cases: atom types removed under a kept
// molecule, the standard frame and the types that have none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "files/libcmd.h"
#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

class LibCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("DUOMARK_SOURCE");
    std::ifstream lib(std::string(src ? src : "..") + "/tests/cases/library_edit/edit.lib");
    Telvadata& t = telvadata;
    t.naa = t.nattyp = t.maxdih = t.maxat = 0;
    spectradata.nspec = 0;
    clrerr();
    getlib(lib, 0);
    ASSERT_FALSE(haverr());
    ASSERT_EQ(t.attyp(1), "H");
  }
  static void run(std::vector<std::string> words) {
    int n = int(words.size());
    words.resize(50);
    libary(words, n, 400);
  }
  static void build(const std::string& seq) {
    std::istringstream in(seq);
    getseq(in);
    iniseq();
    ASSERT_FALSE(haverr());
  }
};

// Library atoms of type H are given type HN before the molecule is built, so
// that H is unused; removing it renumbers the types of library and molecule.
TEST_F(LibCmd, RemovedTypesRenumberTheMolecule) {
  Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r)
    for (int j = 1; j <= t.nat(r); ++j)
      if (t.iattyp(j, r) == 1) t.iattyp(j, r) = 2;
  build("ALA GLY\n");
  std::vector<std::string> before;
  for (int a = 1; a <= t.na; ++a) before.push_back(t.attyp(t.iatyp(a)));
  int na = t.na;
  Capture cap;
  run({"remove", "types=H S"});
  EXPECT_EQ(cap.str(), "    2 unused atom types removed.\n");
  EXPECT_EQ(t.nattyp, 7);
  EXPECT_EQ(t.nr, 2);
  ASSERT_EQ(t.na, na);
  for (int a = 1; a <= t.na; ++a) EXPECT_EQ(t.attyp(t.iatyp(a)), before[size_t(a - 1)]) << a;
  for (int j = 1; j <= t.nat(1); ++j) EXPECT_GE(t.iattyp(j, 1), 1);
}

TEST_F(LibCmd, StandardFrame) {
  Telvadata& t = telvadata;
  librot(1);
  const double* c = &t.coord(1, 1, 1);
  EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(c[1], 0.0, 1e-12);
  EXPECT_NEAR(c[2], 0.0, 1e-12);
  const double* a2 = &t.coord(1, 2, 1);
  const double* a3 = &t.coord(1, 3, 1);
  EXPECT_NEAR(a3[1], 0.0, 1e-12);
  EXPECT_NEAR(a3[2], 0.0, 1e-12);
  EXPECT_GT(a3[0], 0.0);
  EXPECT_NEAR(a2[1], 0.0, 1e-12);
  EXPECT_LT(a2[2], 0.0);
  // In the frame, mirror and frame negate y and keep atoms 1 to 3.
  std::vector<double> old(t.coord.data() + 0, t.coord.data() + 3 * t.nat(1));
  for (int j = 1; j <= t.nat(1); ++j) t.coord(3, j, 1) = -t.coord(3, j, 1);
  librot(1);
  for (int j = 1; j <= t.nat(1); ++j) {
    EXPECT_NEAR(t.coord(1, j, 1), old[size_t(3 * j - 3)], 1e-12);
    EXPECT_NEAR(t.coord(2, j, 1), -old[size_t(3 * j - 2)], 1e-12);
    EXPECT_NEAR(t.coord(3, j, 1), old[size_t(3 * j - 1)], 1e-12);
  }
}

TEST_F(LibCmd, NoFrameKeepsTheType) {
  Telvadata& t = telvadata;
  auto set = [&](int j, double x, double y, double z) {
    t.coord(1, j, 2) = x, t.coord(2, j, 2) = y, t.coord(3, j, 2) = z;
  };
  struct Case {
    double p[9];
  } cases[] = {
      {{1, 2, 3, 2, 3, 4, 3, 4, 5}},  // on one line
      {{1, 2, 3, 0, 0, 0, 1, 2, 3}},  // atom 3 on atom 1
      {{1, 2, 3, 1, 2, 3, 4, 4, 4}},  // atom 2 on atom 1
  };
  for (const Case& c : cases) {
    for (int j = 1; j <= 3; ++j) set(j, c.p[3 * j - 3], c.p[3 * j - 2], c.p[3 * j - 1]);
    double x4 = t.coord(1, 4, 2);
    Capture cap;
    librot(2);
    EXPECT_EQ(cap.str(), "*** WARNING: Residue \"GLY\" has no standard frame: coordinates kept.\n");
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(t.coord(1, j, 2), c.p[3 * j - 3]);
    EXPECT_EQ(t.coord(1, 4, 2), x4);
  }
  // Fewer than three atoms.
  t.nat(2) = 2;
  Capture cap;
  librot(2);
  EXPECT_NE(cap.str().find("no standard frame"), std::string::npos);
  EXPECT_FALSE(haverr());
}

TEST_F(LibCmd, StopsAtASelectionErrorAndKeepsRemovals) {
  Telvadata& t = telvadata;
  build("ALA GLY\n");
  Capture cap;
  // Without anything to remove it says so and removes nothing.
  run({"remove"});
  EXPECT_EQ(cap.str(), "*** WARNING: Nothing removed: no residues, angles, atoms or types given.\n");
  EXPECT_EQ(t.nr, 2);
  run({"replace", "selection=CA 7..x"});
  EXPECT_TRUE(haverr());
  clrerr();
  t.nr = 0;
  run({"replace"});
  EXPECT_NE(cap.str().find("No data present."), std::string::npos);
  clrerr();
  run({"frobnicate"});
  EXPECT_TRUE(haverr());
}

}  // namespace
