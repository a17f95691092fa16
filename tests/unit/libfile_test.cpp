// Residue library file: reader details, the writer's layout and the round
// trip reader -> writer -> reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/library.h"
#include "files/textio.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

std::string fixture(const std::string& path = "/tests/cases/read_library/mini.lib") {
  const char* src = std::getenv("DUOMARK_SOURCE");
  std::ifstream f(std::string(src ? src : "..") + path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Reads a library text in place of the current library.
bool load(const std::string& text, int mode = 0) {
  Telvadata& t = telvadata;
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  clrerr();
  std::istringstream in(text);
  getlib(in, mode);
  return !haverr();
}

// Every library record: texts and integers exactly, reals separately.
struct Dump {
  std::vector<std::string> words;
  std::vector<double> reals;
};
Dump dump() {
  const Telvadata& t = telvadata;
  Dump d;
  auto w = [&](const std::string& s) { d.words.push_back(s); };
  auto i = [&](int v) { d.words.push_back(std::to_string(v)); };
  i(t.nattyp);
  for (int y = 1; y <= t.nattyp; ++y) w(t.attyp(y)), i(t.iathb(y)), i(t.iatel(y)), d.reals.push_back(t.atrad(y));
  d.reals.push_back(t.corr14);
  i(t.naa);
  for (int r = 1; r <= t.naa; ++r) {
    w(t.aatyp(r)), w(t.aanam(r)), w(t.aanaml(r)), i(t.ndih(r)), i(t.nat(r)), i(t.ifirat(r)), i(t.lasat(r));
    for (int j = 1; j <= t.ndih(r); ++j) {
      w(t.dihnam(j, r)), i(t.ldihat(j, r));
      for (int m = 1; m <= 4; ++m) i(t.idihat(m, j, r));
    }
    for (int k = 1; k <= t.nat(r); ++k) {
      w(t.atnam(k, r)), i(t.iattyp(k, r)), i(t.ipatom(k, r)), i(t.ncstab(k, r));
      for (int m = 1; m <= 4; ++m) i(t.icon(m, k, r));
      for (int c = 1; c <= 3; ++c) d.reals.push_back(t.coord(c, k, r));
      if (t.ncstab(k, r) > 0)
        for (int m = 1; m <= 4; ++m) d.reals.push_back(t.cstab(m, k, r));
    }
  }
  i(spectradata.nspec);
  for (int s = 1; s <= spectradata.nspec; ++s) {
    const specrec& sp = spectradata.spec(s);
    w(sp.name), i(sp.ndim), i(sp.npath);
    for (const specpath& p : sp.path) {
      i(p.ntyp), i(p.plus), d.reals.push_back(p.prob);
      for (const std::string& y : p.typ) w(y);
    }
  }
  return d;
}

// Library file and writer mode (1 numbers, 0 names).
class RoundTrip : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(RoundTrip, WrittenLibraryReadsBackToTheSameRecords) {
  ASSERT_TRUE(load(fixture(GetParam().first)));
  Dump before = dump();
  std::ostringstream out;
  putlib(out, GetParam().second);
  ASSERT_TRUE(load(out.str())) << out.str();
  Dump after = dump();
  EXPECT_EQ(before.words, after.words);
  ASSERT_EQ(before.reals.size(), after.reals.size());
  for (size_t k = 0; k < before.reals.size(); ++k) EXPECT_NEAR(before.reals[k], after.reals[k], 2e-4) << k;
}
INSTANTIATE_TEST_SUITE_P(Files, RoundTrip,
                         ::testing::Values(std::make_pair("/tests/cases/read_library/mini.lib", 1),
                                           std::make_pair("/tests/cases/read_library/mini.lib", 0),
                                           std::make_pair("/lib/standard.lib", 1)));

TEST(Library, ReaderStoresWhatTheFileSays) {
  ASSERT_TRUE(load(fixture()));
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.naa, 2);
  EXPECT_EQ(t.nattyp, 6);
  EXPECT_DOUBLE_EQ(t.corr14, 0.5);
  std::string v;
  EXPECT_TRUE(getvar("corr14", v));
  EXPECT_EQ(std::atof(v.c_str()), 0.5);
  EXPECT_EQ(t.maxat, 15);
  EXPECT_EQ(t.maxdih, 4);
  // ALA atom 2 (-C): bonds -CA -O N stored ascending; CHI1 moves up to QB.
  EXPECT_EQ(t.icon(1, 2, 1), 1);
  EXPECT_EQ(t.icon(2, 2, 1), 3);
  EXPECT_EQ(t.icon(3, 2, 1), 4);
  EXPECT_EQ(t.icon(4, 2, 1), 0);
  EXPECT_EQ(t.ldihat(3, 1), 12);
  EXPECT_EQ(t.ldihat(4, 1), 0);
  EXPECT_EQ(t.idihat(4, 4, 1), 15);  // +N
  EXPECT_EQ(t.ipatom(9, 1), 12);
  // Range ends stored ascending.
  EXPECT_EQ(t.ncstab(6, 1), 10);
  EXPECT_DOUBLE_EQ(t.cstab(3, 6, 1), 45.0);
  EXPECT_DOUBLE_EQ(t.cstab(4, 6, 1), 60.0);
  ASSERT_EQ(spectradata.nspec, 1);
  const specrec& sp = spectradata.spec(1);
  EXPECT_EQ(sp.name, "HNCA");
  ASSERT_EQ(sp.npath, 2);
  EXPECT_EQ(sp.path[0].ntyp, 3);
  EXPECT_FALSE(sp.path[0].plus);
  EXPECT_EQ(sp.path[1].ntyp, 4);
  EXPECT_TRUE(sp.path[1].plus);
  EXPECT_DOUBLE_EQ(sp.path[1].prob, 0.5);
  // Standard frame: atom 1 at the origin, atom 3 on +x, atom 2 in x-z, z < 0.
  for (int r = 1; r <= t.naa; ++r) {
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(t.coord(c, 1, r), 0.0, 1e-12);
    EXPECT_GT(t.coord(1, 3, r), 0.0);
    EXPECT_NEAR(t.coord(2, 3, r), 0.0, 1e-12);
    EXPECT_NEAR(t.coord(3, 3, r), 0.0, 1e-12);
    EXPECT_NEAR(t.coord(2, 2, r), 0.0, 1e-12);
    EXPECT_LT(t.coord(3, 2, r), 0.0);
  }
}

const char* const kTiny =
    "ATOMTYPES 2\n 1 C 1.4 0 6\n 2 H 1.0 0 1\n"
    "ATOMTYPES 2\n 1 C 9.9 0 6\n 2 N 1.3 0 7\n"
    "RESIDUE TRI 0 7 1 7\n"
    " 1 C1 C 0 0 0 0 0\n 2 C2 C 0 0 1.5 0 0\n 3 C3 C 0 0 2 1.4 0\n"
    " 4 C4 C 0 0 3 1 1\n 5 C5 C 0 0 3 2 1\n 6 C6 C 0 0 4 2 1\n"
    "\n"
    " 7 C7 C 0 0 5 2 1 7 0 3 -\n";

TEST(Library, BondsSortedAndFirstAtomTypeWins) {
  ASSERT_TRUE(load(kTiny));
  const Telvadata& t = telvadata;
  EXPECT_EQ(t.nattyp, 3);  // C, H, N: the second C is dropped
  EXPECT_DOUBLE_EQ(t.atrad(1), 1.4);
  int want[4] = {3, 7, 0, 0};
  for (int m = 1; m <= 4; ++m) EXPECT_EQ(t.icon(m, 7, 1), want[m - 1]);
}

TEST(Library, HeldLinesAreNumberedFromTheHeader) {
  // The blank line inside the block is not counted: the bad last atom line is
  // physical line 15 but reported as line 14.
  std::string text = kTiny;
  text.replace(text.find("7 0 3 -"), 7, "7 0 3 X");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(load(text));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Illegal atom pointer \"X\"."), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot read line 14:"), std::string::npos) << out;
  EXPECT_EQ(telvadata.naa, 0);
  EXPECT_EQ(telvadata.nattyp, 0);
}

