// Peak-list format words, brace stripping, the label-derived word, the
// heavy-atom look-up, the peak group pointers and the shift-list check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/peaklist.h"
#include "files/pikfmt.h"
#include "files/readcmd.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/chkcsl.h"
#include "model/lookup.h"
#include "model/pikpoi.h"
#include "model/telvadata.h"

namespace {

// Checks the peak-list format words, the peak groups, the atom look-up, the shift-list check and
// the peak reader against hand-worked results. Silence redirects cout for its lifetime, which
// keeps error messages out of the test log and lets a test search them. The tests share the global
// telvadata and an error flag that stays set until clrerr, so they clear the flag before a call
// whose outcome they check. Tests that need real atoms use the fixture, which reads a library and
// a four-residue sequence through the command reader.
struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

// perm gives the dimension of each column, and el the atomic number of each dimension, with the
// protons first. In hNH the columns h, N, H belong to dimensions 1, 3, 2, and the dimensions hold
// elements 1, 1, 7. An n of -1 marks a word that must be refused.
TEST(Pikfmt, TableOfWords) {
  struct Case {
    const char* word;
    int n;
    std::vector<int> perm, el;
  };
  const Case cases[] = {
      {"HN", 2, {1, 2}, {1, 7}},           {"NH", 2, {2, 1}, {1, 7}},
      {"CN", 2, {1, 2}, {6, 7}},           {"hH", 2, {1, 2}, {1, 1}},
      {"HH", 2, {1, 2}, {1, 1}},           {"hNH", 3, {1, 3, 2}, {1, 1, 7}},
      {"HNh", 3, {2, 3, 1}, {1, 1, 7}},    {"hCcH", 4, {1, 3, 4, 2}, {1, 1, 6, 6}},
      {"nHK", 3, {1, 2, 3}, {7, 1, 6}},    {"HNC", -1, {}, {}},
      {"hHh", -1, {}, {}},                 {"HNc", -1, {}, {}},
      {"hHNnC", -1, {}, {}},               {"hX", -1, {}, {}},
      {"hNH   ", 3, {1, 3, 2}, {1, 1, 7}},
  };
  for (const auto& c : cases) {
    clrerr();
    int el[4] = {0, 0, 0, 0}, perm[4] = {0, 0, 0, 0};
    Silence s;
    int n = pikfmt(c.word, 1, 9, el, perm);
    EXPECT_EQ(n, c.n) << c.word;
    EXPECT_EQ(haverr(), c.n < 0) << c.word;
    // For a refused word c.n is -1, so the loop doesn't run and the empty perm and el of that case
    // are never indexed.
    for (int k = 0; k < c.n; ++k) {
      EXPECT_EQ(perm[k], c.perm[size_t(k)]) << c.word << " column " << k + 1;
      EXPECT_EQ(el[k], c.el[size_t(k)]) << c.word << " dimension " << k + 1;
    }
    if (c.n < 0) {
      EXPECT_NE(s.out.str().find("Illegal peak list format \"" + std::string(c.word) + "\"."), std::string::npos);
    }
  }
  clrerr();
}

TEST(Pikfmt, CountLimitsAndBlankWord) {
  int el[4], perm[4];
  Silence s;
  clrerr();
  // The two numbers are the smallest and largest count allowed: three dimensions exceed 2, and
  // below, two fall short of 3.
  EXPECT_EQ(pikfmt("hNH", 2, 2, el, perm), -1);
  clrerr();
  EXPECT_EQ(pikfmt("HN", 3, 4, el, perm), -1);
  clrerr();
  // An empty word is accepted when the minimum is 0 and gives no dimensions and no error. Two
  // blanks with a minimum of 1 are refused.
  EXPECT_EQ(pikfmt("", 0, 4, el, perm), 0);
  EXPECT_FALSE(haverr());
  EXPECT_EQ(pikfmt("  ", 1, 4, el, perm), -1);
  clrerr();
}

TEST(Naked, BracesBecomeBlanks) {
  std::string s = "{12.HN}";
  // Every listed character is replaced by one blank and nothing is removed, so the length and the
  // places of the other characters stay the same.
  naked(s, "{}");
  EXPECT_EQ(s, " 12.HN ");
  std::string t = "{a b}{}x";
  naked(t, "{}");
  EXPECT_EQ(t, " a b   x");
  std::string u = "abc";
  naked(u, "");
  EXPECT_EQ(u, "abc");
}

TEST(Labfmt, WordsFromDimensionLabels) {
  struct Case {
    std::vector<std::string> labels;
    const char* word;
  };
  // Letter case keeps two pairs apart: HC, C, HN, N gives HChn. The word hH also comes out for
  // labels such as 1H with 15N, so it doesn't prove that both dimensions are protons.
  const Case cases[] = {
      {{"HN", "N"}, "HN"},         {{"N", "HN"}, "NH"},        {{"H1", "N15"}, "hH"},
      {{"H", "N"}, "HN"},          {{"H", "H"}, "hH"},         {{"H1", "H2"}, "hH"},
      {{"H1", "N15", "H2"}, "hnh"}, {{"HN", "N", "HA"}, "HNh"}, {{"H", "C"}, "HC"},
      {{"1H", "15N"}, "hH"},       {{"HC", "C", "HN", "N"}, "HChn"}, {{"h", "n", "H"}, "hnH"},
      {{"123", "N"}, "hH"},        {{"H1", "C1"}, "HC"},
  };
  for (const auto& c : cases) {
    std::string all;
    for (auto& l : c.labels) all += l + " ";
    EXPECT_EQ(labfmt(c.labels), c.word) << all;
  }
}

TEST(Pikpoi, GroupsByNumberAndList) {
  auto& t = telvadata;
  const int n = 6;
  const int num[n] = {5, 5, 7, 7, 7, 7}, list[n] = {1, 1, 1, 1, 1, 2};
  alopik(n, 0);
  for (int p = 1; p <= n; ++p) inipik(p), t.npk(p) = num[p - 1], t.ipkl(p) = list[p - 1];
  t.npeaks = n;
  pikpoi();
  // The first line of a group holds the group's size, each further line the negative distance back
  // to the first. Number 7 in list 1 gives 3, -1, -2. The last line has number 7 too, but in list
  // 2, so it is a group of its own.
  const int want[n] = {2, -1, 3, -1, -2, 1};
  for (int p = 1; p <= n; ++p) EXPECT_EQ(t.inpk(p), want[p - 1]) << p;
  // No peaks: nothing is touched.
  t.inpk(1) = 99;
  t.npeaks = 0;
  pikpoi();
  EXPECT_EQ(t.inpk(1), 99);
  alopik(0, 0);
}

// Without the environment variable the library is looked for in the parent of the working
// directory, so the tests then depend on where they are started.
std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// Runs one command and returns what it printed. The word list is padded to kMaxWords, so the real
// number of words is passed separately. The error flag is cleared first, so haverr afterwards
// speaks for this command alone.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  Silence s;
  clrerr();
  readf(par, count, kWordLen);
  return s.out.str();
}

