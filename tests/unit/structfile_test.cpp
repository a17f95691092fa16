// Structure files: superposition, RMSD and the motion of a superposition,
// the extra coordinate digits, the PDB atom-name field, the PDB date, header
// values and angle values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "files/angles.h"
#include "files/coords.h"
#include "files/library.h"
#include "files/sequence.h"
#include "files/textio.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/superpose.h"
#include "model/telvadata.h"
#include "libfixture.h"

namespace {

// A chiral set of five points (not coplanar).
const std::vector<double> kSet = {0, 0, 0, 1.5, 0, 0, 0, 2, 0, 0, 0, 2.5, 1, 1, 1};

// y = R x + t for a rotation of 90 degrees about z.
std::vector<double> rotated(const std::vector<double>& x) {
  std::vector<double> y(x.size());
  for (size_t k = 0; k < x.size(); k += 3) {
    y[k] = -x[k + 1] + 3.0;
    y[k + 1] = x[k] - 1.0;
    y[k + 2] = x[k + 2] + 0.5;
  }
  return y;
}

TEST(Rmsd, FewerThanFourPointsGiveZeroAndChangeNothing) {
  std::vector<double> x(kSet.begin(), kSet.begin() + 9), z = x;
  std::vector<double> y = {5, 5, 5, 9, 1, 1, -3, 2, 7};
  std::vector<double> x0 = x, z0 = z;
  EXPECT_EQ(rmsd(x.data(), y.data(), 3, -1, z.data(), 3), 0.0);
  EXPECT_EQ(rmsd(x.data(), y.data(), 3, 1, z.data(), 3), 0.0);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(z, z0);
}

TEST(Rmsd, IdenticalAndRotatedSets) {
  std::vector<double> x = kSet, y = kSet;
  EXPECT_NEAR(rmsd(x.data(), y.data(), 5, -1, nullptr, 0), 0.0, 1e-7);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], kSet[i], 1e-6);
  y = rotated(kSet);
  EXPECT_NEAR(rmsd(x.data(), y.data(), 5, -1, nullptr, 0), 0.0, 1e-7);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-6);
}

TEST(Rmsd, ModeOneMovesOnlyTheFurtherPoints) {
  std::vector<double> x = kSet, y = rotated(kSet), z = kSet;
  rmsd(x.data(), y.data(), 5, 1, z.data(), 5);
  EXPECT_EQ(x, kSet);
  for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], y[i], 1e-6);
}

TEST(Rmsd, MirrorImageIsNotSuperimposed) {
  std::vector<double> x = kSet, y = kSet;
  for (size_t k = 0; k < y.size(); k += 3) y[k] = -y[k];
  Capture cap;
  EXPECT_GT(rmsd(x.data(), y.data(), 5, 0, nullptr, 0), 0.1);
  EXPECT_EQ(cap.str().find("Degenerate"), std::string::npos);
}

TEST(Rmsd, HandValueAndCoplanarWarning) {
  // Two squares of side 2, one of them stretched along x by 0.2 on each side:
  // the best fit leaves each corner 0.2 off, an RMSD of 0.2; coplanar points
  // give the degeneracy warning.
  std::vector<double> x = {1, 1, 0, -1, 1, 0, -1, -1, 0, 1, -1, 0};
  std::vector<double> y = {1.2, 1, 0, -1.2, 1, 0, -1.2, -1, 0, 1.2, -1, 0};
  Capture cap;
  EXPECT_NEAR(rmsd(x.data(), y.data(), 4, 0, nullptr, 0), 0.2, 1e-12);
  EXPECT_NE(cap.str().find("Degenerate atom configuration for RMSD calculation."), std::string::npos);
}

TEST(Rmsd, AveragingFactorInSinglePrecision) {
  // y is x scaled by 1.1 about its centroid: the best rotation is the identity
  // and the exact RMSD is 0.1 times the root-mean-square distance from the
  // centroid; the result differs from it by the single-precision factor 1/5.
  std::vector<double> x = kSet, y = kSet;
  double c[3] = {0, 0, 0};
  for (size_t k = 0; k < x.size(); ++k) c[k % 3] += x[k] / 5.0;
  double ss = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    double d = x[k] - c[k % 3];
    y[k] = c[k % 3] + 1.1 * d;
    ss += d * d;
  }
  double exact = 0.1 * std::sqrt(ss / 5.0);
  double r = rmsd(x.data(), y.data(), 5, 0, nullptr, 0);
  EXPECT_NEAR(r / exact, std::sqrt(double(1.0f / 5.0f) / 0.2), 1e-12);
  EXPECT_GT(std::fabs(r / exact - 1.0), 1e-9);
}

