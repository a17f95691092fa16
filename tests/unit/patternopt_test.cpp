// Tests of the labelling-pattern optimiser: the choice generator and counts,
// the stretch count and selection routines, the transfer-pattern parser and
// list automaton, the record ring queue and the peak simulator's checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "labelling/labutil.h"
#include "labelling/patternopt.h"
#include "labelling/simpeaks.h"
#include "labelling/transferlib.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "tests/unit/capture.h"

namespace {

// Gives one character per entry, which works only for values 0 to 9; the choice vectors hold just
// 0 and 1.
std::string bits(const std::vector<int>& c) {
  std::string s;
  for (int v : c) s += char('0' + v);
  return s;
}

// Starts with the m ones at the left and records the vector after each step, so the starting
// choice itself appears only once the sequence has come round to it.
std::vector<std::string> steps(int n, int m, int count) {
  std::vector<int> c(n, 0);
  for (int i = 0; i < m; ++i) c[i] = 1;
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) {
    comblib::nxcbn(n, m, c.data());
    out.push_back(bits(c));
  }
  return out;
}

TEST(Comblib, NxcbnSequences) {
  // There are 10 ways to choose 2 of 5, so the tenth step is back at the start, 11000.
  EXPECT_EQ(steps(5, 2, 10), (std::vector<std::string>{"10100", "10010", "10001", "00011", "00110",
                                                       "00101", "01100", "01010", "01001", "11000"}));
  EXPECT_EQ(steps(3, 1, 3), (std::vector<std::string>{"001", "010", "100"}));
}

TEST(Comblib, NxcbnVisitsEveryChoiceOnce) {
  // The counts are the binomial coefficients, for example 8 x 7 x 6 / 6 = 56 for 3 out of 8.
  struct Case {
    int n, m, count;
  } cases[] = {{20, 6, 38760}, {7, 6, 7}, {7, 1, 7}, {8, 3, 56}, {9, 4, 126}};
  for (const Case& c : cases) {
    std::vector<int> v(c.n, 0);
    for (int i = 0; i < c.m; ++i) v[i] = 1;
    const std::string start = bits(v);
    std::set<std::string> seen;
    for (int k = 0; k < c.count; ++k) {
      std::string before = bits(v);
      comblib::nxcbn(c.n, c.m, v.data());
      std::string after = bits(v);
      int changed = 0;
      for (int i = 0; i < c.n; ++i) changed += before[i] != after[i];
      // Each step moves a single one to a free place, so exactly two positions differ: one cleared
      // and one set.
      ASSERT_EQ(changed, 2) << c.n << " " << c.m << " step " << k;
      seen.insert(after);
    }
    // As many different vectors as steps means that none was repeated; ending on the start shows
    // that the sequence is a cycle and can be entered at any choice.
    EXPECT_EQ(int(seen.size()), c.count) << c.n << " " << c.m;
    EXPECT_EQ(bits(v), start) << c.n << " " << c.m;
  }
}

TEST(Comblib, NxcbnLeavesTrivialChoices) {
  // With none or all chosen there is only one choice, so a step has nowhere to go and must leave
  // the vector alone.
  std::vector<int> a = {0, 0, 0}, b = {1, 1, 1};
  comblib::nxcbn(3, 0, a.data());
  comblib::nxcbn(3, 3, b.data());
  EXPECT_EQ(bits(a), "000");
  EXPECT_EQ(bits(b), "111");
}

TEST(Comblib, Counts) {
  // binomial changes its second argument: it uses the smaller of k and n - k, so 7 out of 10
  // becomes 3 and the caller sees that. Pass a copy if the old value is still needed.
  int k = 7;
  EXPECT_EQ(comblib::binomial(10, k), 120);
  EXPECT_EQ(k, 3);
  k = 6;
  // Choosing more than there are gives 0 and leaves k as it was.
  EXPECT_EQ(comblib::binomial(5, k), 0);
  EXPECT_EQ(k, 6);
  k = 6;
  EXPECT_EQ(comblib::binomial(20, k), 38760);
  EXPECT_EQ(comblib::ntiefk(5, 2), 10);
  // Unlike binomial, ntiefk gives 1 here although k is greater than n, so the two cannot be
  // exchanged freely.
  EXPECT_EQ(comblib::ntiefk(0, 3), 1);
  EXPECT_EQ(comblib::ntiefk(20, 6), 38760);
  EXPECT_EQ(comblib::ntiefk(7, 0), 1);
  EXPECT_EQ(comblib::factorial(0), 1);
  // 12! is the largest factorial that fits into a signed 32-bit number.
  EXPECT_EQ(comblib::factorial(12), 479001600);
  // 13! = 6227020800 wraps to 6227020800 - 2^32
  EXPECT_EQ(comblib::factorial(13), 1932053504);
  // 20 x 19 x ... x 12 wraps past 2^31 without a trap
  (void)comblib::ntiefk(20, 9);
}

