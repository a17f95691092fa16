// Sequence file: the words of the reader and the writer's round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "files/coords.h"
#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// The small test library with a third type of a five-character name.
void load_library() {
  const char* src = std::getenv("DUOMARK_SOURCE");
  std::ifstream f(std::string(src ? src : "..") + "/tests/cases/read_library/mini.lib");
  std::stringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  size_t a = text.find("RESIDUE   ALA"), b = text.find("RESIDUE   GLY");
  std::string extra = text.substr(a, b - a);
  extra.replace(extra.find("ALA"), 5, "LONGA");
  text += "\n" + extra;
  Telvadata& t = telvadata;
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  std::istringstream in(text);
  getlib(in, 0);
  ASSERT_EQ(t.naa, 3);
}

bool read(const std::string& text) {
  clrerr();
  std::istringstream in(text);
  getseq(in);
  return !haverr();
}

class SeqFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_library(); }
};

TEST_F(SeqFile, NamesNumbersAndCisMarks) {
  struct Case {
    const char* text;
    std::vector<int> ir;
    std::vector<bool> cis;
    std::vector<std::string> names;
  } cases[] = {
      {"ALA GLY 10 ALA\n", {1, 10, 11}, {false, false, false}, {"ALA", "GLY", "ALA"}},
      {"ala\n# comment GLY\n gly 1234567\n", {1, 1234567}, {false, false}, {"ALA", "GLY"}},
      {"cALA 3 -2 GLY\nGLY\n", {-2, -1, 0}, {true, false, false}, {"ALA", "GLY", "GLY"}},
      {"cLONGA GLY 5\n", {1, 5}, {true, false}, {"LONGA", "GLY"}},
      {"ala\t1\r\nGly 2 # c\r\n\r\ncAla\t+10\r\n", {1, 2, 10}, {false, false, true}, {"ALA", "GLY", "ALA"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(read(c.text)) << c.text;
    const Telvadata& t = telvadata;
    ASSERT_EQ(t.nr, int(c.ir.size())) << c.text;
    for (int i = 1; i <= t.nr; ++i) {
      EXPECT_EQ(t.ir(i), c.ir[size_t(i - 1)]) << c.text;
      EXPECT_EQ(t.cis(i), c.cis[size_t(i - 1)]) << c.text;
      EXPECT_EQ(t.rnam(i), c.names[size_t(i - 1)]) << c.text;
      EXPECT_EQ(t.rid(i), std::to_string(t.ir(i)));
    }
    EXPECT_EQ(t.nlink0, 0);
  }
}

TEST_F(SeqFile, LinksAndFailures) {
  ASSERT_TRUE(read("ALA GLY ALA\nlink HA 1 HA 3\nlink HA 3 H 2\n"));
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.nlink0, 2);
  EXPECT_EQ(t.anam(t.ialink(1, 1)), "HA");
  EXPECT_EQ(t.ir(t.iar(t.ialink(1, 1))), 1);
  EXPECT_EQ(t.ir(t.iar(t.ialink(2, 1))), 3);
  EXPECT_EQ(t.anam(t.ialink(2, 2)), "H");
  testing::internal::CaptureStdout();
  for (const char* bad : {"ALA 5 GLY 5\n", "5 ALA\n", "ALA link GLY\n", "ALA\nlink HA 1 HA\n", "", "ALA BAD\n"}) {
    EXPECT_FALSE(read(bad)) << bad;
    EXPECT_EQ(telvadata.nr, 0) << bad;
  }
  testing::internal::GetCapturedStdout();
}

// A line is read whole, however long and however many words it holds: 150
// residues on one line of 600 characters, then a short line, then the first
// 50 residues again.
TEST_F(SeqFile, LongLine) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += i % 3 == 2 ? "GLY " : "ALA ";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(read(line + "\nGLY\n" + line.substr(0, 200) + "\n"));
  std::string out = testing::internal::GetCapturedStdout();
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.nr, 150 + 1 + 50);
  EXPECT_EQ(out, "");
  for (int i = 1; i <= 150; ++i) EXPECT_EQ(t.rnam(i), i % 3 == 0 ? "GLY" : "ALA") << i;
  EXPECT_EQ(t.ir(t.nr), t.nr);
}

