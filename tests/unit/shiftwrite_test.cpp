// One-letter residue codes and the NMR-STAR table of the shift-list writer:
// pseudo-atom expansion, the order in which entries are filled and the
// ambiguity codes of partner groups.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "files/shiftwrite.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"

namespace {

struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

TEST(Rcode, TableAndNucleotides) {
  struct Case {
    const char* name;
    char code;
  };
  const Case cases[] = {
      {"ALA", 'A'}, {"CYSS", 'C'}, {"HIST", 'H'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'},
      {"GLN", 'Q'}, {"ADE", 'A'},  {"A", 'A'},    {"A  ", 'A'}, {"RADE", 'A'}, {"RCYT", 'C'},
      {"RGUA", 'G'}, {"URA", 'U'}, {"THY", 'T'},  {"U", 'U'},   {"HEM", 'X'},  {"", 'X'},
      {"RURA", 'X'}, {"ala", 'X'}, {"AL", 'X'},
  };
  for (const Case& c : cases) EXPECT_EQ(rcode(c.name), c.code) << c.name;
}

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  Silence s;
  clrerr();
  readf(par, count, kWordLen);
  return s.out.str();
}

// ALA 1, VAL 2, GLY 3, LEU 4, SER 5 with an empty shift list 1.
struct Star : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    dir = std::filesystem::temp_directory_path() / ("shiftwrite_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mol.seq") << "ALA 1\nVAL 2\nGLY 3\nLEU 4\nSER 5\n";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override {
    std::string out = read({"lib", source() + "/lib/standard.lib"});
    ASSERT_FALSE(haverr()) << out;
    out = read({"seq", (dir / "mol.seq").string()});
    ASSERT_FALSE(haverr()) << out;
    auto& t = telvadata;
    // Room for shift column 1 without a peak list, as the shift reader makes it.
    ++t.npkl;
    alopkl();
    --t.npkl;
    ASSERT_GE(t.iprot.extent(2), 1);
    for (int a = 1; a <= t.na; ++a) t.iprot(a, 1) = -999999, t.shift(a, 1) = 999.0, t.asel(a) = true;
  }
  static int at(const std::string& name, int res) { return iatom(name, iresid(res, "*", 2), 2); }
  static void set(const std::string& name, int res, int num, double shift) {
    int a = at(name, res);
    ASSERT_GE(a, 1) << name;
    telvadata.iprot(a, 1) = num, telvadata.shift(a, 1) = shift, telvadata.dshift(a, 1) = 0.01;
  }
  static ShiftTable fill(int form) {
    ShiftTable w(telvadata.na);
    fillshifts(1, form, w);
    return w;
  }
};
std::filesystem::path Star::dir;

TEST_F(Star, DiastereotopicPairs) {
  struct Case {
    double hb2, hb3;
    int num3, code;
  };
  // Values within 0.001 or a partner without shift make the pair unique.
  const Case cases[] = {{1.800, 1.8005, 7, 1}, {1.80, 1.95, 7, 2}, {1.80, 999.0, -7, 1}};
  for (const Case& c : cases) {
    set("HB2", 4, 6, c.hb2);
    set("HB3", 4, c.num3, c.hb3);
    ShiftTable w = fill(kStarList);
    int hb2 = at("HB2", 4), hb3 = at("HB3", 4);
    EXPECT_EQ(w.code[size_t(hb2)], c.code) << c.hb3;
    if (c.hb3 < 990.0) {
      EXPECT_EQ(w.code[size_t(hb3)], c.code) << c.hb3;
    }
    EXPECT_EQ(w.num[size_t(hb3)], c.num3);
  }
}

TEST_F(Star, MethylGroupKeptOrExpanded) {
  set("QB", 1, 3, 1.40);
  ShiftTable w2 = fill(kStarList);
  EXPECT_EQ(w2.num[size_t(at("QB", 1))], 3);
  EXPECT_EQ(w2.code[size_t(at("QB", 1))], 1);
  EXPECT_EQ(w2.num[size_t(at("HB1", 1))], 0);
  ShiftTable w3 = fill(kStarDetails);
  EXPECT_EQ(w3.num[size_t(at("QB", 1))], 0);
  for (const char* h : {"HB1", "HB2", "HB3"}) {
    EXPECT_EQ(w3.num[size_t(at(h, 1))], 3) << h;
    EXPECT_EQ(w3.val[size_t(at(h, 1))], 1.40) << h;
    EXPECT_EQ(w3.code[size_t(at(h, 1))], 1) << h;
  }
}

TEST_F(Star, BothMethylGroupsFromOneValue) {
  set("QQG", 2, 4, 0.90);
  for (int form : {kStarList, kStarDetails}) {
    ShiftTable w = fill(form);
    for (const char* q : {"QG1", "QG2"}) {
      EXPECT_EQ(w.num[size_t(at(q, 2))], 4) << q << form;
      EXPECT_EQ(w.val[size_t(at(q, 2))], 0.90) << q << form;
      EXPECT_EQ(w.code[size_t(at(q, 2))], 1) << q << form;  // partners with equal values
    }
    EXPECT_EQ(w.num[size_t(at("QQG", 2))], 0);
    EXPECT_EQ(w.num[size_t(at("HG11", 2))], 0);
  }
}