TEST(Comblib, Testcombi) {
  Capture c;
  comblib::testcombi();
  std::string s = c.str();
  EXPECT_NE(s.find("nxcbn: m="), std::string::npos);
  EXPECT_NE(s.find(" 1  0  0 \n"), std::string::npos);
  EXPECT_NE(s.find(" 0  0  3 \n"), std::string::npos);
}

TEST(Labsel, Buildoutput) {
  std::string line = "GLY  ", marks = "-";
  // Mode 0 drops trailing blanks before it joins the names and adds a star to the marks when the
  // flag is set.
  labsel::buildoutput("ALA  ", true, 0, line, marks);
  EXPECT_EQ(line, "GLYALA");
  EXPECT_EQ(marks, "-*");
  // Mode 2 also appends the name but leaves the marks untouched.
  labsel::buildoutput("SER", false, 2, line, marks);
  EXPECT_EQ(line, "GLYALASER");
  EXPECT_EQ(marks, "-*");
  // Mode 1 throws the old line away and starts a new one with the name padded to five characters,
  // blue when the flag is set and black otherwise.
  labsel::buildoutput("ALA", true, 1, line, marks);
  EXPECT_EQ(line, "<font color=blue>ALA  </font>");
  EXPECT_EQ(marks, "-*");
  labsel::buildoutput("ALA", false, 1, line, marks);
  EXPECT_EQ(line, "<font color=black>ALA  </font>");
  // 1999 characters plus a name of three would make 2002; the line is cut at 2000.
  std::string big(1999, 'x');
  labsel::buildoutput("ALA", true, 0, big, marks);
  EXPECT_EQ(big.size(), 2000u);
}

TEST(Labsel, Normreals) {
  // telvadata is shared by all tests, so the number of types is put back below.
  int keep = telvadata.naa;
  telvadata.naa = 21;
  // The divisor is 21.1 in single precision widened to double. The next check makes sure that it
  // is not computed in double, which would change the last digits.
  EXPECT_EQ(labsel::normreals(1, 21), 1.0 / double(21.1f));
  EXPECT_NE(labsel::normreals(1, 21), 1.0 / 21.1);
  EXPECT_EQ(labsel::normreals(3, 0), 0.0);
  telvadata.naa = keep;
  EXPECT_FALSE(labsel::is_data_in());
}

TEST(Bestsampling, RingKeepsTheLastTen) {
  bestsampling::ring r;
  bestsampling::initsamples(r);
  // Thirteen records go into ten slots, so 11, 12 and 13 overwrite the first three while slot 4
  // still holds record 4.
  for (int s = 1; s <= 13; ++s) {
    int t[6] = {s, s, s, s, s, s};
    bestsampling::storebest(t, s * 1.5, s, r);
  }
  int t[6];
  bestsampling::getsamples(1, t, r);
  EXPECT_EQ(t[0], 11);
  bestsampling::getsamples(3, t, r);
  EXPECT_EQ(t[5], 13);
  bestsampling::getsamples(4, t, r);
  EXPECT_EQ(t[0], 4);
  // getsamples counts slots from 1, the array from 0, so this is the third slot again. Its count
  // is the third argument of storebest, not the score of 19.5.
  EXPECT_EQ(r.slot[2].count, 13.0);
}

// Root of the source tree: taken from the environment, else the parent of the working directory,
// so without the variable the place from which the tests are started matters.
std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

std::string run(void (*f)(Words&, int&, int), const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  // The handler gets a word list of full length, as a command would, with the number of real words
  // passed separately.
  par.resize(kMaxWords);
  int count = int(words.size());
  Capture c;
  // Cleared before the call and not after it, so that the caller can ask haverr() how the command
  // went.
  clrerr();
  f(par, count, kWordLen);
  return c.str();
}