// A molecule of the standard library: ALA 1, VAL 2, GLY 3, LEU 4.
struct Molecule : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    // The process number in the name keeps test processes that run at the same time from sharing
    // or deleting each other's directory.
    dir = std::filesystem::temp_directory_path() / ("peakfiles_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mol.seq") << "ALA 1\nVAL 2\nGLY 3\nLEU 4\n";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  // Runs before each test and reads the library ahead of the sequence. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    std::string out = read({"lib", source() + "/lib/standard.lib"});
    ASSERT_FALSE(haverr()) << out;
    out = read({"seq", (dir / "mol.seq").string()});
    ASSERT_FALSE(haverr()) << out;
  }
  static int at(const std::string& name, int res) { return iatom(name, iresid(res, "*", 2), 2); }
};
std::filesystem::path Molecule::dir;

// A suite name of its own: another file's tests use the name Molecule.
using PeakFileMolecule = Molecule;

TEST_F(PeakFileMolecule, HeavyAtomLookUp) {
  // Zero and negative atom numbers are answered with 0 and not used as an index.
  EXPECT_EQ(iaob(0, 7), 0);
  EXPECT_EQ(iaob(-3, 1), 0);
  EXPECT_EQ(iaob(at("H", 2), 7), at("N", 2));
  EXPECT_EQ(iaob(at("H", 2), 6), at("N", 2));  // a proton answers its heavy atom whatever is asked
  EXPECT_EQ(iaob(at("QG1", 2), 7), at("CG1", 2));
  EXPECT_EQ(iaob(at("QB", 1), 1), at("CB", 1));
  // The look-up also goes from the heavy atom to its proton when element 1 is asked for.
  EXPECT_EQ(iaob(at("N", 2), 1), at("H", 2));
  EXPECT_EQ(iaob(at("CA", 2), 1), at("HA", 2));
  EXPECT_EQ(iaob(at("N", 2), 16), 0);
}