// Residue numbers of any width the reader takes are written whole, in link
// lines too, and read back.
TEST_F(SeqFile, WideResidueNumbers) {
  ASSERT_TRUE(read("LONGA -99999 ALA 999999 cLONGA 100000\nlink HA -99999 HA 999999\n"));
  std::ostringstream out;
  ASSERT_TRUE(putseq(out, false));
  EXPECT_EQ(out.str(),
            "LONGA -99999\n"
            "ALA  999999\n"
            "cLONGA 100000\n"
            "\n"
            "link HA -99999 HA 999999\n");
  ASSERT_TRUE(read(out.str()));
  Telvadata& t = telvadata;
  ASSERT_EQ(t.nr, 3);
  EXPECT_EQ(t.ir(1), -99999);
  EXPECT_EQ(t.ir(2), 999999);
  EXPECT_EQ(t.ir(3), 100000);
  EXPECT_TRUE(t.cis(3));
  EXPECT_EQ(t.nlink0, 1);
  // Every number the reader takes, to both ends of the 32-bit range, is
  // written whole and reads back to itself, in link lines too.
  for (int v : {1000000, -100000, 1234567, 2147483647, -2147483647 - 1}) {
    ASSERT_TRUE(read("LONGA -99999 ALA 999999 cLONGA 100000\nlink HA -99999 HA 999999\n"));
    telvadata.ir(2) = v;
    std::ostringstream written;
    clrerr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(putseq(written, false)) << v;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << v;
    EXPECT_FALSE(haverr());
    EXPECT_EQ(written.str(), "LONGA -99999\nALA  " + std::to_string(v) +
                                 "\ncLONGA 100000\n\nlink HA -99999 HA " + std::to_string(v) + "\n")
        << v;
    ASSERT_TRUE(read(written.str())) << written.str();
    EXPECT_EQ(t.nr, 3);
    EXPECT_EQ(t.ir(1), -99999);
    EXPECT_EQ(t.ir(2), v);
    EXPECT_EQ(t.ir(3), 100000);
  }
  clrerr();
}

// After number 2147483647 the next residue cannot take the number after it:
// it needs a number of its own, on its line or a later one.
TEST_F(SeqFile, NoNumberPastTheLargest) {
  const struct {
    const char* text;
    bool ok;
    int last;
    int line;  // the line a refusal names
  } cases[] = {
      {"GLY 2147483647 ALA -5\n", true, -5, 0},
      {"GLY 2147483647 ALA\n-2147483648\n", true, -2147483647 - 1, 0},
      {"GLY 2147483647 ALA\n", false, 0, 1},
      {"GLY 2147483647\nALA GLY 7\n", false, 0, 2},
      {"GLY 2147483647 ALA\nlink HA 2147483647 HA 1\n", false, 0, 1},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    const bool ok = read(c.text);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok) << c.text << out;
    if (c.ok) {
      ASSERT_EQ(telvadata.nr, 2) << c.text;
      EXPECT_EQ(telvadata.ir(1), 2147483647) << c.text;
      EXPECT_EQ(telvadata.ir(2), c.last) << c.text;
    } else {
      EXPECT_EQ(telvadata.nr, 0) << c.text;
      EXPECT_NE(out.find("Cannot read line " + std::to_string(c.line) + ":"), std::string::npos) << c.text << out;
    }
  }
  clrerr();
}

TEST_F(SeqFile, WrittenSequenceReadsBack) {
  const std::string text = "ALA 1 cGLY 2 cLONGA 10 GLY 10000 LONGA 20000\nlink HA 1 HA 10\n";
  ASSERT_TRUE(read(text));
  std::ostringstream out, pure;
  putseq(out, false);
  putseq(pure, true);
  EXPECT_EQ(out.str(),
            "ALA      1\n"
            "cGLY     2\n"
            "cLONGA   10\n"
            "GLY  10000\n"
            "LONGA 20000\n"
            "\n"
            "link HA 1 HA 10\n");
  EXPECT_EQ(pure.str(), "ALA      1\nGLY      2\nLONGA   10\nGLY  10000\nLONGA 20000\n");
  ASSERT_TRUE(read(out.str()));
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.nr, 5);
  EXPECT_EQ(t.rnam(3), "LONGA");
  EXPECT_TRUE(t.cis(3));
  EXPECT_EQ(t.ir(5), 20000);
  EXPECT_EQ(t.nlink0, 1);
}