// A molecule of the standard library built from a sequence text.
struct Molecule : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    // The process number keeps test programs that run at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("patternopt_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "lib");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  // Reads the library before the sequence, which is built from it. A failed ASSERT here leaves
  // only this function; the calling test carries on.
  void load(const std::string& seq) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read back.
    std::ofstream(dir / "m.seq") << seq;
    std::string out = run(readf, {"lib", source() + "/lib/standard.lib"});
    ASSERT_FALSE(haverr()) << out;
    out = run(readf, {"seq", (dir / "m.seq").string()});
    ASSERT_FALSE(haverr()) << out;
  }
  static std::string text(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};
std::filesystem::path Molecule::dir;

// Type number of ALA in the standard library; the list of types 1 to 6 expected from combopti
// further down begins with it.
int ala() { return 1; }

// A suite name of its own: another file's tests use the name Molecule.
using PatternMolecule = Molecule;

TEST_F(PatternMolecule, StretchOfThreeWithK1) {
  load("GLY 1\nGLY 2\nALA 3\nALA 4\nALA 5\nGLY 6\n");
  Capture c;
  // The same type given seven times must not count a residue more than once: the three ALA make 3.
  int n = patternopt::stretchcount(ala(), ala(), ala(), ala(), ala(), ala(), ala(), true, 1);
  EXPECT_EQ(n, 3);
  EXPECT_NE(c.str().find("<p><font face=courier>GGAAAG\n"), std::string::npos) << c.str();
  EXPECT_NE(c.str().find("<br>---**-</font>\n"), std::string::npos) << c.str();
  // A stretch has to be longer than k, so k = 1 gives a minimum of 2.
  EXPECT_NE(c.str().find("<p>minimum length of a stretch:           2 <br>"), std::string::npos);
}

TEST_F(PatternMolecule, StretchCounts) {
  load("GLY 1\nALA 2\nALA 3\nGLY 4\nALA 5\nALA 6\nALA 7\n");
  struct Case {
    int k, total;
    std::string marks;
  } cases[] = {
      {1, 5, "--*--**"},  // the stretch at the end counts
      {2, 3, "-----**"},  // a stretch of k residues adds nothing
      {3, 0, "-------"},  // the short stretch at the end is shown in full
  };
  // The sequence is GAAGAAA. With k = 1 both stretches count, 2 + 3 = 5; with k = 2 only the one
  // of three; with k = 3 neither. The first residue of a counted stretch is marked with a dash
  // whatever k is.
  for (const Case& k : cases) {
    Capture c;
    int n = patternopt::stretchcount(ala(), ala(), ala(), ala(), ala(), ala(), ala(), true, k.k);
    EXPECT_EQ(n, k.total) << k.k;
    EXPECT_NE(c.str().find("<br>" + k.marks + "</font>"), std::string::npos) << c.str();
    // Without display and with the unused types at 0 the total must be the same, so type 0 may not
    // match a residue.
    EXPECT_EQ(patternopt::stretchcount(ala(), 0, 0, 0, 0, 0, 0, false, k.k), k.total);
  }
  // Blanks at the end of the name are ignored, but case and extra letters matter.
  EXPECT_TRUE(labsel::check_if_as_in_seq("ALA  "));
  EXPECT_TRUE(labsel::check_if_as_in_seq("ALA"));
  EXPECT_FALSE(labsel::check_if_as_in_seq("ala"));
  EXPECT_FALSE(labsel::check_if_as_in_seq("ALAX"));
}

TEST_F(PatternMolecule, LongSequenceDisplayIsWhole) {
  load("ALA 1\n");
  // The stretch count reads only the residue names: a long sequence of names
  // stands in for a built molecule.
  Telvadata& t = telvadata;
  // The real names and count are set aside, because only these two are replaced and the rest of
  // the molecule still belongs to the short sequence.
  SArr keep = t.rnam;
  int nr = t.nr;
  t.rnam.alloc(2100);
  for (int i = 1; i <= 2100; ++i) t.rnam(i) = i % 3 ? "ALA" : "GLY";
  t.nr = 2100;
  Capture c;
  int n = patternopt::stretchcount(ala(), 0, 0, 0, 0, 0, 0, true, 1);
  t.rnam = keep, t.nr = nr;
  // Every third residue is GLY, so there are 700 stretches of two ALA, 1400 residues in all.
  EXPECT_EQ(n, 1400);
  std::string seq, marks;
  // Each stretch ALA ALA shows its first residue as "-", like the glycine.
  for (int i = 1; i <= 2100; ++i) seq += i % 3 ? "A" : "G", marks += i % 3 == 2 ? "*" : "-";
  // 2100 letters exceed the 2000 at which buildoutput cuts a line, so this fails if the display is
  // put together in one such line.
  const std::string s = c.str();
  EXPECT_NE(s.find(" <p><font face=courier>" + seq + "\n"), std::string::npos);
  EXPECT_NE(s.find(" <br>" + marks + "</font>\n"), std::string::npos);
}