TEST(Library, EmptyLibraryLayout) {
  ASSERT_TRUE(load(""));
  telvadata.corr14 = 0.5;
  std::ostringstream out;
  putlib(out, 1);
  EXPECT_EQ(out.str(), "ATOMTYPES     0      0.50\n\n\n\n\nCSTABLE       0\n");
}

TEST(Library, WriterColumns) {
  ASSERT_TRUE(load(fixture()));
  std::ostringstream num, names;
  putlib(num, 1);
  putlib(names, 0);
  const std::string n = num.str(), s = names.str();
  EXPECT_NE(n.find("\nRESIDUE   ALA      4   15    4   14\n"), std::string::npos);
  EXPECT_NE(n.find("\n   3 CHI1     0    0    0.0000    4    6    8    9   12\n"), std::string::npos);
  EXPECT_NE(s.find("\n   3 CHI1     0    0    0.0000  N    CA   CB   HB1  QB\n"), std::string::npos);
  EXPECT_NE(s.find("\n   4 PSI      0    0    0.0000  N    CA   C   +N\n"), std::string::npos);
  EXPECT_NE(n.find("\n   1 ALA   CA         10   52.50    2.00   45.00   60.00\n"), std::string::npos);
  EXPECT_NE(n.find("\nSPECTRUM HNCA    3    2\n1.000 HN    N     C\n0.500 HN    N     C     C     +\n"),
            std::string::npos)
      << n;
  // Name mode: an atom with a pseudo-atom keeps it as the thirteenth word.
  EXPECT_NE(s.find(" CB   -    -    -    QB\n"), std::string::npos) << s;
}