// A PDB atom record of residue `name` `num` in chain `chain`.
std::string atom(const char* name, char chain, int num) {
  char buf[100];
  std::snprintf(buf, sizeof buf, "ATOM      1  CA  %-4s%c%4d       1.000   2.000   3.000  1.00  0.00\n",
                name, chain, num);
  return buf;
}

TEST_F(SeqFile, SequenceOfStructureFiles) {
  const std::string pdb = "HEADER    TEST\n" + atom("ALA", 'A', 1) + atom("ALA", 'A', 1) +
                          "HETATM    1  O   HOH A   9\n" + atom("GLY", 'A', 2) + atom("ALA", 'B', 1) +
                          atom("GLY", 'B', 2) + atom("ALA", 'A', 1) + atom("GLY", 'C', 7);
  struct Case {
    int format;
    std::string text, chains;
    std::vector<int> ir;
  } cases[] = {
      {3, pdb, "first", {1, 2}},
      {2, pdb, "*", {1, 2, 101, 102}},
      {3, pdb, "B", {1, 2}},
      {3, atom("ALA", ' ', 5) + "ENDMDL\n" + atom("GLY", ' ', 6), "all", {5}},
      {0, "# f = 1.0\n  1 ALA -60.0\n  2 GLY 50\n# next structure\n  3 ALA\n", "", {1, 2}},
      // A lower number not read before (a chain after a linker numbered
      // past it) goes on; the next structure begins at a number read before.
      {1, "head\nhead\nhead\n1 N 4 ALA 0 0 0\n2 N 9 GLY 0 0 0\n3 N 5 ALA 0 0 0\n1 N 4 ALA 0 0 0\n", "",
       {4, 9, 5}},
      {1, "head\nhead\nhead\n1 N 4 ALA 0 0 0\n2 CA 4 ALA 0 0 0\n3 N 5 GLY 0 0 0\n1 N 4 ALA 0 0 0\n", "",
       {4, 5}},
  };
  for (const Case& c : cases) {
    clrerr();
    std::istringstream in(c.text);
    extseq(in, c.format, c.chains);
    ASSERT_FALSE(haverr()) << c.text;
    const Telvadata& t = telvadata;
    ASSERT_EQ(t.nr, int(c.ir.size())) << c.format << " " << c.chains;
    for (int i = 1; i <= t.nr; ++i) EXPECT_EQ(t.ir(i), c.ir[size_t(i - 1)]) << c.format << " " << c.chains;
  }
  EXPECT_EQ(telvadata.rid(2), "A5");
  // A chain of a small letter reads as one of a capital letter does; one
  // whose identifier is a digit makes no residue: it is passed over and named.
  std::istringstream lower(atom("ALA", 'a', 1));
  extseq(lower, 3, "first");
  EXPECT_FALSE(haverr());
  ASSERT_EQ(telvadata.nr, 1);
  EXPECT_EQ(telvadata.rid(1), "a1");
  testing::internal::CaptureStdout();
  std::istringstream digit(atom("ALA", '1', 1));
  extseq(digit, 3, "first");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(haverr());
  EXPECT_NE(out.find("Chain 1 of the file not read into the sequence"), std::string::npos) << out;
  EXPECT_EQ(telvadata.nr, 0);
  std::istringstream mixed(atom("ALA", 'A', 1) + atom("GLY", 'a', 1) + atom("GLY", '1', 2) + atom("GLY", 'B', 1));
  testing::internal::CaptureStdout();
  extseq(mixed, 3, "*");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(haverr());
  ASSERT_EQ(telvadata.nr, 3);
  EXPECT_EQ(telvadata.rid(2), "a1");
  EXPECT_EQ(telvadata.ir(2), 101);
  EXPECT_EQ(telvadata.rid(3), "B1");
  EXPECT_EQ(telvadata.ir(3), 201);
}