// Residues in stretches of at least k+1 labelled residues, written anew.
int brute(const std::vector<int>& types, const std::set<int>& on, int k) {
  int total = 0, len = 0;
  // Runs one step past the last residue, so that a stretch reaching the end is closed and counted
  // like the others.
  for (size_t i = 0; i <= types.size(); ++i) {
    if (i < types.size() && on.count(types[i])) {
      ++len;
      continue;
    }
    if (len >= k + 1) total += len;
    len = 0;
  }
  return total;
}

TEST_F(PatternMolecule, ComboptiFindsTheBruteForceMaximum) {
  std::ifstream in(source() + "/tests/cases/lab_fixedlabeling/ubq.seq");
  std::stringstream s;
  s << in.rdbuf();
  load(s.str());
  // Turns the sequence into type numbers by looking up each name and taking the first match. A
  // name that is not found adds no entry, which would join its neighbours into one stretch.
  std::vector<int> types;
  for (int i = 1; i <= telvadata.nr; ++i)
    for (int t = 1; t <= telvadata.naa; ++t)
      if (telvadata.aanam(t) == telvadata.rnam(i)) {
        types.push_back(t);
        break;
      }
  for (int k = 1; k <= 2; ++k) {
    int best = 0;
    std::vector<int> c(20, 0);
    for (int i = 0; i < 6; ++i) c[i] = 1;
    // 38760 is the number of ways to choose 6 out of 20, so the loop visits each choice once, the
    // starting one last.
    for (int step = 0; step < 38760; ++step) {
      comblib::nxcbn(20, 6, c.data());
      std::set<int> on;
      for (int i = 0; i < 20; ++i)
        if (c[i]) on.insert(i + 1);
      best = std::max(best, brute(types, on, k));
    }
    Capture cap;
    bool st = true, no = false;
    int kk = k;
    patternopt::combopti(st, no, no, kk);
    std::string out = cap.str();
    size_t h = out.find("<h2>max labeling</h2>");
    ASSERT_NE(h, std::string::npos);
    // The score stands after the first paragraph mark that follows the heading and its closing
    // font tag. The mark with its line break is four characters long, hence p + 4.
    size_t p = out.find("<p>\n", out.find("</font>", h));
    double shown = std::stod(out.substr(p + 4));
    EXPECT_EQ(shown, best) << "k = " << k;
  }
  // The search selects atoms while it works and has to leave none of them selected.
  for (int a = 1; a <= telvadata.na; ++a) EXPECT_FALSE(telvadata.asel(a));
  // Both terms off: every choice scores 1 and replaces the best, so the last
  // choice, types 1 to 6, is the best and all ten slots are written.
  Capture cap;
  bool no = false;
  int k = 1;
  patternopt::combopti(no, no, no, k);
  std::string out = cap.str();
  // The choice sequence is a cycle that ends where it began, on the first six types.
  EXPECT_NE(out.find("<h2>max labeling</h2>\n ALA  ARG  ASN  ASP  CYS  CYSS \n"), std::string::npos);
  size_t a = out.find("<pre>\n"), b = out.find("</pre>");
  // Skips the six characters of the opening tag and its line break, leaving just the stored
  // records, one per line.
  std::string ring = out.substr(a + 6, b - a - 6);
  EXPECT_EQ(std::count(ring.begin(), ring.end(), '\n'), 10);
  size_t ones = 0;
  for (size_t at = ring.find(" 1.00000000 0.00000000\n"); at != std::string::npos;
       at = ring.find(" 1.00000000 0.00000000\n", at + 1))
    ++ones;
  EXPECT_EQ(ones, 10u);
}

// ---- transfer patterns ----