TEST(Library, NumberWords) {
  struct Case {
    const char* word;
    bool ok;
    double value;
  } reals[] = {{"1", true, 1},      {"-2.5", true, -2.5}, {".5", true, 0.5}, {"1e3", true, 1000},
               {"1.0D-2", true, 0.01}, {"1.4x", false, 0}, {"e3", false, 0},  {"+", false, 0},
               {"1e", false, 0},    {"nan", false, 0}};
  for (const Case& c : reals) {
    double v = -99;
    EXPECT_EQ(textio::readreal(c.word, v), c.ok) << c.word;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.word;
    }
  }
  int i = 0;
  // A word is read whole: a value beyond the integers does not read as its
  // first ten digits.
  EXPECT_FALSE(textio::readint("12345678901", i));
  EXPECT_TRUE(textio::readint("0000000000000000000012", i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(textio::readint("1.5", i));
  EXPECT_FALSE(textio::readint("-", i));
  EXPECT_TRUE(textio::readintbn("1 2", i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(textio::readintbn("1 2x", i));
}

}  // namespace

namespace {

// Lines of a tab or of control characters only (a DOS end-of-file mark) are
// blank inside a block: they neither count as a spectrum path nor end it.
TEST(Library, WordlessLinesAreBlankInBlocks) {
  ASSERT_TRUE(load("SPECTRUM HNH 2 2\n 1.0 HN N\n\t\n\x1a\n 0.5 HN N +\n"));
  ASSERT_EQ(spectradata.nspec, 1);
  const specrec& sp = spectradata.spec(1);
  ASSERT_EQ(sp.npath, 2);
  EXPECT_EQ(sp.path[0].typ, (std::vector<std::string>{"HN", "N"}));
  EXPECT_TRUE(sp.path[1].plus);
  EXPECT_DOUBLE_EQ(sp.path[1].prob, 0.5);
}

// Declared counts beyond the file's lines are a file cut short, and do not
// size the arrays (two thousand million atoms used to be allocated).
TEST(Library, DeclaredCountsBeyondTheFileAreCutShort) {
  const std::string types = "ATOMTYPES 2\n 1 C 1.4 0 6\n 2 H 1.0 0 1\n";
  for (const char* residue : {"RESIDUE TRI 0 2000000000 1 1\n", "RESIDUE TRI 2000000000 2000000000 1 1\n"}) {
    EXPECT_FALSE(load(types + residue + " 1 C1 C 0 0 0 0 0\n")) << residue;
    EXPECT_EQ(telvadata.naa, 0);
  }
  EXPECT_FALSE(load("ATOMTYPES 2000000000\n 1 C 1.4 0 6\nATOMTYPES 2000000000\n 1 H 1.0 0 1\n"));
  EXPECT_EQ(telvadata.nattyp, 0);
}

}  // namespace
