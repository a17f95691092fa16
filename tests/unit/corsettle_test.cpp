// The settling of a structure rebuilt from measured torsion angles onto the
// file it was read from (files/corsettle.cpp): every atom back within the
// rounding, and files of another geometry told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/corsettle.h"
#include "mervol/messages.h"
#include "model/molecule.h"
#include "model/telvadata.h"
#include "libfixture.h"

namespace {

Telvadata& T() { return telvadata; }

// The coordinates of slot 0 rounded to `digits` decimals, as a file holds
// them (atoms 0 .. na, three each).
std::vector<double> rounded(int digits) {
  const double q = std::pow(10.0, digits);
  std::vector<double> out;
  for (int a = 0; a <= T().na; ++a)
    for (int c = 1; c <= 3; ++c) out.push_back(std::round(T().coo(c, a) * q) / q);
  return out;
}

double largest_miss(const std::vector<double>& file) {
  double worst = 0.0;
  for (int a = 1; a <= T().na; ++a) {
    if (T().iael(a) < 1 || T().iael(a) >= kLinkerElement) continue;
    double s = 0.0;
    for (int c = 0; c < 3; ++c) s += std::pow(T().coo(c + 1, a) - file[size_t(3 * a + c)], 2);
    worst = std::max(worst, std::sqrt(s));
  }
  return worst;
}

class Settle : public ::testing::Test {
 protected:
  // A chain of 60 residues of every kind, prolines and a bridge among them.
  static void SetUpTestSuite() {
    std::string seq;
    const char* kinds[] = {"ALA", "ARG", "ASN", "ASP", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU",
                           "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "CYSS"};
    for (int i = 0; i < 60; ++i) seq += std::string(kinds[(7 * i) % 20]) + " ";
    standard_molecule(seq);
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = T();
    t.i0styp = 1;
    for (int k = -6; k <= 0; ++k) t.dval(k) = k == 0 ? 1.0 : 0.0;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = std::fmod(1.3 * k, 6.2) - 3.1;
    gencor(1);
    gener();
  }
};

// Angles each off by up to 1e-3 radians, as measured one by one from a
// file of four or three decimals along a long chain (the place too): the
// structure comes back onto the file within a few times its rounding, every
// atom, hydrogens too.
TEST_F(Settle, AnglesOffByTheRoundingComeBack) {
  Telvadata& t = T();
  for (int digits : {4, 3}) {
    SetUp();
    const std::vector<double> file = rounded(digits);
    EXPECT_TRUE(library_geometry(file)) << digits;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) += 1e-3 * std::sin(2.7 * k);
    t.dval(-4) += 0.01;
    gener();
    EXPECT_GT(largest_miss(file), 0.02) << digits;
    EXPECT_TRUE(settle_on_file(file)) << digits;
    EXPECT_LT(largest_miss(file), 2.0 * std::pow(10.0, -digits)) << digits;
  }
}

// A file whose atoms lie off the library's geometry (each coordinate moved
// by up to 0.02 A) is not taken for one of the library's: the read fits it
// along the chain instead, and a settling asked for all the same leaves the
// angles as they were where it cannot bring the structure within the
// rounding.
TEST_F(Settle, AnotherGeometryIsLeftAlone) {
  Telvadata& t = T();
  std::vector<double> file = rounded(3);
  for (size_t i = 3; i < file.size(); ++i) file[i] += 0.02 * std::sin(1.9 * double(i));
  EXPECT_FALSE(library_geometry(file));
  std::vector<double> before;
  for (int k = -6; k <= t.ndfree; ++k) before.push_back(t.dval(k));
  EXPECT_FALSE(settle_on_file(file));
  for (int k = -6; k <= t.ndfree; ++k) EXPECT_EQ(t.dval(k), before[size_t(k + 6)]) << k;
}

// Nothing to fit: a rigid structure, or a file without atoms.
TEST_F(Settle, NothingToSettle) {
  Telvadata& t = T();
  std::vector<double> none(size_t(3) * size_t(t.na + 1), 1e10);
  EXPECT_FALSE(settle_on_file(none));
  const std::vector<double> file = rounded(4);
  t.i0styp = 2;
  EXPECT_FALSE(settle_on_file(file));
  t.i0styp = 1;
}

}  // namespace