parserclass::parser parse(const std::string& file, const std::string& body, bool& ok,
                          std::string& out) {
  // The file has to be written and closed before the parser opens it, which the temporary stream
  // ensures.
  std::ofstream(file) << body;
  listautomatclass::automat def;
  parserclass::parser p;
  Capture c;
  clrerr();
  // initparser must come first: it gives the parser its file and the empty automaton that
  // parsefile builds on.
  parserclass::initparser(file, def, p);
  ok = parserclass::parsefile(p);
  out = c.str();
  return p;
}

TEST_F(PatternMolecule, ParserBuildsAutomata) {
  load("ALA 1\n");
  const int hali = 2, hami = 3, nami = 11;
  std::string file = (dir / "pat.lib").string(), out;
  bool ok;
  // The text mixes the special forms: a comment and an empty line, a group in braces, an unknown
  // and an empty node name, a Windows line end, a pattern name that is too long and one that is
  // missing.
  auto p = parse(file,
                 "COSY:H_ALI.1-H_ALI.2\n"
                 "# comment\n"
                 "\n"
                 "X:H_AMI.{1,2}-N_AMI.3\n"
                 "NOE:QQ.1-C_ALI.0-.2\r\n"
                 "ABCDEFGHIJKL:H_AMI.1\n"
                 "N_AMI.2-H_AMI.1\n",
                 ok, out);
  ASSERT_TRUE(ok) << out;
  ASSERT_EQ(parserclass::npatterns(p), 5);
  EXPECT_EQ(p.count, 8);  // lines read plus one
  // Names are kept at exactly ten characters, filled with blanks or cut off, so a comparison has
  // to treat the wanted name in the same way.
  EXPECT_EQ(p.names[0], "COSY      ");
  EXPECT_EQ(p.names[3], "ABCDEFGHIJ");
  EXPECT_EQ(p.names[4], "          ");
  // Comments and empty lines give no pattern but are still counted, so that messages point to the
  // right place in the file.
  EXPECT_EQ(p.lines, (std::vector<int>{1, 4, 5, 6, 7}));
  auto a = parserclass::getautomat(1, p);
  // Nodes count from 1 while the dimensions of a node count from 0, and a zero follows the last
  // dimension in use.
  EXPECT_EQ(a.depth, 2);
  EXPECT_EQ(a.types[1], hali);
  EXPECT_EQ(a.types[2], hali);
  EXPECT_EQ(a.vectors[1][0], 1);
  EXPECT_EQ(a.vectors[2][0], 2);
  EXPECT_EQ(a.vectors[2][1], 0);
  a = parserclass::getautomat(2, p);
  EXPECT_EQ(a.types[1], hami);
  EXPECT_EQ(a.types[2], nami);
  EXPECT_EQ((std::vector<int>(a.vectors[1].begin(), a.vectors[1].begin() + 3)), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ((std::vector<int>(a.vectors[2].begin(), a.vectors[2].begin() + 3)), (std::vector<int>{3, 2, 0}));
  EXPECT_NE(out.find("Crosspeak detected\n H_AMI.1-N_AMI.3\n parser:"), std::string::npos) << out;
  a = parserclass::getautomat(3, p);
  EXPECT_EQ(a.depth, 3);
  EXPECT_EQ(a.types[1], 51);  // unknown names match anything
  EXPECT_EQ(a.types[3], 51);
  // A dimension written as 0 is stored as -1, since 0 already marks an unused entry.
  EXPECT_EQ(a.vectors[2][0], -1);
  // Patterns count from 1; number 0 yields an automaton without nodes.
  EXPECT_EQ(parserclass::getautomat(0, p).depth, 0);
}

TEST_F(PatternMolecule, ParserErrorsNameFileAndLine) {
  load("ALA 1\n");
  std::string file = (dir / "bad.lib").string();
  struct Case {
    // The cases cover a missing dot, an open or empty group, digits without a comma, a comma too
    // many and a missing digit. The last one starts with two empty lines to show that they are
    // counted.
    std::string body, message;
  } cases[] = {
      {"A:H_AMI.1\nB:H_AMI\n", "line 2: node \"H_AMI\" without \".\"."},
      {"A:H_AMI.{1,2-N_AMI.1\n", "line 1: cross-peak group without \"}\"."},
      {"A:H_AMI.{}-N_AMI.1\n", "line 1: empty cross-peak group."},
      {"A:H_AMI.{12}-N_AMI.1\n", "is not a list of digits."},
      {"A:H_AMI.{1,2,}-N_AMI.1\n", "is not a list of digits."},
      {"\n\nA:H_AMI. \n", "line 3: node \"H_AMI\" has no digit after \".\"."},
  };
  for (const Case& c : cases) {
    bool ok;
    std::string out;
    parse(file, c.body, ok, out);
    EXPECT_FALSE(ok) << c.body;
    EXPECT_TRUE(haverr());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find(file), std::string::npos) << out;
  }
  bool ok;
  std::string out;
  // The helper above would write the file again, so the missing file is tested with direct calls.
  std::filesystem::remove(file);
  listautomatclass::automat def;
  parserclass::parser p;
  {
    Capture c;
    clrerr();
    parserclass::initparser(file, def, p);
    ok = parserclass::parsefile(p);
    out = c.str();
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("cannot be opened"), std::string::npos);
}