TEST(FitMotion, FindsAKnownMotion) {
  // A quarter turn about z, then a shift by (3, -1, 0.5): rotation rows
  // (0 -1 0), (1 0 0), (0 0 1).
  double r[9], t[3];
  const std::vector<double> y = rotated(kSet);
  ASSERT_TRUE(fitmotion(kSet.data(), y.data(), 5, r, t));
  const double want[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], want[i], 1e-12) << i;
  EXPECT_NEAR(t[0], 3.0, 1e-12);
  EXPECT_NEAR(t[1], -1.0, 1e-12);
  EXPECT_NEAR(t[2], 0.5, 1e-12);
}

TEST(FitMotion, ThreePointsAndAPlaneGiveAProperRotation) {
  // Three points, and four in a plane: the correlation matrix is singular,
  // and the motion must still be a rotation (determinant +1) that carries
  // the points onto their images.
  for (int n : {3, 4}) {
    std::vector<double> x = {0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0};
    x.resize(size_t(3 * n));
    const std::vector<double> y = rotated(x);
    double r[9], t[3];
    ASSERT_TRUE(fitmotion(x.data(), y.data(), n, r, t)) << n;
    const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                       r[2] * (r[3] * r[7] - r[4] * r[6]);
    EXPECT_NEAR(det, 1.0, 1e-12) << n;
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r[3 * i] * x[size_t(3 * k)] + r[3 * i + 1] * x[size_t(3 * k + 1)] + r[3 * i + 2] * x[size_t(3 * k + 2)] + t[i],
                    y[size_t(3 * k + i)], 1e-9) << n;
  }
}

TEST(FitMotion, NoOrientationFromALineOrTwoPoints) {
  const std::vector<double> line = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  double r[9], t[3];
  Capture cap;
  EXPECT_FALSE(fitmotion(line.data(), line.data(), 4, r, t));
  EXPECT_FALSE(fitmotion(kSet.data(), kSet.data(), 2, r, t));
  EXPECT_EQ(cap.str(), "");
}

TEST(ExtraDigits, SignCodesDigitsAndOverflow) {
  struct Case {
    double x, y, z;
    const char* field;
  } cases[] = {
      {27.34012, 24.43, 2.614, "  1.00"},
      {1.23456, 2.0, 3.0, " 14.00"},
      {1.0, -2.0003, 3.0, " 20.30"},      // -2.0003 written -2.000: lost -0.0003
      {1.0, 2.0, 3.0, "  0.00"},
      {1.2344, 2.0, 3.0, "  4.00"},
      {1.2346, 2.0, 3.0, " 14.00"},       // written 1.235
      {1.0, 1.9996, 3.0, " 20.40"},
      {1.0, 2.0, 2.9993, "  0.03"},
      {-0.0004, -0.0006, -0.0002, " 54.42"},  // -0.0006 is written -0.001
      {0.00025, 0.00045, -0.00025, " 43.53"},  // halves round away from zero
      {-0.00025, 0.00035, 0.0, " 13.40"},
      {123456.7, 2.0, 3.0, "  0.00"},     // does not fit its field: no digit
  };
  for (const Case& c : cases) EXPECT_EQ(corfield::extra_digits(c.x, c.y, c.z), c.field) << c.x;
}

TEST(ExtraDigits, IncrementsOfEverySignCode) {
  for (int code = 0; code <= 7; ++code)
    for (int bit = 0; bit < 3; ++bit) {
      double inc = corfield::digit_increment(code, bit, 7);
      double mag = double(7.0f * 0.0001f);
      EXPECT_EQ(inc, (code >> bit) & 1 ? -mag : mag) << code << " " << bit;
    }
  // Sign code 5 with digits 3, 0, 7.
  EXPECT_NEAR(corfield::digit_increment(5, 0, 3), -0.0003, 1e-9);
  EXPECT_EQ(corfield::digit_increment(5, 1, 0), 0.0);
  EXPECT_NEAR(corfield::digit_increment(5, 2, 7), -0.0007, 1e-9);
}