// Records of a blank chain column told apart by segment identifier alone:
// each segment is a chain, whether or not its numbers repeat another's.
TEST_F(SeqFile, SegmentsOfABlankChainColumnAreChains) {
  auto seg = [](const char* name, int num, const char* id) {
    std::string l = atom(name, ' ', num);
    l.pop_back();
    l.resize(72, ' ');
    return l + id + "\r\n";
  };
  struct Case {
    std::string text, chains;
    std::vector<std::string> rid;
  };
  const std::string apart = seg("ALA", 1, "PROA") + seg("GLY", 2, "PROA") + seg("ALA", 3, "PROB") + seg("GLY", 4, "PROB");
  const Case cases[] = {
      {apart, "*", {"A1", "A2", "B3", "B4"}},
      {apart, "first", {"A1", "A2"}},
      {apart, "PROB", {"B3", "B4"}},
      {apart, "PROB,PROA", {"A1", "A2", "B3", "B4"}},
      // Single letters are kept, in the order the segments come.
      {seg("ALA", 1, "L") + seg("GLY", 2, "L") + seg("ALA", 1, "H"), "*", {"L1", "L2", "H1"}},
      {seg("ALA", 1, "L") + seg("GLY", 2, "L") + seg("ALA", 1, "H"), "H", {"H1"}},
      // One segment is one chain, A.
      {seg("ALA", 1, "PROA") + seg("GLY", 2, "PROA"), "*", {"A1", "A2"}},
  };
  for (const Case& c : cases) {
    clrerr();
    std::istringstream in(c.text);
    testing::internal::CaptureStdout();
    extseq(in, 2, c.chains);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(haverr()) << c.chains;
    ASSERT_EQ(telvadata.nr, int(c.rid.size())) << c.chains;
    for (int i = 1; i <= telvadata.nr; ++i) EXPECT_EQ(telvadata.rid(i), c.rid[size_t(i - 1)]) << c.chains;
  }
}

// Records of neither chain letter nor segment identifier, parted by TER:
// numbers that come again after a TER within a model begin another chain;
// without MODEL records only under another residue name, the same name
// being the next model. The chain column takes the letters; nothing else.
TEST_F(SeqFile, ChainsPartedByTerAloneTakeLetters) {
  const std::string ter = "TER\r\n", model = "MODEL        1\n", endmdl = "ENDMDL\n";
  auto a = [](const char* name, int num) { return atom(name, ' ', num); };
  auto het = [](const char* name, int num) {
    std::string l = atom(name, ' ', num);
    return l.replace(0, 6, "HETATM");
  };
  // A record of residue `num` at x (the others lie at 1, 2, 3).
  auto at = [](const char* name, int num, double x) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM      1  CA  %-4s %4d    %8.3f   2.000   3.000  1.00  0.00\n", name, num, x);
    return std::string(buf);
  };
  struct Case {
    std::string text, letters, chains;  // chains: column 22 of the ATOM records, in order
  } cases[] = {
      {model + a("ALA", 1) + a("GLY", 2) + ter + a("ALA", 1) + a("GLY", 2) + ter + endmdl, "AB", "AABB"},
      {a("ALA", 1) + a("GLY", 2) + ter + a("SER", 1) + ter + a("LYS", 1), "ABC", "AABC"},
      // The first residue again under its name: the next model, no chain.
      {a("ALA", 1) + a("GLY", 2) + ter + a("ALA", 1) + a("GLY", 2), "", "    "},
      {a("ALA", 1) + ter + a("SER", 1) + ter + a("ALA", 1) + ter + a("SER", 1), "AB", "ABAB"},
      // Numbers running on after a TER, or coming again without one.
      {model + a("ALA", 1) + ter + a("GLY", 2) + endmdl, "", "  "},
      {model + a("ALA", 1) + a("GLY", 2) + a("ALA", 1) + endmdl, "", "   "},
      // Letters or segment identifiers of the file's own are kept.
      {model + atom("ALA", 'A', 1) + ter + atom("ALA", 'A', 1) + endmdl, "", "AA"},
      // An ion or ligand after a TER, numbered past the next chain's first
      // residue, stays with the chain before: the numbers that come again
      // begin chain B (the HETATM records keep chain A, see below).
      {a("LEU", 1) + ter + het("ZN", 5) + a("GLU", 1), "AB", "AB"},
      {a("LEU", 1) + het("NA", 7) + ter + het("SO4", 8) + het("SO4", 8) + het("SO4", 8) + a("GLU", 1) + ter +
           het("ZN", 9) + a("SER", 1) + a("GLY", 2),
       "ABC", "ABCC"},
      // A capping group numbered up to the next chain's first residue opens it.
      {a("LEU", 1) + a("GLY", 2) + ter + het("ACE", 0) + a("GLU", 1), "AB", "AAB"},
      // The first residue again, but beside the first chain: a homodimer.
      {a("ALA", 1) + a("GLY", 2) + ter + at("ALA", 1, 30.0) + at("GLY", 2, 30.0), "AB", "AABB"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(corfield::letter_ter_chains(text), c.letters) << c.text;
    std::string chains, hets;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, 4, "ATOM") == 0) chains += l[21];
      if (l.compare(0, 6, "HETATM") == 0) hets += l[21];
    }
    EXPECT_EQ(chains, c.chains) << c.text;
    // Ions and ligands stay with the chain before their TER; a cap opens the next.
    if (c.text.find("ZN") != std::string::npos && c.text.find("GLU") != std::string::npos && c.letters == "AB")
      EXPECT_EQ(hets, "A") << c.text;
    if (c.text.find("SO4") != std::string::npos) EXPECT_EQ(hets, "AAAAB") << c.text;
    if (c.text.find("ACE") != std::string::npos) EXPECT_EQ(hets, "B") << c.text;
    EXPECT_EQ(text.size(), c.text.size());
  }
}