TEST(Automat, UpdatestateMatchesStepByStep) {
  listautomatclass::automat a;
  listautomatclass::initautomat(a);
  listautomatclass::dims d{};
  // Builds a pattern of three nodes: type 5 with dimension 1, any type, and type 7 with dimension
  // 2.
  d[0] = 1;
  listautomatclass::peakmuster(a, 5, d);
  listautomatclass::automataddnode(a, a.wildcard);
  d[0] = 2;
  listautomatclass::peakmuster(a, 7, d);
  EXPECT_EQ(listautomatclass::getpatterndepth(a), 3);
  listautomatclass::dims f{};
  listautomatclass::setstate(0, a);
  // A match copies the dimensions of the node into f and moves the state on, so the next call
  // tests the next node.
  listautomatclass::updatestate(f, 5, a);
  EXPECT_EQ(f[0], 1);
  // The wildcard accepts any type and reports -1, which tells a match without a dimension from the
  // 0 of a mismatch.
  listautomatclass::updatestate(f, 42, a);  // wildcard node
  EXPECT_EQ(f[0], -1);
  // The third node wants 7. The mismatch clears f and sets the state back to 0, so matching starts
  // over.
  listautomatclass::updatestate(f, 8, a);  // mismatch
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(listautomatclass::getstate(a), 0);
  // setstate accepts a state beyond the three nodes; updatestate then has to print its message and
  // clear f, not read past the pattern.
  listautomatclass::setstate(4, a);
  Capture c;
  listautomatclass::updatestate(f, 5, a);
  EXPECT_EQ(c.str(), " Muster ist länger als die Mustertiefe\n");
  EXPECT_EQ(f[0], 0);
}

TEST(Arrayqueue, FiftyOneRecordsInOrderAndGrowth) {
  arrayqueueclass::arrayqueue q;
  arrayqueueclass::initarrayqueue(q, 3);
  // Taking from an empty queue leaves the target as it was.
  std::vector<int> out = {-1};
  arrayqueueclass::getarrayfront(out, q);
  EXPECT_EQ(out, std::vector<int>{-1});
  // The second round reuses the drained queue with more records than before, so growth must work
  // from any position and keep the order.
  for (int n : {51, 60}) {
    for (int i = 0; i < n; ++i) arrayqueueclass::arrayqueueaddnode({i, i, i}, q);
    EXPECT_EQ(arrayqueueclass::getlengthofarrayqueue(q), n);
    for (int i = 0; i < n; ++i) {
      arrayqueueclass::getarrayfront(out, q);
      ASSERT_EQ(out[0], i);
    }
    EXPECT_EQ(arrayqueueclass::getlengthofarrayqueue(q), 0);
  }
}