// Messages are gathered here because collect is a plain function without state of its own. The
// list must be emptied before each check whose reports are counted.
std::vector<std::string> g_reports;
void collect(const std::string& text) {
  // The text is put together before clrarg, which drops the arguments it is built from.
  g_reports.push_back(fmtstr(text));
  clrarg();
}

TEST_F(PeakFileMolecule, ShiftListCheck) {
  auto& t = telvadata;
  auto set = [&](const std::string& name, int res, int num, double shift) {
    int a = at(name, res);
    t.iprot(a, 1) = num, t.shift(a, 1) = shift;
  };
  g_reports.clear();
  // A methyl pseudo-atom alone; LEU: the outer pseudo-atom and one enclosed.
  set("QG1", 2, 5, 0.95);
  set("QQD", 4, 7, 0.80);
  set("QD1", 4, 8, 0.80);
  chkcsl(1, collect);
  // QQD and QD1 carry the same shift and are still reported: what counts is that a pseudo-atom and
  // an atom it encloses both have an entry, not that the values differ.
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "Inconsistency in chemical shift list 1 for LEU 4: QQD 0.800, QD1 0.800");
  // One member shift of the methyl group; the number 0 entry is no entry.
  set("HG11", 2, 6, 0.97);
  set("HG12", 2, 0, 0.99);
  g_reports.clear();
  chkcsl(1, collect);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "Inconsistency in chemical shift list 1 for VAL 2: QG1 0.950, HG11 0.970");
  // List 0 checks every list.
  t.npkl = 1;
  g_reports.clear();
  // With npkl at 1, list 0 comes down to checking list 1, so the same two reports are expected.
  chkcsl(0, collect);
  EXPECT_EQ(g_reports.size(), 2u);
  t.npkl = 0;
}

TEST_F(PeakFileMolecule, PeakReaderKeepsCountsOnError) {
  auto& t = telvadata;
  t.npkl = 1;
  alopkl();
  std::istringstream in("# Number of dimensions 2\n      1   8.1   4.3 1 U 1.0E+05 0.0E+00 e 0 0 0\n"
                        "      2   8.1 x 1 U 1.0E+05 0.0E+00 e 0 0 0\n");
  std::string format;
  Silence s;
  clrerr();
  getpik(in, 0, "", format, 1.0, false, false, false, false);
  EXPECT_TRUE(haverr());
  EXPECT_EQ(t.npeaks, 0);
  EXPECT_EQ(t.nvpeaks, 0);
  EXPECT_NE(s.out.str().find("Cannot read line 3:"), std::string::npos) << s.out.str();
  clrerr();
  std::istringstream ok("# Number of dimensions 2\n      1   8.1   4.3 1 U 1.0E+05 0.0E+00 e 0 0 0\n");
  // The same reader works again once the flag is cleared. The format string was passed in empty
  // and the header names only the number of dimensions, so the reader fills in hH.
  getpik(ok, 0, "", format, 1.0, false, false, false, false);
  EXPECT_FALSE(haverr());
  EXPECT_EQ(format, "hH");
  EXPECT_EQ(t.npeaks, 1);
  EXPECT_EQ(t.nvpeaks, 1);
  EXPECT_EQ(t.ndim(1), 2);
}

}  // namespace