TEST(PdbNames, ReadRules) {
  struct Case {
    const char* field;
    bool read;
    const char* name;
  } cases[] = {
      {" CA  ", true, "CA"},  {" HB2 ", true, "HB2"}, {"HD21 ", true, "HD21"}, {"1HB2 ", true, "HB21"},
      {"2HB  ", true, "HB2"}, {" CB A", true, "CB"},  {" CB B", false, ""},     {" CB Z", false, ""},
      {" CB 1", true, "CB 1"}, {" CB", true, "CB"},   {"HD21A", true, "HD21"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(corfield::read_name(c.field, name), c.read) << c.field;
    if (c.read) {
      EXPECT_EQ(name, c.name) << c.field;
    }
  }
}

TEST(PdbNames, DateAndHeaderValues) {
  EXPECT_EQ(corfield::pdb_date("12-12-2026"), "12-DEC-26");
  EXPECT_EQ(corfield::pdb_date("01-01-2000"), "01-JAN-00");
  EXPECT_EQ(corfield::pdb_date("30-06-1999"), "30-JUN-99");
  std::string d = uxdate();
  EXPECT_EQ(corfield::pdb_date(d).size(), 9u);
  EXPECT_EQ(textio::fmte(12.3456, 12, 5), " 1.23456E+01");
  EXPECT_EQ(textio::fmte(0.0, 12, 5), " 0.00000E+00");
  EXPECT_EQ(textio::fmte(-123.456, 12, 5), "-1.23456E+02");
  EXPECT_EQ(textio::fmte(-1.5e123, 12, 5), "-1.50000+123");
  struct Case {
    const char* line;
    double tf;
  } cases[] = {
      {"# Structure from TELVA, f = 1.23456E+02", 123.456},
      {"#f=7.5 and more words", 7.5},
      {"# no value here", 0.0},
      {"HEADER    f=  -2.5D1x", -25.0},
      {"REMARK Structure 3, f = 1.25", 1.25},
      {"f = abc", 0.0},
      {"f =", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gettf(c.line), c.tf) << c.line;
}

TEST(AngleValues, DegreesInHalfOpenRange) {
  const double pi = 3.141592653589793;
  EXPECT_EQ(textio::fmtf(angle_degrees(1.5 * pi), 9, 3), "  -90.000");
  EXPECT_EQ(textio::fmtf(angle_degrees(pi), 9, 3), " -180.000");
  EXPECT_EQ(textio::fmtf(angle_degrees(-pi), 9, 3), " -180.000");
  EXPECT_EQ(textio::fmtf(angle_degrees(-7.0 * pi / 2.0), 9, 3), "   90.000");
  EXPECT_EQ(textio::fmtf(angle_degrees(60.0 / 57.29577951308232), 9, 3), "   60.000");
}

// A molecule of the standard library for the atom-name field.
class PdbField : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standard_molecule("MET GLN ILE");
    ASSERT_FALSE(haverr());
  }
  static int atom(const std::string& name, int res) { return iatom(name, res, 0); }
};

TEST_F(PdbField, NewAndOldNames) {
  struct Case {
    const char* name;
    int res;
    const char* field;
    const char* old;
  } cases[] = {
      {"CA", 1, " CA  ", " CA  "},   {"HB2", 1, " HB2 ", "2HB  "}, {"HE21", 2, "HE21 ", "1HE2 "},
      {"H", 2, " H   ", " H   "},    {"N", 2, " N   ", " N   "},   {"HG21", 3, "HG21 ", "1HG2 "},
      {"CD1", 3, " CD1 ", " CD1 "},  {"HA", 1, " HA  ", " HA  "},
  };
  for (const Case& c : cases) {
    int a = atom(c.name, c.res);
    ASSERT_GT(a, 0) << c.name;
    telvadata.anamo(a) = pseutr(a);
    EXPECT_EQ(corfield::atom_field(a, false), c.field) << c.name;
    EXPECT_EQ(corfield::atom_field(a, true), c.old) << c.name;
    std::string back;
    ASSERT_TRUE(corfield::read_name(corfield::atom_field(a, true), back));
    EXPECT_EQ(back, c.name);
  }
}

}  // namespace