TEST_F(PatternMolecule, SimulatorChecksItsLibraryAndPatterns) {
  load("ALA 1\nGLY 2\n");
  // The library directory is switched to the temporary one so that the test can supply its own
  // pattern file; it is set back at the end, since other tests share it.
  std::string keep = telvadata.libdir;
  telvadata.libdir = dir.string();
  std::filesystem::remove(dir / "lib" / "magpat.lib");
  std::string out = run(simulatepeaks, {"spektrum=HSQC"});
  EXPECT_TRUE(haverr());
  EXPECT_NE(out.find("magpat.lib\" cannot be opened."), std::string::npos) << out;
  std::ofstream(dir / "lib" / "magpat.lib") << "ONE:N_AMI.1\nBAD:N_AMI.5-H_AMI.1\n"
                                            << "TENCHARSXY:N_AMI.2-H_AMI.1\n";
  // Dimension 5 is refused because a peak has at most four. The run with ONE below succeeds on the
  // same file, so only the pattern asked for is checked this way.
  out = run(simulatepeaks, {"spektrum=BAD"});
  EXPECT_TRUE(haverr());
  EXPECT_NE(out.find("line 2: dimension 5 is more than 4."), std::string::npos) << out;
  // Starts from an empty peak list, so the counts below come from these runs alone.
  telvadata.npeaks = 0;
  out = run(simulatepeaks, {"spektrum=ONE"});  // depth 1: no peaks
  EXPECT_FALSE(haverr()) << out;
  EXPECT_EQ(telvadata.npeaks, 0);
  for (int a = 1; a <= telvadata.na; ++a) telvadata.shift(a, 1) = 1.0 + a;
  // The name asked for has twelve characters and is cut to ten, like the names in the file, so it
  // still matches.
  out = run(simulatepeaks, {"spektrum=TENCHARSXYZZ"});  // the first 10 characters
  EXPECT_FALSE(haverr()) << out;
  EXPECT_EQ(telvadata.npeaks, 2);
  out = run(simulatepeaks, {"spektrum=TENCHARSXY", "append"});  // all pairs there already
  // Appending finds both N and H pairs in the list already and must not add them again.
  EXPECT_EQ(telvadata.npeaks, 2);
  telvadata.libdir = keep;
}

}  // namespace

namespace {

TEST_F(PatternMolecule, SelectionRoutines) {
  load("GLY 1\nALA 2\nGLY 3\n");
  Telvadata& t = telvadata;
  for (int a = 1; a <= t.na; ++a) t.asel(a) = true;
  int all = labsel::nr_selected_atoms();
  // Starting from a full selection, this takes out the GLY atoms and so leaves exactly those of
  // ALA.
  labsel::reset_selection_for_as("GLY");
  int ala = labsel::nr_selected_atoms();
  EXPECT_GT(ala, 0);
  EXPECT_LT(ala, all);
  for (int a = 1; a <= t.na; ++a) EXPECT_EQ(t.asel(a), t.rnam(t.iar(a)) == "ALA");
  labsel::reset_selection();
  EXPECT_EQ(labsel::nr_selected_atoms(), 0);
  // A peak of the amide N and H of ALA 2: its test needs both atoms and the
  // heavy atom of the second selected.
  int n = 0, h = 0;
  for (int a = 1; a <= t.na; ++a) {
    if (t.iar(a) == 2 && t.anam(a) == "N") n = a;
    if (t.iar(a) == 2 && t.anam(a) == "H") h = a;
  }
  // Atom numbers start at 1, so 0 means not found; going on would put an unassigned atom into the
  // peak.
  ASSERT_TRUE(n && h);
  t.npeaks = 1;
  // The peak arrays are allocated and then set to their initial values before the atoms go in;
  // inipik afterwards could wipe them.
  alopik(1, 0);
  inipik(1);
  t.ipa(1, 1) = n, t.ipa(2, 1) = h;
  EXPECT_FALSE(labsel::checkatomselection(1));
  lab_utils::select_as("ALA");
  EXPECT_TRUE(labsel::checkatomselection(1));
  EXPECT_EQ(labsel::nr_selected_peaks(), 1);
  // The atoms stay selected here, so the count depends on the flag of the peak as well.
  t.psel(1) = false;
  EXPECT_EQ(labsel::nr_selected_peaks(), 0);
  // The same two atoms, both still selected, fail in this order because the second one is now the
  // nitrogen.
  t.ipa(1, 1) = h, t.ipa(2, 1) = n;  // no heavy atom bound to N
  EXPECT_FALSE(labsel::checkatomselection(1));
  t.ipa(1, 1) = 0;
  EXPECT_FALSE(labsel::checkatomselection(1));
  Capture c;
  labsel::show_selection();
  // Selecting ALA by name must give the same number of atoms as taking GLY out of the full
  // selection did.
  EXPECT_NE(c.str().find("Momentane Selection:" + std::to_string(ala)), std::string::npos) << c.str();
  t.npeaks = 0;
}

}  // namespace
