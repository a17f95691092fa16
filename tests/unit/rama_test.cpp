// Ramachandran statistics: the region map look-up (bins, rows, the folding
// of angles into (-pi, pi]) and which residues are classified.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/rama.h"
#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "libfixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
double rad(double deg) { return deg / 57.29577951308232; }

TEST(RamaMap, BinsAndRowsAtTheEdges) {
  struct Case {
    double phi, psi;
    int bin, row;
  } cases[] = {
      {kPi, kPi, 36, 1},           // 180, 180: last bin, top row
      {-kPi, -kPi, 1, 36},         // -180, -180: first bin, bottom row
      {rad(-60), rad(-45), 13, 23},
      {rad(-179.9), rad(179.9), 1, 1},
      {rad(-169.9), rad(169.9), 2, 2},
      {rad(0), rad(0), 19, 18},
      {rad(179.99), rad(-179.99), 36, 36},
  };
  for (const Case& c : cases) {
    int bin = 0, row = 0;
    ramabin(c.phi, c.psi, bin, row);
    EXPECT_EQ(bin, c.bin) << c.phi << " " << c.psi;
    EXPECT_EQ(row, c.row) << c.phi << " " << c.psi;
  }
}

TEST(RamaMap, AnglesFoldIntoTheHalfOpenCircle) {
  EXPECT_DOUBLE_EQ(ramanorm(-kPi), kPi);
  EXPECT_DOUBLE_EQ(ramanorm(kPi), kPi);
  EXPECT_NEAR(ramanorm(rad(-200)), rad(160), 1e-12);
  EXPECT_NEAR(ramanorm(rad(200)), rad(-160), 1e-12);
  EXPECT_NEAR(ramanorm(rad(-60) + 4 * kPi), rad(-60), 1e-12);
  EXPECT_NEAR(ramanorm(rad(-60) - 4 * kPi), rad(-60), 1e-12);
  // -180 degrees is folded to +180 before binning.
  int bin = 0, row = 0;
  ramabin(ramanorm(-kPi), ramanorm(-kPi), bin, row);
  EXPECT_EQ(bin, 36);
  EXPECT_EQ(row, 1);
}

TEST(RamaMap, RowsSpotChecked) {
  struct Case {
    int bin, row, cls;
  } cases[] = {
      {1, 1, 2},   {2, 1, 3},   {11, 1, 3},  {12, 1, 2},  {15, 1, 1},  {17, 1, 0},
      {36, 1, 2},  {13, 23, 3}, {18, 2, 0},  {24, 14, 3}, {1, 28, 0},  {14, 36, 1},
      {36, 36, 2}, {25, 24, 0}, {13, 30, 1}, {3, 24, 2},  {7, 5, 3},   {1, 12, 1},
      {22, 21, 1}, {30, 33, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ramaclass(c.bin, c.row), c.cls) << c.bin << " " << c.row;
}

class RamaResidues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("SER VAL GLY LEU THR ALA SER");
    ASSERT_FALSE(haverr());
  }
  static LArr all() {
    LArr m;
    m.alloc(telvadata.nd);
    m.fill(true);
    return m;
  }
};

TEST_F(RamaResidues, StandardInnerResiduesOnly) {
  const LArr m = all();
  // Terminal residues never; glycine (two protons on CA) and this library's
  // alanine (no CHI1) are not standard residues here.
  const bool want[8] = {false, false, true, false, true, true, false, false};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(ramares(r, m), want[r]) << r;
}

TEST_F(RamaResidues, BothAnglesMustBeFlagged) {
  LArr m = all();
  m(iangle("PHI", 4, 0)) = false;
  EXPECT_FALSE(ramares(4, m));
  EXPECT_TRUE(ramares(5, m));
  m = all();
  m(iangle("PSI", 5, 0)) = false;
  EXPECT_FALSE(ramares(5, m));
  // Angles other than PHI and PSI play no part.
  m = all();
  m(iangle("CHI1", 4, 0)) = false;
  m(iangle("OMEGA", 4, 0)) = false;
  EXPECT_TRUE(ramares(4, m));
}

}  // namespace