TEST_F(Star, MethyleneProtonsShareTheNumber) {
  set("QA", 3, 5, 3.95);
  ShiftTable w = fill(kStarList);
  EXPECT_EQ(w.num[size_t(at("HA2", 3))], 5);
  EXPECT_EQ(w.num[size_t(at("HA3", 3))], 5);
  EXPECT_EQ(w.code[size_t(at("HA2", 3))], 1);
  std::ostringstream out;
  EXPECT_EQ(putpro(out, 1, kStarList, 2, false), 2);
  EXPECT_NE(out.str().find("        5    3     3   GLY  HA2   H    3.950  0.010  1\n"), std::string::npos) << out.str();
  std::ostringstream out3;
  EXPECT_EQ(putpro(out3, 1, kStarDetails, 3, false), 2);
  EXPECT_NE(out3.str().find("        2    3     3   GLY  HA3   H    3.950  0.010  1\n"), std::string::npos);
}

TEST_F(Star, FirstValueInAtomOrderStays) {
  // HD11 comes before its pseudo-atom QD1 in atom order.
  ASSERT_LT(at("HD11", 4), at("QD1", 4));
  set("HD11", 4, 13, 0.81);
  set("QD1", 4, 8, 0.80);
  ShiftTable w = fill(kStarDetails);
  EXPECT_EQ(w.num[size_t(at("HD11", 4))], 13);
  EXPECT_EQ(w.val[size_t(at("HD11", 4))], 0.81);
  EXPECT_EQ(w.val[size_t(at("HD12", 4))], 0.80);
  // An entry without shift is taken over by the pseudo-atom's value.
  set("HD11", 4, -13, 999.0);
  w = fill(kStarDetails);
  EXPECT_EQ(w.num[size_t(at("HD11", 4))], 8);
  EXPECT_EQ(w.val[size_t(at("HD11", 4))], 0.80);
}

TEST_F(Star, UnsupportedVersion) {
  set("HA", 5, 1, 4.2);
  std::ostringstream out;
  {
    Silence s;
    clrerr();
    EXPECT_EQ(putpro(out, 1, kStarList, 4, false), -1);
    EXPECT_TRUE(haverr());
    EXPECT_NE(s.out.str().find("Unsupported NMR-STAR format \"4\"."), std::string::npos) << s.out.str();
  }
  clrerr();
  EXPECT_TRUE(out.str().empty());
}

// The rows keep the NMR-STAR columns. A value at the edge of its field is
// written in place; one that needs more columns, or that would touch the
// field before it, is refused by name and nothing is written, with and
// without the polymer saveframe.
TEST_F(Star, ColumnsKeptOrRefused) {
  auto& t = telvadata;
  const int ha = at("HA", 1);
  ASSERT_GE(ha, 1);
  struct Case {
    int ir, num;
    const char* rnam;
    double shift, dev;
    bool fits;
    const char* row;  // the row written, or the value refused
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {9999, 999999999, "ALA", -899.999, 99.999, true, "999999999 9999     1   ALA  HA    H -899.999 99.999  1"},
      // A value beyond 900 ppm stands for no shift: written as 999.000.
      {9999, 999998, "ALA", -999.999, 99.999, true, "   999998 9999     1   ALA  HA    H  999.000 99.999  1"},
      {-999, 3, "ALAX", 8.0, -9.999, true, "        3 -999     1   ALAX HA    H    8.000 -9.999  1"},
      {10000, 3, "ALA", 8.0, 0.01, false, "Residue number 10000"},
      {-1000, 3, "ALA", 8.0, 0.01, false, "Residue number -1000"},
      {1, 1000000000, "ALA", 8.0, 0.01, false, "Entry number 1000000000"},
      {1, 3, "ALAXY", 8.0, 0.01, false, "Residue name \"ALAXY\""},
      {1, 3, "ALA", -1000.0, 0.01, true, "        3    1     1   ALA  HA    H  999.000  0.010  1"},
      {1, 3, "ALA", 8.0, 100.0, false, "Chemical shift error 100.000"},
      {1, 3, "ALA", 8.0, -10.0, false, "Chemical shift error -10.000"},
  };
  for (const Case& c : cases) {
    for (int form : {kStarList, kStarDetails}) {
      // The details form numbers its rows from 1 instead of by the entry.
      if (form == kStarDetails && c.num > 999999999) continue;
      t.ir(1) = c.ir, t.rnam(1) = c.rnam;
      t.iprot(ha, 1) = c.num, t.shift(ha, 1) = c.shift, t.dshift(ha, 1) = c.dev;
      std::ostringstream out;
      Silence s;
      clrerr();
      int n = putpro(out, 1, form, 2, false);
      if (c.fits) {
        // A value beyond 900 ppm stands for no shift: written, not counted.
        EXPECT_EQ(n, std::fabs(c.shift) <= 900.0 ? 1 : 0) << c.row;
        std::string row = c.row;
        // The details form numbers the rows from 1.
        if (form == kStarDetails) row.replace(0, 9, "        1");
        EXPECT_NE(out.str().find("\n" + row + "\n"), std::string::npos) << out.str();
        EXPECT_FALSE(haverr());
      } else {
        EXPECT_EQ(n, -1) << c.row;
        EXPECT_TRUE(haverr());
        EXPECT_EQ(out.str(), "") << c.row;
        EXPECT_EQ(s.out.str(), std::string("*** ERROR: ") + c.row + " does not fit the columns of the NMR-STAR file.\n");
      }
    }
  }
  // A value that is no number is refused whatever the layout, before any row.
  t.ir(1) = 1, t.rnam(1) = "ALA";
  t.iprot(ha, 1) = 3, t.shift(ha, 1) = 8.0, t.dshift(ha, 1) = nan;
  for (int form : {kStarList, kStarDetails}) {
    std::ostringstream out;
    Silence s;
    clrerr();
    EXPECT_EQ(putpro(out, 1, form, 2, false), -1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(s.out.str().find("Deviation nan of atom"), std::string::npos) << s.out.str();
  }
  clrerr();
}

}  // namespace