// A chain keeps its numbers when they all lie above those of the chains
// before it (as in a file this program wrote); otherwise it is raised from
// the previous residue's number, or past the largest number before it where
// that is not enough. Every number then stays unique.
TEST_F(SeqFile, ChainNumbersRaisedOnlyWhereTheyWouldCollide) {
  struct Case {
    std::vector<std::pair<char, int>> records;
    std::vector<int> ir;
  } cases[] = {
      {{{'A', 1}, {'A', 2}, {'B', 1}, {'B', 2}}, {1, 2, 101, 102}},
      {{{'A', 1}, {'A', 2}, {'B', 11}, {'B', 12}}, {1, 2, 11, 12}},
      {{{'A', 1}, {'A', 2}, {'B', 101}, {'B', 102}}, {1, 2, 101, 102}},
      {{{'A', 1}, {'B', 1}, {'C', 1}}, {1, 101, 201}},
      {{{'A', 1}, {'B', 101}, {'C', 201}}, {1, 101, 201}},
      {{{'A', 1}, {'A', 2}, {'B', 2}, {'B', 3}}, {1, 2, 102, 103}},
      {{{'A', 1}, {'A', 2}, {'B', 3}, {'C', 2}}, {1, 2, 3, 102}},
      {{{'A', 11}, {'A', 12}, {'B', 1}}, {11, 12, 101}},
      {{{'A', 98}, {'A', 99}, {'B', -5}, {'B', -4}}, {98, 99, 195, 196}},
      {{{'A', 500}, {'A', 1}, {'B', 1}}, {500, 1, 501}},
      {{{'A', 1}, {'B', 3}, {'A', 2}}, {1, 3, 102}},
      // Near the top of the four digits of a PDB file: numbered on just past.
      {{{'A', 9901}, {'A', 9902}, {'B', 9901}, {'B', 9902}}, {9901, 9902, 9903, 9904}},
      {{{'A', 9801}, {'B', 9801}, {'C', 9801}}, {9801, 9802, 9803}},
  };
  for (const Case& c : cases) {
    clrerr();
    std::string text;
    for (const auto& [chain, num] : c.records) text += atom("ALA", chain, num);
    std::istringstream in(text);
    extseq(in, 3, "*");
    ASSERT_FALSE(haverr()) << text;
    const Telvadata& t = telvadata;
    ASSERT_EQ(t.nr, int(c.ir.size())) << text;
    for (int i = 1; i <= t.nr; ++i) EXPECT_EQ(t.ir(i), c.ir[size_t(i - 1)]) << text;
  }
  // Past 9999 even so: refused, no sequence.
  clrerr();
  std::istringstream in(atom("ALA", 'A', 9998) + atom("ALA", 'A', 9999) + atom("ALA", 'B', 9999));
  testing::internal::CaptureStdout();
  extseq(in, 3, "*");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(haverr());
  EXPECT_EQ(telvadata.nr, 0);
  EXPECT_NE(out.find("Chain B 9999 cannot be numbered on past 9999"), std::string::npos) << out;
}

}  // namespace
