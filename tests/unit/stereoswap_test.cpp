// Tests of the pairwise selection of diastereotopic groups and of the
// permanent exchange of selected groups in shifts and restraints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "structure/stereoswap.h"

namespace {

// Runs two library routines against a small global model: seliap, which rewrites a selection mask,
// and swacon, which exchanges entries in the shift and restraint tables. The suite writes a
// three-residue sequence file once, and before each test the library and then that sequence are
// read through readf with console output captured. Tests address atoms by name, turned into
// indices of the loaded model. The model lives in globals, so counts set by a test outlast it
// unless reset.
struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  // Members initialise in declaration order, so out has to stay declared before old: its buffer is
  // already used here.
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

// Clearing the error state first makes a following haverr() speak for this command alone. The
// count is that of the words given, although par is padded to kMaxWords.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  Silence s;
  clrerr();
  readf(par, count, kWordLen);
  return s.out.str();
}

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// GLY 1, VAL 2, PHE 3 of the standard library.
struct Pairs : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    // The process id keeps test processes running at the same time from sharing, or removing, each
    // other's directory.
    dir = std::filesystem::temp_directory_path() / ("stereoswap_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "p.seq") << "GLY 1\nVAL 2\nPHE 3\n";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override {
    std::string out = read({"lib", source() + "/lib/standard.lib"});
    // A fatal failure in SetUp skips the test body, so no test looks up atoms in a model that
    // failed to load.
    ASSERT_FALSE(haverr()) << out;
    out = read({"seq", (dir / "p.seq").string()});
    ASSERT_FALSE(haverr()) << out;
  }
  static int at(const std::string& name, int res) { return iatom(name, iresid(res, "*", 2), 2); }
  static LArr only(std::initializer_list<int> atoms) {
    LArr m;
    m.alloc(telvadata.na);
    for (int a : atoms) m(a) = true;
    return m;
  }
};
std::filesystem::path Pairs::dir;

TEST_F(Pairs, SeliapWidensToGroupsAndDropsOthers) {
  struct Case {
    std::vector<std::string> names;
    int res;
    std::vector<std::string> want;
  } cases[] = {
      {{"HB2"}, 3, {"HB2", "HB3"}},
      {{"HA", "CA"}, 3, {}},
      {{"HG11"}, 2, {"QG1", "QG2", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23"}},
      {{"HA2", "HB3"}, 1, {"HA2", "HA3"}},  // GLY has no HB3: the name is skipped
  };
  for (const Case& c : cases) {
    LArr m;
    m.alloc(telvadata.na);
    for (const auto& n : c.names) {
      int a = at(n, c.res);
      if (a > 0) m(a) = true;
    }
    seliap(m);
    LArr want;
    want.alloc(telvadata.na);
    for (const auto& n : c.want) want(at(n, c.res)) = true;
    // Comparing every atom also catches extra selections, not just missing ones.
    for (int a = 1; a <= telvadata.na; ++a) EXPECT_EQ(m(a), want(a)) << c.names[0] << " atom " << a;
  }
}

TEST_F(Pairs, SwaconExchangesShiftsAndRestraintAtoms) {
  Telvadata& t = telvadata;
  t.npkl = 1;
  alopkl();
  // Each entry encodes its own atom number, so a value found later tells where it came from: atom
  // 12 starts with shift 6.0 and dshift 0.12.
  for (int a = 1; a <= t.na; ++a) t.iprot(a, 1) = a, t.shift(a, 1) = a * 0.5, t.dshift(a, 1) = a * 0.01;
  const int hb2 = at("HB2", 3), hb3 = at("HB3", 3), cb = at("CB", 3);
  const int qg1 = at("QG1", 2), qg2 = at("QG2", 2), cg1 = at("CG1", 2), cg2 = at("CG2", 2);
  const int hg11 = at("HG11", 2), hg21 = at("HG21", 2), ha = at("HA", 3);
  t.ndco = 3;
  alodco(3, 0);
  for (int r = 1; r <= 3; ++r) inidco(r), t.dco(r) = 5.0;
  t.idcoa(1, 1) = hb2, t.idcoa(2, 1) = ha;
  t.idcoa(1, 2) = hg11, t.idcoa(2, 2) = qg2;
  t.idcoa(1, 3) = ha, t.idcoa(2, 3) = cg1;
  // One member of each pair is enough to exchange both.
  LArr m = only({hb3, qg2});
  swacon(m);
  EXPECT_TRUE(m(hb3) && !m(hb2));  // the flags stay as given
  EXPECT_EQ(t.iprot(hb2, 1), hb3);
  EXPECT_EQ(t.iprot(hb3, 1), hb2);
  EXPECT_DOUBLE_EQ(t.shift(hb2, 1), hb3 * 0.5);
  EXPECT_DOUBLE_EQ(t.dshift(hb3, 1), hb2 * 0.01);
  EXPECT_EQ(t.iprot(cb, 1), cb);  // the common carbon exchanged with itself
  EXPECT_EQ(t.iprot(qg1, 1), qg2);
  EXPECT_EQ(t.iprot(cg1, 1), cg2);  // the heavy atoms of the methyl groups
  EXPECT_EQ(t.iprot(hg11, 1), hg11);  // only the representative pair and its carbons
  EXPECT_EQ(t.idcoa(1, 1), hb3);
  EXPECT_EQ(t.idcoa(2, 1), ha);
  // The restraint moves to the other methyl's proton although the shift entry of HG11 stayed in
  // place.
  EXPECT_EQ(t.idcoa(1, 2), hg21);
  EXPECT_EQ(t.idcoa(2, 2), qg1);
  EXPECT_EQ(t.idcoa(2, 3), cg1);  // carbons are outside the groups
  t.ndco = 0, t.npkl = 0;
}

}  // namespace
