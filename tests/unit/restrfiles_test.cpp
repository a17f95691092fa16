// Restraint files: the readers of distance limits, angle restraints,
// couplings and XPLOR tables, the writers with their golden layouts and read-back,
// and the interval, coupling and group rules they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/anglerestr.h"
#include "files/couplrestr.h"
#include "files/distrestr.h"
#include "files/readcmd.h"
#include "files/restrwrite.h"
#include "files/xplor.h"
#include "mervol/mervoldata.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/passedover.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"

namespace {

// Root of the source tree that load_peptide reads the residue library from. Without DUOMARK_SOURCE
// it falls back to the parent directory, so the tests must then run from a directory directly
// below the root.
std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// Runs the read command with the given words; returns what it printed.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  // The command parser gets a list of the full length kMaxWords plus a separate count, so the
  // count is taken from the words given and not from the padded list.
  par.resize(kMaxWords);
  int count = int(words.size());
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  // The error flag is cleared before the command, so that haverr() afterwards speaks of this
  // command alone. The flag is left as the command sets it, and callers check it themselves.
  clrerr();
  readf(par, count, kWordLen);
  std::cout.rdbuf(old);
  return out.str();
}

// The directory is made on the first call and its name is kept for later ones. The process id in
// the name keeps test processes running side by side from overwriting each other's files.
std::string scratch() {
  static std::string dir;
  if (dir.empty()) {
    dir = (std::filesystem::temp_directory_path() / ("restrfiles_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
  }
  return dir;
}

std::string put(const std::string& name, const std::string& text) {
  std::string p = scratch() + "/" + name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a read command opens the returned path. A second call with the same name replaces the
  // file.
  std::ofstream(p) << text;
  return p;
}

// ALA 5, VAL 6, LEU 7, THR 8, GLY 9, PHE 12.
void load_peptide(const std::string& seq = "ALA 5\nVAL\nLEU\nTHR\nGLY\nPHE 12\n") {
  read({"lib", source() + "/lib/standard"});
  ASSERT_FALSE(haverr());
  std::string out = read({put("pep.seq", seq)});
  ASSERT_FALSE(haverr()) << out;
}

// Runs a reader on a text and returns what it printed.
template <class F>
std::string run(F f) {
  // Readers print their messages to std::cout, so its buffer is swapped for the duration of the
  // call. The error flag is cleared first and kept afterwards, which lets a test check both the
  // text and haverr().
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  clrerr();
  f();
  std::cout.rdbuf(old);
  return out.str();
}

// Only the counts go to zero; the arrays are not touched. That is enough because the readers
// append behind the count, but values set directly in molecule data, such as ias or ir, are not
// undone here.
void clear_restraints() {
  Telvadata& t = telvadata;
  t.ndco = t.naco = t.ncco = 0;
}

// The residue is looked up by number alone, with "*" standing for whatever name it has, and the
// atom is then looked up by name inside it.
int atom(int resnum, const std::string& name) { return iatom(name, iresid(resnum, "*", 2), 2); }

// Mode 0 refuses the text when an atom is not found, 1 drops the assignment with a warning and 2
// drops it quietly. Messages are thrown away here, so callers rely on haverr() and the records.
void load_dco(const std::string& text, int mode = 0) {
  std::istringstream in(text);
  run([&] { getdco(in, mode); });
}


// Writes the held set to a string, with swapping of atoms through ias turned off. nr receives the
// number of restraints and nl the number of assignments; either may be null when the count is not
// wanted.
std::string dco_file(bool upper, bool sorted, bool xplor, bool nocomments, int* nr = nullptr,
                     int* nl = nullptr) {
  std::ostringstream out;
  int r = 0, l = 0;
  putdco(out, upper, 1, sorted, false, xplor, nocomments, r, l);
  if (nr) *nr = r;
  if (nl) *nl = l;
  return out.str();
}

// The peptide is read once for the suite and stays in the global telvadata, while each test starts
// with no restraints and a clear error flag. A test that changes the molecule itself must
// therefore put it back before it ends.
class RestrFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_peptide(); }
  void SetUp() override {
    clear_restraints();
    clrerr();
  }
};

// Five records in three restraints. A line that starts with an atom name takes its first residue
// from the line before, and a bound of 0 or no bound at all makes the line a further assignment of
// the restraint above. The tags come in varying order to show that it does not matter.
const char* const kUpl =
    "# upper limits\n"
    "  5 ALA  HA     6 VAL  H       4.50  #peak 7 #SUP 0.95\n"
    "  6 VAL  HA     7 LEU  H       3.20  2.5 #peak 4 #QF 0.3 #SUP 0.95\n"
    "          HB    7 LEU  H   0 0.5 #SUP 0.4 #peak 11 #QF 0.9\n"
    "          HA    8 THR  H   #SUP 0.2\n"
    "  7 LEU  QD1   12 PHE  QD      6.00            #peak 9 #QF 0.50 #CAP 3.0 # comment\n";

// A nonzero bound, negative for a lower limit, heads a restraint and its pointer holds the number
// of assignments. A zero bound continues it and points back to the head. The bounds 4, 0, 0, -3,
// 0, 5 thus give 3, -1, -2, 2, -1, 1: a group of three, a group of two and a single one.
TEST(RestrGroups, PointersFromBounds) {
  struct Case {
    std::vector<double> bounds;
    std::vector<int> want;
  } cases[] = {
      {{4.0}, {1}},
      {{4.0, 0.0, 0.0, -3.0, 0.0, 5.0}, {3, -1, -2, 2, -1, 1}},
      {{-2.0, 3.0}, {1, 1}},
      {{}, {}},
  };
  Telvadata& t = telvadata;
  for (const Case& c : cases) {
    t.ndco = int(c.bounds.size());
    alodco(t.ndco, 0);
    // The pointers start at 99, a value dcopoi cannot produce for these short lists, so an entry
    // it failed to set would show up.
    for (int i = 1; i <= t.ndco; ++i) inidco(i), t.dco(i) = c.bounds[size_t(i - 1)], t.indco(i) = 99;
    dcopoi();
    for (int i = 1; i <= t.ndco; ++i) EXPECT_EQ(t.indco(i), c.want[size_t(i - 1)]) << i;
  }
  // This test runs without the fixture, so it empties the set itself.
  t.ndco = 0;
}

// A zero bound at the first record has no head to point back to, and dcopoi ends the program
// instead of returning an error. EXPECT_EXIT runs the lambda in a child process, so the records it
// makes do not reach the other tests.
TEST(RestrGroupsDeath, ContinuationFirstIsFatal) {
  auto first_zero = [] {
    // The death test matches its pattern against stderr only, while the message is printed to
    // std::cout, hence the redirection in the child.
    std::cout.rdbuf(std::cerr.rdbuf());
    Telvadata& t = telvadata;
    t.ndco = 2;
    alodco(2, 0);
    inidco(1), inidco(2);
    t.dco(1) = 0.0, t.dco(2) = 3.0;
    dcopoi();
  };
  EXPECT_EXIT(first_zero(), ::testing::ExitedWithCode(1), "Illegal ambiguous distance restraint\\.");
}

// acomod folds each limit into the range from 0 up to but not including a full turn. aconor then
// brings the pair into order, with the lower limit below the upper one: 350 and 10 become -10 and
// 10, while 170 and -170 fold to 170 and 190 and are moved down together to -190 and -170.
TEST(AngleLimits, AconorAcrossZeroAndTwoPi) {
  struct Case {
    double lo, hi, wantlo, wanthi;
  } cases[] = {
      {-60, -40, -60, -40},  {170, -170, -190, -170}, {350, 10, -10, 10},  {10, 350, -350, -10},
      {0, 90, 0, 90},        {90, 0, -270, 0},        {180, 190, -180, -170}, {200, 100, -160, 100},
  };
  for (const Case& c : cases) {
    double lo = acomod(c.lo / kDeg), hi = acomod(c.hi / kDeg);
    EXPECT_GE(lo, 0.0);
    EXPECT_LT(hi, 2 * M_PI);
    aconor(lo, hi);
    EXPECT_NEAR(lo * kDeg, c.wantlo, 1e-9) << c.lo << " " << c.hi;
    EXPECT_NEAR(hi * kDeg, c.wanthi, 1e-9) << c.lo << " " << c.hi;
  }
}

// The allowed arc runs upward from the lower to the upper limit, and acowidth returns 2 divided by
// the rest of the circle in radians. From 300 to 320 the rest is 340 degrees; from 90 up to 89
// only 1 degree is left, which gives about 114.6.
TEST(AngleLimits, WidthOfTheExcludedArc) {
  struct Case {
    double lo, hi, excluded;
  } cases[] = {{300, 320, 340}, {350, 10, 340}, {10, 350, 20}, {0, 180, 180}, {180, 0, 180}, {90, 89, 1}};
  for (const Case& c : cases)
    EXPECT_NEAR(acowidth(acomod(c.lo / kDeg), acomod(c.hi / kDeg)), 2.0 / (c.excluded / kDeg), 1e-9)
        << c.lo << " " << c.hi;
  EXPECT_NEAR(acomod(-60 / kDeg), 5.235987755982989, 1e-12);
  // Compared exactly, not within a tolerance: both values name the same direction, and the angle
  // reader refuses a range from -180 to 180 because its limits are equal.
  EXPECT_EQ(acomod(-M_PI), acomod(M_PI));
}

// Two atoms count as coupled when exactly three bonds lie between them. H-N-CA-HA qualifies and so
// does HA-CA-C-O, so protons are not required. H to HB is four bonds, and C to the H of the next
// residue is only two.
TEST_F(RestrFiles, CoupledPairsEitherWayRound) {
  struct Case {
    int r1;
    const char* a1;
    int r2;
    const char* a2;
    bool want;
  } cases[] = {
      {6, "H", 6, "HA", true},    {6, "HA", 6, "HB", true},   {7, "HA", 7, "HB2", true},
      {6, "H", 7, "HA", false},   {6, "H", 6, "HB", false},   {6, "HA", 7, "HA", false}, {6, "HA", 6, "O", true},
      {7, "HA", 8, "H", false},   {6, "N", 6, "HB", true},    {6, "C", 7, "H", false},
  };
  for (const Case& c : cases) {
    int a = atom(c.r1, c.a1), b = atom(c.r2, c.a2);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(coupld(a, b), c.want) << c.a1 << c.r1 << " " << c.a2 << c.r2;
    EXPECT_EQ(coupld(b, a), c.want) << c.a2 << c.r2 << " " << c.a1 << c.r1;
  }
  // Index 0 stands for no atom and has to give false in either position.
  EXPECT_FALSE(coupld(0, atom(6, "H")));
  EXPECT_FALSE(coupld(atom(6, "H"), 0));
}

// Covers the two kinds of value a further assignment can have: weight and support come from its
// own line, peak number and quality from the head of its restraint.
TEST_F(RestrFiles, DistanceLinesTagsWeightsAndGroups) {
  load_dco(kUpl);
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.ndco, 5);
  // The short line with "#SUP" has eight words: its eighth is read as the weight too.
  const double bound[] = {4.5, 3.2, 0, 0, 6.0}, weight[] = {1, 2.5, 0.5, 0.2, 1};
  // Without a tag, support is 0 and quality 1. Record 3 has its own "#QF 0.9" and "#peak 11", yet
  // ends up with the 0.3 and 4 of its head, record 2, whereas its support of 0.4 stays. Record 4
  // has neither tag and gets the same head values.
  const double sup[] = {0.95, 0.95, 0.4, 0.2, 0}, qf[] = {1, 0.3, 0.3, 0.3, 0.5};
  const int peak[] = {7, 4, 4, 4, 9}, ind[] = {1, 3, -1, -2, 1};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_DOUBLE_EQ(t.dco(i), bound[i - 1]) << i;
    EXPECT_DOUBLE_EQ(t.weidco(i), weight[i - 1]) << i;
    EXPECT_DOUBLE_EQ(t.supdco(i), sup[i - 1]) << i;
    EXPECT_DOUBLE_EQ(t.qfdco(i), qf[i - 1]) << i;
    EXPECT_EQ(t.idcpk(i), peak[i - 1]) << i;
    EXPECT_EQ(t.indco(i), ind[i - 1]) << i;
  }
  EXPECT_EQ(t.idcoa(1, 4), atom(6, "HA"));
  EXPECT_EQ(t.idcoa(2, 4), atom(8, "H"));
  EXPECT_DOUBLE_EQ(t.dcocap(5), 3.0);
  // A restraint without "#CAP" holds kNoCap instead of zero. indcap is one flag for the whole set,
  // raised here by record 5 alone.
  EXPECT_DOUBLE_EQ(t.dcocap(1), kNoCap);
  EXPECT_EQ(t.indcap, 1);
  // Atoms come in torsion-tree order whatever their order in the line.
  clear_restraints();
  load_dco("  6 VAL  H      5 ALA  HA   4.0\n");
  EXPECT_EQ(t.idcoa(1, 1), atom(5, "HA"));
  EXPECT_EQ(t.idcoa(2, 1), atom(6, "H"));
  EXPECT_EQ(t.indcap, 0);
}

// The seventh word is the bound and the eighth the weight, if it is a number. "<0.7" is not one,
// so the weight stays 1 and the "#peak 3" behind it is still read. An unknown tag with one value
// passes, with two values it is refused, and a peak that is not a number refuses the line as well.
TEST_F(RestrFiles, DistanceWordCounts) {
  const Telvadata& t = telvadata;
  struct Case {
    const char* line;
    double weight;
    int peak;
    bool ok;
  } cases[] = {
      {"5 ALA HA 6 VAL H 4.0 0.7", 0.7, 0, true},
      {"5 ALA HA 6 VAL H 4.0 #peak 3", 1.0, 3, true},
      {"5 ALA HA 6 VAL H 4.0 0.7 #peak 3 #QF 0.5", 0.7, 3, true},
      {"5 ALA HA 6 VAL H 4.0 <0.7 #peak 3", 1.0, 3, true},
      {"5 ALA HA 6 VAL H 4.0 #ASS x", 1.0, 0, true},
      {"5 ALA HA 6 VAL H 4.0 #ASS x y", 1.0, 0, false},
      {"5 ALA HA 6 VAL H 4.0 #peak x", 1.0, 0, false},
      {"5 ALA HA 6 VAL H 4.0 1 2 3 4 5 6 7 8 x", 1.0, 0, true},
      {"5 ALA HA 6 VAL H 4.0 x 2 3 4 5 6 7", 1.0, 0, false},
  };
  for (const Case& c : cases) {
    clear_restraints();
    load_dco(c.line);
    EXPECT_EQ(!haverr(), c.ok) << c.line;
    if (!c.ok) {
      // A refused line must leave no half-made record behind; there is nothing further to compare
      // for it.
      EXPECT_EQ(t.ndco, 0);
      continue;
    }
    ASSERT_EQ(t.ndco, 1) << c.line;
    EXPECT_DOUBLE_EQ(t.weidco(1), c.weight) << c.line;
    EXPECT_EQ(t.idcpk(1), c.peak) << c.line;
  }
  // A six-word line with "#peak" and a number is a further assignment whose
  // eighth word is read as the weight as well.
  clear_restraints();
  load_dco("5 ALA HA 6 VAL H 4.0\n5 ALA HB1 6 VAL H #peak 5\n");
  ASSERT_EQ(t.ndco, 2);
  EXPECT_DOUBLE_EQ(t.dco(2), 0.0);
  EXPECT_DOUBLE_EQ(t.weidco(2), 5.0);
  // The peak number of a further assignment comes from its head, and the head in the first line
  // has none.
  EXPECT_EQ(t.idcpk(2), 0);
}

// A read either adds all its records or none. One restraint is held beforehand, so each refusal
// must bring the set back to exactly that record, even when good lines came before the bad one, as
// in the first row.
TEST_F(RestrFiles, DistanceErrorsKeepNothing) {
  const Telvadata& t = telvadata;
  load_dco("5 ALA HA 6 VAL H 4.0\n");
  ASSERT_EQ(t.ndco, 1);
  // The zero bound in the second row opens its text. It is refused although a restraint is already
  // held, so a read cannot continue a restraint of an earlier read. The lone "5" ends its file as
  // a short line with no next line to complete it.
  struct Case {
    const char* text;
    const char* msg;
  } cases[] = {
      {"5 ALA HA 6 VAL H 4.0\n5 ALA HA 6 VAL H -1\n",
       "*** ERROR: Negative distance bound.\n*** ERROR: Cannot read line 2:\n           5 ALA HA 6 VAL H -1\n"},
      {"5 ALA HA 6 VAL H 0\n",
       "*** ERROR: Illegal ambiguous distance restraint.\n*** ERROR: Cannot read line 1:\n           5 ALA HA 6 VAL H 0\n"},
      {"x5 ALA HA 6 VAL H 4\n", "*** ERROR: Cannot read line 1:\n           x5 ALA HA 6 VAL H 4\n"},
      {"5 ALA HA 6 VAL H 4\n5\n", "*** ERROR: Cannot read line 2:\n           5\n"},
      {"5 ALA HA x6 VAL H 4\n", "*** ERROR: Cannot read line 1:\n           5 ALA HA x6 VAL H 4\n"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    // Mode 2 passes quietly over atoms the molecule lacks, but malformed lines and illegal bounds
    // refuse the read in this mode too.
    std::string out = run([&] { getdco(in, 2); });
    EXPECT_EQ(out, c.msg);
    EXPECT_TRUE(haverr());
    EXPECT_EQ(t.ndco, 1);
    // The array itself is cut back along with the count, not just the count.
    EXPECT_EQ(t.dco.extent(), 1);
  }
}

// A head line left out in warning and skip mode hands its bound and tags to
// the first further assignment with atoms, which heads the restraint; the
// other assignments stay with their own restraint.
TEST_F(RestrFiles, DroppedDistanceHeadHandsOnItsValues) {
  const Telvadata& t = telvadata;
  const char* text =
      "5 ALA HA 6 VAL H 4.0\n"
      "5 ALA HX 6 VAL H 5.0 2.0 #peak 7\n"
      "5 ALA HB1 6 VAL H\n"
      "6 VAL HA 7 LEU H 3.0\n"
      "6 VAL HX 7 LEU H\n"
      "6 VAL HB 7 LEU H 0.0\n"
      "7 LEU HX 8 THR H 6.0\n";
  for (int mode : {1, 2}) {
    clear_restraints();
    std::istringstream in(text);
    run([&] { getdco(in, mode); });
    ASSERT_FALSE(haverr());
    ASSERT_EQ(t.ndco, 4);
    EXPECT_EQ(t.indco(1), 1);
    EXPECT_EQ(t.indco(2), 1);
    EXPECT_EQ(t.idcoa(1, 2), atom(5, "HB1"));
    EXPECT_DOUBLE_EQ(t.dco(2), 5.0);
    EXPECT_DOUBLE_EQ(t.weidco(2), 2.0);
    EXPECT_EQ(t.idcpk(2), 7);
    // The pointer counts the assignments that are left: three lines were written for this
    // restraint, one was dropped.
    EXPECT_EQ(t.indco(3), 2);
    EXPECT_DOUBLE_EQ(t.dco(3), 3.0);
    EXPECT_EQ(t.idcoa(1, 4), atom(6, "HB"));
    EXPECT_DOUBLE_EQ(t.dco(4), 0.0);
  }
}

// Reads behind a held set work on the new restraints only: the held ones
// keep their values (also a further line's own quality, as a deletion of
// duplicates leaves it), the records are not moved on every read, and a
// refused read cuts the set back in place.
TEST_F(RestrFiles, ReadsBehindAHeldSetLeaveItInPlace) {
  Telvadata& t = telvadata;
  load_dco(kUpl);
  ASSERT_EQ(t.ndco, 5);
  // Differs on purpose from the 0.3 of its head. A read that handed head values down again over
  // the whole set, not just the new records, would overwrite it.
  t.qfdco(3) = 0.7;
  const char* pair = "  5 ALA  HA     7 LEU  H       5.00  #peak 21 #QF 0.40\n"
                     "  5 ALA  HB     7 LEU  H   #SUP 0.3\n";
  int moves = 0;
  const double* at = t.dco.data();
  // Each read adds one restraint of two assignments, so the set grows from 5 to 125 records. A
  // change of the data address between reads shows that the storage was moved.
  for (int k = 1; k <= 60; ++k) {
    load_dco(pair);
    ASSERT_FALSE(haverr());
    ASSERT_EQ(t.ndco, 5 + 2 * k);
    EXPECT_EQ(t.dco.extent(), t.ndco);
    if (t.dco.data() != at) ++moves, at = t.dco.data();
  }
  // 120 records grown half as much again each time the storage is full.
  EXPECT_LE(moves, 12);
  const int ind[] = {1, 3, -1, -2, 1}, peak[] = {7, 4, 4, 4, 9};
  const double qf[] = {1, 0.3, 0.7, 0.3, 0.5};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(t.indco(i), ind[i - 1]) << i;
    EXPECT_EQ(t.idcpk(i), peak[i - 1]) << i;
    EXPECT_DOUBLE_EQ(t.qfdco(i), qf[i - 1]) << i;
  }
  // The new restraints start at the even records. The second line of the pair has neither peak nor
  // quality of its own and must have received 21 and 0.4 from its head.
  for (int i = 6; i <= t.ndco; i += 2) {
    EXPECT_EQ(t.indco(i), 2) << i;
    EXPECT_EQ(t.indco(i + 1), -1) << i;
    EXPECT_EQ(t.idcpk(i + 1), 21) << i;
    EXPECT_DOUBLE_EQ(t.qfdco(i + 1), 0.4) << i;
  }
  // A refused read: the set cut back where it is.
  const int n = t.ndco;
  // The pair in front is valid, so two records have already been read when the negative bound
  // refuses the text. Count, extent and address must then be as they were before.
  std::istringstream bad(std::string(pair) + "  5 ALA  HA     7 LEU  H      -1.0\n");
  run([&] { getdco(bad, 0); });
  EXPECT_TRUE(haverr());
  EXPECT_EQ(t.ndco, n);
  EXPECT_EQ(t.dco.extent(), n);
  EXPECT_EQ(t.dco.data(), at);
  // The cap flag: set by a capped restraint held or read, cleared when none
  // is left, as a walk of the whole set finds it.
  struct Step {
    int capped;       // record whose cap is taken away first (0: none)
    const char* text;
    int flag;
  } steps[] = {{0, pair, 1},
               {5, pair, 0},
               {0, "  5 ALA  HA     7 LEU  H       5.00  #CAP 2.0\n", 1},
               {0, pair, 1}};
  for (const Step& s : steps) {
    // The cap is changed directly in the array; indcap is looked at only after the read that
    // follows.
    if (s.capped) t.dcocap(s.capped) = kNoCap;
    load_dco(s.text);
    ASSERT_FALSE(haverr());
    int walk = 0;
    // Works the flag out afresh from the records, so the expected value is checked against the
    // data as well as against the table.
    for (int i = 1; i <= t.ndco; ++i) walk = walk || t.dcocap(i) < 1e10;
    EXPECT_EQ(walk, s.flag);
    EXPECT_EQ(t.indcap, s.flag);
  }
}

TEST_F(RestrFiles, LongLinesKeepSixteenWords) {
  const Telvadata& t = telvadata;
  // A short line of 15 words loses its last one in the shift.
  load_dco("5 ALA\nHA 6 VAL H 4.0 1 2 3 4 5 6 7 8 #peak 9\n");
  ASSERT_FALSE(haverr());
  EXPECT_EQ(t.ndco, 1);
  // With "5 ALA" put in front, the 15 words become 17 and the last, the 9, is cut off. "#peak" is
  // left without a value, which is not an error and leaves the peak at 0.
  EXPECT_EQ(t.idcpk(1), 0);
  // Eighteen words are cut to sixteen: the weight and the first tag read,
  // the tag beyond the sixteenth word is lost.
  clear_restraints();
  load_dco("5 ALA HA 6 VAL H 4.0 2.0 a b c d e f #peak 3 #QF 0.1\n");
  ASSERT_FALSE(haverr());
  EXPECT_DOUBLE_EQ(t.weidco(1), 2.0);
  EXPECT_EQ(t.idcpk(1), 3);
  // "#peak 3" makes up words 15 and 16, so "#QF 0.1" falls away and the quality keeps its default.
  EXPECT_DOUBLE_EQ(t.qfdco(1), 1.0);
  // The head line the writer gives a restraint with every item has sixteen
  // words and reads back whole.
  clear_restraints();
  load_dco("5 ALA HA 6 VAL H 4.0 5.00E-01 #peak 12 #SUP 0.95 #QF 0.50 #CAP 3.00\n");
  ASSERT_FALSE(haverr());
  EXPECT_DOUBLE_EQ(t.weidco(1), 0.5);
  EXPECT_EQ(t.idcpk(1), 12);
  EXPECT_DOUBLE_EQ(t.supdco(1), 0.95);
  EXPECT_DOUBLE_EQ(t.qfdco(1), 0.5);
  EXPECT_DOUBLE_EQ(t.dcocap(1), 3.0);
}

// What the writer makes of kUpl. Each line is complete, with the residue filled in, and the tags
// come in one order. Values equal to the defaults are left out, among them a weight of 1, and
// further assignments show no peak or quality, since the reader hands those down from the head.
const char* const kUplOwn =
    "  5 ALA  HA      6 VAL  H       4.50            #peak 7 #SUP 0.95\n"
    "  6 VAL  HA      7 LEU  H       3.20  2.50E+00  #peak 4 #SUP 0.95 #QF 0.30\n"
    "  6 VAL  HB      7 LEU  H       0.00  5.00E-01          #SUP 0.40\n"
    "  6 VAL  HA      8 THR  H       0.00  2.00E-01          #SUP 0.20\n"
    "  7 LEU  QD1    12 PHE  QD      6.00            #peak 9 #QF 0.50 #CAP 3.00\n";

TEST_F(RestrFiles, DistanceFileOwnForm) {
  load_dco(kUpl);
  int r = 0, l = 0;
  EXPECT_EQ(dco_file(true, false, false, false, &r, &l), kUplOwn);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(l, 5);
  // Without comments the tags go, but bound and weight stay, because they are plain columns.
  EXPECT_EQ(dco_file(true, false, false, true),
            "  5 ALA  HA      6 VAL  H       4.50\n"
            "  6 VAL  HA      7 LEU  H       3.20  2.50E+00\n"
            "  6 VAL  HB      7 LEU  H       0.00  5.00E-01\n"
            "  6 VAL  HA      8 THR  H       0.00  2.00E-01\n"
            "  7 LEU  QD1    12 PHE  QD      6.00\n");
  // The set holds upper limits only, so asking for lower limits gives an empty file and zero
  // counts.
  EXPECT_EQ(dco_file(false, false, false, false, &r, &l), "");
  EXPECT_EQ(r + l, 0);
}

TEST_F(RestrFiles, DistanceFileReadsBackUnchanged) {
  load_dco(kUpl);
  Telvadata saved = telvadata;
  // The order matters: the second pass writes the set that the first one read back. That set still
  // has its tags, whereas after a pass without comments they would be gone for the next one.
  for (bool nocomments : {false, true}) {
    std::string text = dco_file(true, false, false, nocomments);
    clear_restraints();
    load_dco(text);
    ASSERT_FALSE(haverr());
    const Telvadata& t = telvadata;
    ASSERT_EQ(t.ndco, saved.ndco);
    for (int i = 1; i <= t.ndco; ++i) {
      EXPECT_EQ(t.idcoa(1, i), saved.idcoa(1, i));
      EXPECT_EQ(t.idcoa(2, i), saved.idcoa(2, i));
      EXPECT_DOUBLE_EQ(t.dco(i), saved.dco(i));
      EXPECT_DOUBLE_EQ(t.weidco(i), saved.weidco(i));
      EXPECT_EQ(t.indco(i), saved.indco(i));
      // A file without comments loses these four items, so they come back as the reader's
      // defaults: peak 0, support 0, quality 1 and no cap.
      EXPECT_EQ(t.idcpk(i), nocomments ? 0 : saved.idcpk(i));
      EXPECT_DOUBLE_EQ(t.supdco(i), nocomments ? 0.0 : saved.supdco(i));
      EXPECT_DOUBLE_EQ(t.qfdco(i), nocomments ? 1.0 : saved.qfdco(i));
      EXPECT_DOUBLE_EQ(t.dcocap(i), nocomments ? kNoCap : saved.dcocap(i));
    }
    // Writing the set just read must give the same text again, character for character.
    EXPECT_EQ(dco_file(true, false, false, nocomments), text);
  }
}

TEST_F(RestrFiles, DistanceFileSortedAndXplor) {
  load_dco(
      "7 LEU HA 8 THR H 5.0\n"
      "6 VAL HA 7 LEU H 3.0\n"
      "5 ALA HA 6 VAL H 0\n"
      "6 VAL HB 7 LEU H 0\n");
  // Sorting moves whole restraints. The assignment of ALA 5 stays behind its head at VAL 6
  // although its residue number is the lowest; placed first, a zero bound would have no head and
  // the file could not be read.
  EXPECT_EQ(dco_file(true, true, false, true),
            "  6 VAL  HA      7 LEU  H       3.00\n"
            "  5 ALA  HA      6 VAL  H       0.00\n"
            "  6 VAL  HB      7 LEU  H       0.00\n"
            "  7 LEU  HA      8 THR  H       5.00\n");
  // The three numbers are a distance and the amounts allowed below and above it. An upper limit of
  // 5.00 is written as 5.00 5.00 0.00, a range from 0 to 5. Only the assign line has numbers;
  // further assignments follow as "or" lines.
  EXPECT_EQ(dco_file(true, false, true, false),
            "assign (resid    7 and name HA   ) (resid    8 and name H    )    5.00    5.00    0.00\n"
            "assign (resid    6 and name HA   ) (resid    7 and name H    )    3.00    3.00    0.00\n"
            "    or (resid    5 and name HA   ) (resid    6 and name H    )\n"
            "    or (resid    6 and name HB   ) (resid    7 and name H    )\n");
}

TEST_F(RestrFiles, LowerLimitsInBothFormsReadBack) {
  std::string file = put("low.lol", "5 ALA HA 6 VAL H 2.0\n7 LEU HA 8 THR H 3.0\n7 LEU HB2 8 THR H\n");
  std::string up = put("up.upl", "6 VAL HA 7 LEU H 4.0\n");
  // The second read command adds to the set instead of replacing it, so the upper limit is record
  // 1 and the lower limits are records 2 to 4.
  read({"upl", up});
  read({"lol", file});
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.ndco, 4);
  // Lower limits share the arrays with the upper ones and are told apart by the negative sign. The
  // files show them as positive numbers.
  EXPECT_DOUBLE_EQ(t.dco(2), -2.0);
  int r = 0, l = 0;
  std::string own = dco_file(false, false, false, false, &r, &l);
  EXPECT_EQ(own,
            "  5 ALA  HA      6 VAL  H       2.00\n"
            "  7 LEU  HA      8 THR  H       3.00\n"
            "  7 LEU  HB2     8 THR  H       0.00\n");
  EXPECT_EQ(r, 2);
  EXPECT_EQ(l, 3);
  std::string xplor = dco_file(false, false, true, false);
  // The upper end is set to 990 for each restraint: 2.00 plus 988.00 and 3.00 plus 987.00. The
  // reader takes an end that far out as no upper limit, which is what keeps the read-back below at
  // four records.
  EXPECT_EQ(xplor,
            "assign (resid    5 and name HA   ) (resid    6 and name H    )    2.00    0.00  988.00\n"
            "assign (resid    7 and name HA   ) (resid    8 and name H    )    3.00    0.00  987.00\n"
            "    or (resid    7 and name HB2  ) (resid    8 and name H    )\n");
  std::string upx = dco_file(true, false, true, false);
  // XPLOR read back: upper limits without lower limits and lower limits
  // without upper limits.
  clear_restraints();
  // Both texts go through one read. The upper limit has a lower end of 0 and the lower limits an
  // upper end of 990, so neither may produce a second record of the opposite kind.
  std::istringstream in(upx + xplor);
  int nd = 0, na = 0;
  run([&] { getxpl(in, false, 0, {}, {}, 0, nd, na); });
  ASSERT_FALSE(haverr());
  EXPECT_EQ(nd, 4);
  EXPECT_EQ(na, 0);
  EXPECT_EQ(dco_file(true, false, false, true), "  6 VAL  HA      7 LEU  H       4.00\n");
  EXPECT_EQ(dco_file(false, false, false, true), own);
}

TEST_F(RestrFiles, UnselectedHeadAndSwappedAtoms) {
  load_dco("6 VAL HA 7 LEU H 3.0 2.0 #peak 5\n6 VAL HB 7 LEU H\n5 ALA HA 6 VAL H 0 #SUP 0.5\n");
  Telvadata& t = telvadata;
  // Only the head is taken out. The other two assignments remain selected and need a head line
  // again, or the file would begin with a zero bound, which the reader refuses.
  t.dcosel(1) = false;
  int r = 0, l = 0;
  // The first selected line of a restraint whose head is not selected is
  // written as a head line with the head's bound, weight and items.
  EXPECT_EQ(dco_file(true, false, false, false, &r, &l),
            "  6 VAL  HB      7 LEU  H       3.00  2.00E+00  #peak 5\n"
            "  5 ALA  HA      6 VAL  H       0.00 #SUP 0.50\n");
  EXPECT_EQ(r, 1);  // the file holds one restraint
  EXPECT_EQ(l, 2);
  t.dcosel(1) = true;
  int hb2 = atom(7, "HB2"), hb3 = atom(7, "HB3");
  clear_restraints();
  load_dco("7 LEU HB2 8 THR H 4.0\n");
  // The writer looks atoms up through ias when swapping is on, so the table is first set to map
  // each atom to itself. Only the two HB protons of LEU 7 are then exchanged, and a restraint on
  // HB2 has to come out as HB3.
  for (int a = 1; a <= t.na; ++a) t.ias(a) = a;
  t.ias(hb2) = hb3, t.ias(hb3) = hb2;
  std::ostringstream out;
  putdco(out, true, 1, false, true, false, true, r, l);
  EXPECT_EQ(out.str(), "  7 LEU  HB3     8 THR  H       4.00\n");
  // The table belongs to the molecule shared by the suite, so the exchange is undone.
  t.ias(hb2) = hb2, t.ias(hb3) = hb3;
}

// The text mixes the forms the reader accepts: carriage returns, tabs, "or" in either case, a
// comment, a residue taken from the line before and a restraint split over two lines. The OR on
// the last line has nothing after it.
TEST_F(RestrFiles, AngleLinesGroupsAndTypes) {
  const char* text =
      "# angle restraints\n"
      "  5 ALA   PHI    -60.0   -40.0\r\n"
      "\t6 VAL PHI 170 -170 2.5 type=3 or\n"
      "          PSI   100 160   # second of the group\n"
      "  7 LEU\n"
      "CHI1  -70 -50 type=2\n"
      "  8 THR  CHI1 10 20 1.0 OR\n";
  std::istringstream in(text);
  run([&] { getaco(in, 0, 1); });
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.naco, 5);
  // Limits are stored in radians from 0 up to a full turn, so -60 is held as 300 degrees and -40
  // as 320.
  EXPECT_NEAR(t.aco(1, 1), 5.235987755982989, 1e-12);
  EXPECT_NEAR(t.aco(2, 1), 5.585053606381854, 1e-12);
  EXPECT_NEAR(t.acowid(1), 2.0 / (2 * M_PI - 20 / kDeg), 1e-12);
  // The pointers follow the scheme of the distances: VAL 6 PHI heads a group of two and PSI points
  // one back. The dangling OR of THR 8 leaves a group of one.
  const int inaco[] = {1, 2, -1, 1, 1}, type[] = {1, 3, 1, 2, 1};
  const double weight[] = {1, 2.5, 1, 1, 1};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(t.inaco(i), inaco[i - 1]) << i;
    EXPECT_EQ(t.iactyp(i), type[i - 1]) << i;
    EXPECT_DOUBLE_EQ(t.weiaco(i), weight[i - 1]) << i;
  }
  EXPECT_EQ(t.iacod(3), iangle("PSI", iresid(6, "*", 2), 2));
  std::ostringstream out;
  // A minimum of -1 structures asks for the plain list of restraints; the statistics form is asked
  // for with a real minimum. The return value is the number of restraints written.
  EXPECT_EQ(putaco(out, false, -1, 0.0), 5);
  // The interval from 170 to -170 is written as -190 to -170, so that the lower limit is the
  // smaller number. Type 1 and weight 1 are left out, and the OR without a successor is gone.
  EXPECT_EQ(out.str(),
            "   5 ALA   PHI     -60.0   -40.0\n"
            "   6 VAL   PHI    -190.0  -170.0 2.50E+00 type=3 OR\n"
            "   6 VAL   PSI     100.0   160.0\n"
            "   7 LEU   CHI1    -70.0   -50.0 type=2\n"
            "   8 THR   CHI1     10.0    20.0\n");
  // Read back unchanged.
  Telvadata saved = telvadata;
  clear_restraints();
  std::istringstream back(out.str());
  run([&] { getaco(back, 0, 1); });
  ASSERT_EQ(t.naco, 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(t.iacod(i), saved.iacod(i));
    EXPECT_NEAR(t.aco(1, i), saved.aco(1, i), 1e-9);
    EXPECT_NEAR(t.aco(2, i), saved.aco(2, i), 1e-9);
    EXPECT_EQ(t.inaco(i), saved.inaco(i));
    EXPECT_EQ(t.iactyp(i), saved.iactyp(i));
    EXPECT_DOUBLE_EQ(t.weiaco(i), saved.weiaco(i));
  }
  std::ostringstream again;
  putaco(again, false, -1, 0.0);
  EXPECT_EQ(again.str(), out.str());
  // No XPLOR form of OR groups.
  std::ostringstream x;
  EXPECT_EQ(run([&] { putaco(x, true, -1, 0.0); }),
            "*** ERROR: Only standard angle restraints supported in X-PLOR format.\n");
  // The refusal comes before any output, so no partial file is left.
  EXPECT_EQ(x.str(), "");
}

TEST_F(RestrFiles, AngleErrorsKeepNothing) {
  const Telvadata& t = telvadata;
  std::istringstream one("5 ALA PHI -60 -40\n");
  run([&] { getaco(one, 0, 1); });
  ASSERT_EQ(t.naco, 1);
  // 360 folds onto 0 and 180 onto -180, so both ranges have equal limits and are refused; the
  // table has no way to ask for a full circle. "PHI -60 -40" opens its text and so has no residue
  // to take over, even though a restraint on ALA 5 is held.
  struct Case {
    const char* text;
    const char* msg;
  } cases[] = {
      {"5 ALA PHI 0 360\n",
       "*** ERROR: Upper and lower limit are equal for \"PHI   ALA    5\".\n"
       "*** ERROR: Cannot read line 1:\n           5 ALA PHI 0 360\n"},
      {"5 ALA PHI -60 -40\n   PSI -180 180\n",
       "*** ERROR: Upper and lower limit are equal for \"PSI   ALA    5\".\n"
       "*** ERROR: Cannot read line 2:\n              PSI -180 180\n"},
      {"PHI -60 -40\n", "*** ERROR: Cannot read line 1:\n           PHI -60 -40\n"},
      {"5 ALA PHI -60\n", "*** ERROR: Cannot read line 1:\n           5 ALA PHI -60\n"},
      {"5 ALA PHI -60 -40 x\n", "*** ERROR: Cannot read line 1:\n           5 ALA PHI -60 -40 x\n"},
      {"5 ALA XXX -60 -40\n",
       "*** ERROR: Illegal angle name \"XXX\" for residue ALA 5.\n"
       "*** ERROR: Cannot read line 1:\n           5 ALA XXX -60 -40\n"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(run([&] { getaco(in, 0, 1); }), c.msg);
    EXPECT_TRUE(haverr());
    // The restraint read beforehand survives, and the good first line of the second row is not
    // kept.
    EXPECT_EQ(t.naco, 1);
  }
}

// A dropped angle breaks its OR group: the members before it stay and those after it go, unlike
// the distances, where the next assignment takes over. ALA 5 PHI is left alone, VAL 6 PSI
// disappears together with the unknown XXX, and GLY 9 PHI loses only its last partner.
TEST_F(RestrFiles, DroppedAngleTakesTheRestOfItsGroup) {
  const char* text =
      "5 ALA PHI -60 -40 OR\n"
      "6 VAL XXX  10  20 OR\n"
      "6 VAL PSI  30  40\n"
      "7 LEU PHI -80 -60\n"
      "9 GLY PHI -80 -60 OR\n"
      "9 GLY CHI1 10  20\n"
      "12 PHE PSI 100 140\n";
  const Telvadata& t = telvadata;
  for (int mode : {1, 2}) {
    clear_restraints();
    std::istringstream in(text);
    run([&] { getaco(in, mode, 1); });
    ASSERT_FALSE(haverr());
    ASSERT_EQ(t.naco, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(t.inaco(i), 1) << i;
    // Record 2 is already LEU 7, which shows that VAL 6 PSI was not kept as a restraint of its
    // own.
    EXPECT_EQ(t.iacod(2), iangle("PHI", iresid(7, "*", 2), 2));
  }
}

TEST_F(RestrFiles, AngleFileXplorForm) {
  std::istringstream in("5 ALA PHI -60 -40\n6 VAL PHI -60 -40\n7 LEU PSI 170 -170\n");
  run([&] { getaco(in, 0, 1); });
  ASSERT_EQ(telvadata.naco, 3);
  std::ostringstream out;
  int n = 0;
  std::string msg = run([&] { n = putaco(out, true, -1, 0.0); });
  EXPECT_EQ(n, 2);  // the skipped restraint is not counted
  // PHI needs the C atom of the residue before, and ALA 5 is the first residue. The restraint is
  // therefore left out with a warning and the rest of the file is still written.
  EXPECT_EQ(msg, "*** WARNING: Constraint on PHI of ALA 5 skipped.\n");
  // The numbers are weight, centre, half width and exponent: -60 to -40 becomes -50.0 and 10.0.
  // For 170 to -170 the centre is 180.0, not the 0 that plain averaging of the two limits would
  // give.
  EXPECT_EQ(out.str(),
            "assign (resid    5 and name C    ) (resid    6 and name N    )\n"
            "       (resid    6 and name CA   ) (resid    6 and name C    )    1.0  -50.0   10.0 2\n"
            "assign (resid    7 and name N    ) (resid    7 and name CA   )\n"
            "       (resid    7 and name C    ) (resid    8 and name N    )    1.0  180.0   10.0 2\n");
  // Read back through the XPLOR reader: the same torsion angles and limits.
  Telvadata saved = telvadata;
  // The set is not cleared beforehand. The count of 2 below shows that the three angle restraints
  // held so far were replaced, not added to.
  std::istringstream back(out.str());
  int nd = 0, na = 0;
  run([&] { getxpl(back, false, 0, {}, {}, 0, nd, na); });
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  ASSERT_EQ(na, 2);
  ASSERT_EQ(t.naco, 2);
  // The reader shifts the centre by the difference between the torsion
  // value and the dihedral of the built coordinates, a few thousandths of a degree.
  for (int i = 1; i <= 2; ++i) {
    // The saved set still has ALA 5 as its first record, which the file lacks, so its indices are
    // one ahead.
    EXPECT_EQ(t.iacod(i), saved.iacod(i + 1));
    // The difference is taken modulo a full turn, so the same direction held a whole turn apart
    // still compares equal.
    EXPECT_NEAR(std::remainder(t.aco(1, i) - saved.aco(1, i + 1), 2 * M_PI), 0.0, 1e-3);
    EXPECT_NEAR(std::remainder(t.aco(2, i) - saved.aco(2, i + 1), 2 * M_PI), 0.0, 1e-3);
  }
}

TEST_F(RestrFiles, AngleStatisticsForm) {
  Telvadata& t = telvadata;
  std::ostringstream none;
  // The statistics table has not been allocated yet, so the form is refused with an empty file.
  EXPECT_EQ(run([&] { putaco(none, false, 10, 270.0); }), "*** ERROR: Angle statistics not initialized.\n");
  EXPECT_EQ(none.str(), "");
  // One column per torsion angle with 36 bins of 10 degrees, the first starting at -180. Bins 12
  // to 14 therefore cover -70 to -40.
  t.iallow.alloc(36, t.nd);
  int phi6 = iangle("PHI", iresid(6, "*", 2), 2), psi6 = iangle("PSI", iresid(6, "*", 2), 2);
  int phi7 = iangle("PHI", iresid(7, "*", 2), 2), phi8 = iangle("PHI", iresid(8, "*", 2), 2);
  // Each PHI gets 5 + 10 + 5 = 20 structures, above the minimum of 10. PSI of VAL 6 has only 2, so
  // no line may appear for it.
  for (int d : {phi6, phi7, phi8}) t.iallow(12, d) = 5, t.iallow(13, d) = 10, t.iallow(14, d) = 5;
  t.iallow(1, psi6) = 2;
  // Two input restraints to compare with -70 to -40. The one on LEU 7 is wider, so the statistics
  // narrow it, marked "*". The one on THR 8 lies inside and is kept as it is, marked "**". VAL 6
  // has none and gets no mark.
  std::istringstream in("7 LEU PHI -90 -20\n8 THR PHI -65 -50\n");
  run([&] { getaco(in, 0, 1); });
  t.cutloc = 0.5;
  std::ostringstream out;
  int n = 0;
  std::string msg = run([&] { n = putaco(out, false, 10, 270.0); });
  EXPECT_EQ(msg, "");
  EXPECT_EQ(n, 3);
  // One character per bin, in tenths of the 20 structures: 5 of them are 2.5, shown as 3, and 10
  // are 5. In empty bins a dot marks -180, -90, 0 and 90.
  std::string dist = ".        . 353    .        .        ";
  EXPECT_EQ(out.str(),
            "# Angle restraint output from TELVA\n"
            "\n"
            "# Parameters:\n"
            "# Maximal target function per residue:   0.500\n"
            "# Minimal number of structures       :      10\n"
            "# Maximal width of allowed interval  :   270.0 deg\n"
            "# *  ... there was an input angle restraint\n"
            "# ** ... input and output angle restraint are the same\n"
            "\n"
            "# Residue  Angle   Allowed range  Struct   Angle distribution [% struct. * 10]\n"
            "#                                       -180      -90        0       90     170\n"
            "#                                          |        |        |        |       |\n"
            "   6 VAL   PHI     -70.0   -40.0 #    20   " + dist + "\n"
            "   7 LEU   PHI     -70.0   -40.0 #*   20   " + dist + "\n"
            "   8 THR   PHI     -65.0   -50.0 #**  20   " + dist + "\n"
            "\n"
            "# Number of dihedral angles with:\n"
            "# an input angle restraint              :       2 (  2 backbone)\n"
            "# an output angle restraint             :       3 (  3 backbone)\n"
            "# an input and narrower output restraint:       1 (  1 backbone)\n"
            "# the same input and output restraint   :       1 (  1 backbone)\n");
  std::ostringstream x;
  EXPECT_EQ(run([&] { putaco(x, true, 10, 270.0); }),
            "*** ERROR: Only standard angle restraints supported in X-PLOR format.\n");
  // Later tests expect the message that statistics are not initialized, so the table must not stay
  // allocated.
  t.iallow.release();
}

TEST_F(RestrFiles, CouplingFileWithAndWithoutKarplusCurves) {
  const char* text =
      "# couplings\n"
      "  6 VAL  H      6 VAL  HA      8.00\n"
      "  7 LEU  HA     HB2    4.00   1.5   0.5   6.4 -1.4 1.9 extra\n"
      "\t8 THR\tH\tHA\t7.2\t2.0\t2.0\r\n";
  std::istringstream in(text);
  run([&] { getcco(in, 0); });
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.ncco, 3);
  EXPECT_DOUBLE_EQ(t.tolcco(1), 2.0);
  EXPECT_DOUBLE_EQ(t.weicco(1), 1.0);
  EXPECT_DOUBLE_EQ(t.ckar(3, 2), 1.9);
  EXPECT_EQ(t.iccoa(2, 2), atom(7, "HB2"));
  const std::string plain =
      "   6 VAL  H       6 VAL  HA       8.00    2.00\n"
      "   7 LEU  HA      7 LEU  HB2      4.00    1.50  5.00E-01\n"
      "   8 THR  H       8 THR  HA       7.20    2.00  2.00E+00\n";
  // The coefficients are read by position, so this form has to write the weight even when it is 1,
  // as on the first line. The plain form leaves it out there.
  const std::string karplus =
      "   6 VAL  H       6 VAL  HA       8.00    2.00  1.00E+00    0.00    0.00    0.00\n"
      "   7 LEU  HA      7 LEU  HB2      4.00    1.50  5.00E-01    6.40   -1.40    1.90\n"
      "   8 THR  H       8 THR  HA       7.20    2.00  2.00E+00    0.00    0.00    0.00\n";
  Telvadata saved = telvadata;
  for (bool k : {false, true}) {
    // Each pass clears and rereads the set, and the plain form loses the coefficients, so the
    // original records are put back before writing.
    telvadata = saved;
    std::ostringstream out;
    EXPECT_EQ(putcco(out, k), 3);
    EXPECT_EQ(out.str(), k ? karplus : plain);
    clear_restraints();
    std::istringstream back(out.str());
    run([&] { getcco(back, 0); });
    ASSERT_EQ(t.ncco, 3);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(t.iccoa(1, i), saved.iccoa(1, i));
      EXPECT_EQ(t.iccoa(2, i), saved.iccoa(2, i));
      EXPECT_DOUBLE_EQ(t.cco(i), saved.cco(i));
      EXPECT_DOUBLE_EQ(t.tolcco(i), saved.tolcco(i));
      EXPECT_DOUBLE_EQ(t.weicco(i), saved.weicco(i));
      // Coefficients missing from the plain file come back as zero.
      for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(t.ckar(j, i), k ? saved.ckar(j, i) : 0.0);
    }
  }
  telvadata.ccosel(2) = false;
  std::ostringstream sel;
  EXPECT_EQ(putcco(sel, false), 2);
  clear_restraints();
  std::ostringstream empty;
  EXPECT_EQ(putcco(empty, true), 0);
  EXPECT_EQ(empty.str(), "");
}

TEST_F(RestrFiles, CouplingSecondAtomByNameAndModes) {
  const Telvadata& t = telvadata;
  // One good line followed by two that fail in different ways: a partner name that cannot be
  // found, and two fully named atoms that are not three bonds apart.
  std::istringstream in("6 VAL HA HB 3.0\n6 VAL HA HG1 3.0\n6 VAL H 7 LEU HA 8.0\n");
  // A name with no atom of that name three bonds away is dropped with a
  // word: a warning here, a refusal in error mode.
  EXPECT_EQ(run([&] { getcco(in, 1); }),
            "*** WARNING: No atom \"HG1\" is scalar coupled to HA VAL 6.\n"
            "*** WARNING: Atoms H VAL 6 and HA LEU 7 are not scalar coupled.\n");
  ASSERT_EQ(t.ncco, 1);
  std::istringstream named("6 VAL HA HB 3.0\n6 VAL HA HG1 3.0\n");
  EXPECT_EQ(run([&] { getcco(named, 0); }),
            "*** ERROR: Cannot read line 2:\n           6 VAL HA HG1 3.0\n");
  // The good first line of the refused text is dropped too, and the coupling read earlier remains.
  EXPECT_EQ(t.ncco, 1);
  std::istringstream quiet("6 VAL HA HG1 3.0\n");
  EXPECT_EQ(run([&] { getcco(quiet, 2); }), "");
  EXPECT_EQ(t.ncco, 1);
  EXPECT_EQ(t.iccoa(1, 1), atom(6, "HA"));
  EXPECT_EQ(t.iccoa(2, 1), atom(6, "HB"));
  std::istringstream err("6 VAL HA HB 3.0\n6 VAL H 7 LEU HA 8.0\n");
  EXPECT_EQ(run([&] { getcco(err, 0); }),
            "*** ERROR: Atoms H VAL 6 and HA LEU 7 are not scalar coupled.\n"
            "*** ERROR: Cannot read line 2:\n           6 VAL H 7 LEU HA 8.0\n");
  EXPECT_EQ(t.ncco, 1);
}

TEST_F(RestrFiles, XplorStatementsLinesAndLowerCopies) {
  const char* text =
      "! distances\n"
      "assign (resid 5 and name HA) (resid 6 and name H) 4.0 2.2 1.0\n"
      "ASSI (resid 6 and name HA)\n"
      "     (resid 7 and name H)\n"
      "     3.0 1.2 0.5\n"
      "  or (resid 6 and name HB) (resid 7 and name H)\n"
      "assign (resid 7 and name HA) (resid 8 and name H) 5.0 3.0 1000.0\n"
      "assign (resid 7 and name HB2) (resid 8 and name H) 5.0 5.0 1000.0\n"
      "  or (resid 7 and name HB3) (resid 8 and name H)\n";
  std::istringstream in(text);
  int nd = 0, na = 0;
  run([&] { getxpl(in, false, 0, {}, {}, 0, nd, na); });
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  EXPECT_EQ(nd, 7);
  ASSERT_EQ(t.ndco, 7);
  const double bound[] = {5.0, 3.5, 0.0, -2.0, -1.8, -1.8, 0.0};
  const int ind[] = {1, 2, -1, 1, 1, 2, -1}, peak[] = {2, 5, 6, 7, 2, 5, 6};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_NEAR(t.dco(i), bound[i - 1], 1e-12) << i;
    EXPECT_EQ(t.indco(i), ind[i - 1]) << i;
    EXPECT_EQ(t.idcpk(i), peak[i - 1]) << i;
  }
  // The copies carry the atoms and the grouping of the restraint they were made from.
  EXPECT_EQ(t.idcoa(1, 7), atom(6, "HB"));
  // An error keeps the old records, contents included.
  Telvadata saved = telvadata;
  std::istringstream bad("assign (resid 5 and name HA) (resid 6 and name H) 4.0 0 1\n"
                         "assign (resid 5 and name HA) (resid 6 and name H) 4.0 x 1\n");
  EXPECT_EQ(run([&] { getxpl(bad, false, 0, {}, {}, 0, nd, na); }),
            "*** ERROR: Illegal value \"X\".\n*** ERROR: Cannot read line 2:\n"
            "           assign (resid 5 and name HA) (resid 6 and name H) 4.0 x 1\n");
  ASSERT_EQ(t.ndco, 7);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(t.dco(i), saved.dco(i));
    EXPECT_EQ(t.idcoa(1, i), saved.idcoa(1, i));
  }
}

// A statement the file ends in the middle of refuses the file.
TEST_F(RestrFiles, XplorStatementWordsBracesAndCutFiles) {
  // "AS" is enough for the keyword, but "a" is too short and "assignx" too long; such lines are
  // passed over without an error. Braces nest as comments, and "!" comments out the rest of the
  // line, including an "or". Missing numbers, unbalanced parentheses and a number between the
  // selections refuse the file. With 4 4 1 the lower limit is 0, so a good row gives one record.
  struct Case {
    const char* text;
    int want;
    bool ok;
  } cases[] = {
      {"AS (resid 5 and name HA) (resid 6 and name H) 4 4 1\n", 1, true},
      {"assignx (resid 5 and name HA) (resid 6 and name H) 4 4 1\n", 0, true},
      {"a (resid 5 and name HA) (resid 6 and name H) 4 4 1\n", 0, true},
      {"assign (resid 5 and name HA) {x {y} (z)} (resid 6 and name H) 4 4 1\n", 1, true},
      {"assign (resid 5 and name HA) (resid 6 and name H) 4 4 1 ! or (resid 1)\n", 1, true},
      {"assign (resid 5 and name HA) (resid 6 and name H) 4 4\n", 0, false},
      {"assign (resid 5 and name HA)\n", 0, false},
      {"assign (resid 5 and name HA) (resid 6 and name H\n", 0, false},
      {"assign (resid 5 and name HA) (resid 6 and name H)) 4 4 1\n", 0, false},
      {"assign 4 (resid 5 and name HA) (resid 6 and name H) 0 1\n", 0, false},
  };
  const Telvadata& t = telvadata;
  for (const Case& c : cases) {
    clear_restraints();
    std::istringstream in(c.text);
    int nd = 0, na = 0;
    run([&] { getxpl(in, false, 0, {}, {}, 0, nd, na); });
    EXPECT_EQ(!haverr(), c.ok) << c.text;
    EXPECT_EQ(nd, c.want) << c.text;
    EXPECT_EQ(t.ndco, c.want) << c.text;
  }
}

// The four atoms turn about the N-CA bond like PHI but are not the atoms that define it. The
// reader stores the restraint on PHI and moves the centre by the angle between the two.
TEST_F(RestrFiles, XplorDihedralOnOtherAtomsIsShifted) {
  std::istringstream in(
      "assign (resid 7 and name H) (resid 7 and name N) (resid 7 and name CA) (resid 7 and name HA)\n"
      "       1.0 -60.0 20.0 2\n");
  int nd = 0, na = 0;
  run([&] { getxpl(in, true, 0, {}, {}, 0, nd, na); });
  ASSERT_FALSE(haverr());
  const Telvadata& t = telvadata;
  ASSERT_EQ(t.naco, 1);
  int phi = iangle("PHI", iresid(7, "*", 2), 2);
  EXPECT_EQ(t.iacod(1), phi);
  int h = atom(7, "H"), n = atom(7, "N"), ca = atom(7, "CA"), ha = atom(7, "HA");
  // The offset is the current PHI minus the dihedral of the named atoms, both from the same
  // conformation. It carries the centre of -60 over to PHI, while the half width of 20 is
  // unchanged.
  double shift = t.dval(phi) - tor(&t.coo(1, h), &t.coo(1, n), &t.coo(1, ca), &t.coo(1, ha));
  double c = -60.0 / kDeg + shift;
  // Stored limits are folded into one turn and the expected ones are not, so only the difference
  // modulo a full turn is compared.
  EXPECT_NEAR(std::remainder(t.aco(1, 1) - (c - 20 / kDeg), 2 * M_PI), 0.0, 1e-9);
  EXPECT_NEAR(std::remainder(t.aco(2, 1) - (c + 20 / kDeg), 2 * M_PI), 0.0, 1e-9);
  // H-N-CA-HA lies about 60 degrees below phi, far from the unshifted centre.
  EXPECT_GT(std::fabs(std::remainder(shift, 2 * M_PI)), 0.5);
  EXPECT_DOUBLE_EQ(t.weiaco(1), 1.0);
  EXPECT_EQ(t.inaco(1), 1);
}

// The write command's restraint kinds after their option specs are parsed.
std::string write_kind(const std::string& kind, const std::vector<std::string>& words, std::string& file) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  std::ostringstream out;
  WriteCtx c;
  c.action = kind;
  c.file = "f." + kind;
  // The context points to the local word list and count, so the writer sees them as params leaves
  // them. Both must outlive the call, which they do here because it ends inside this function.
  c.par = &par;
  c.count = &count;
  std::string msg = run([&] {
    setcmd("write " + kind);
    WriteSummary report;
    if (kind == "upl" || kind == "lol") {
      params(par, count, restrwrite::kDistanceSpec);
      if (!haverr()) report = restrwrite::write_distances(out, c);
    } else if (kind == "aco") {
      params(par, count, restrwrite::kAngleSpec);
      if (!haverr()) report = restrwrite::write_angles(out, c);
    } else {
      params(par, count, restrwrite::kCouplingSpec);
      if (!haverr()) report = restrwrite::write_couplings(out, c);
    }
    // A writer hands back its closing message as something to call, empty when the write was
    // refused. It is called inside run so that its text is captured with the rest.
    if (report) report();
  });
  file = out.str();
  return msg;
}

TEST_F(RestrFiles, WriteCommandKinds) {
  load_dco("7 LEU HA 8 THR H 5.0 #peak 3\n6 VAL HA 7 LEU H 3.0\n5 ALA HA 6 VAL H\n");
  std::string file;
  EXPECT_EQ(write_kind("upl", {"sorted", "nocomments"}, file),
            "    Distance restraint file \"f.upl\" written, 2 upper limits, 3 assignments.\n");
  EXPECT_EQ(file,
            "  6 VAL  HA      7 LEU  H       3.00\n"
            "  5 ALA  HA      6 VAL  H       0.00\n"
            "  7 LEU  HA      8 THR  H       5.00\n");
  // A list of no entry is refused: its empty file would not read back.
  EXPECT_EQ(write_kind("lol", {"xplor"}, file), "*** ERROR: No lower limits present which to write into file\n");
  EXPECT_EQ(file, "");
  // Only the error prefix is compared, since the wording for an unknown option is not what is
  // tested here.
  EXPECT_EQ(write_kind("upl", {"bogus"}, file).substr(0, 10), "*** ERROR:");
  std::istringstream in("6 VAL PHI -60 -40 2.0\n6 VAL PSI 100 140\n7 LEU PHI -60 -40 OR\n7 LEU PHI 40 60\n");
  run([&] { getaco(in, 0, 1); });
  // PHI of LEU 7 occurs twice, so four restraints cover three different angles.
  EXPECT_EQ(write_kind("aco", {}, file),
            "    Angle restraint file \"f.aco\" written, 4 restraints for 3 angles.\n");
  EXPECT_EQ(file,
            "   6 VAL   PHI     -60.0   -40.0 2.00E+00\n"
            "   6 VAL   PSI     100.0   140.0\n"
            "   7 LEU   PHI     -60.0   -40.0 OR\n"
            "   7 LEU   PHI      40.0    60.0\n");
  EXPECT_EQ(write_kind("aco", {"xplor"}, file),
            "*** ERROR: Only standard angle restraints supported in X-PLOR format.\n");
  // With "redac" the option is accepted and the write fails only for want of statistics. In the
  // next call, without that word, the same option ends in an error as well.
  EXPECT_EQ(write_kind("aco", {"redac", "structures=5"}, file), "*** ERROR: Angle statistics not initialized.\n");
  EXPECT_EQ(write_kind("aco", {"structures=5"}, file).substr(0, 10), "*** ERROR:");
  std::istringstream cc("6 VAL H 6 VAL HA 8.0\n");
  run([&] { getcco(cc, 0); });
  EXPECT_EQ(write_kind("cco", {"karpluscurves"}, file),
            "    Coupling constant file \"f.cco\" written, 1 coupling.\n");
  EXPECT_EQ(file, "   6 VAL  H       6 VAL  HA       8.00    2.00  1.00E+00    0.00    0.00    0.00\n");
}

// A restraint read looks residues up by the numbers indexed once; the
// first residue of a number wins, as in the scan outside a read, and a
// number the molecule lacks finds none.
TEST_F(RestrFiles, ResidueNumbersIndexedInAReadAsScanned) {
  Telvadata& t = telvadata;
  const int twelve = t.ir(6);
  // The molecule now has two residues with number 7 and none with number 12, the two cases in
  // which an index could differ from a scan.
  t.ir(6) = 7;  // the number of residue 3 as well
  std::vector<int> scanned;
  for (int num = -1; num <= 14; ++num) scanned.push_back(iresid(num, "*", 2));
  // The numbers start at -1, so number n sits at position n + 1. Residue 3 comes before residue 6
  // and wins; 0 means not found.
  EXPECT_EQ(scanned[size_t(7 + 1)], 3);
  EXPECT_EQ(scanned[size_t(12 + 1)], 0);
  {
    // The inner block ends the indexed read before the residue number is put back, so the last
    // lookup is an ordinary scan that finds residue 6 under 12 again.
    const passedover::ReadScope indexed;
    for (int num = -1; num <= 14; ++num) EXPECT_EQ(iresid(num, "*", 2), scanned[size_t(num + 1)]) << num;
  }
  t.ir(6) = twelve;
  EXPECT_EQ(iresid(12, "*", 2), 6);
}

class FourDigitResidues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_peptide("ALA 998\nVAL\nLEU\n"); }
  // The molecule is global, so the default peptide is loaded again for the suites that run
  // afterwards.
  static void TearDownTestSuite() { load_peptide(); }
  void SetUp() override { clear_restraints(); }
};

TEST_F(FourDigitResidues, FirstNumberTakesFourColumns) {
  load_dco("998 ALA HA 999 VAL H 4.0\n999 VAL HA 1000 LEU H 3.5 #peak 2\n");
  ASSERT_FALSE(haverr());
  std::string text = dco_file(true, false, false, false);
  // Both first numbers have three digits and still get four columns, one more than in the peptide
  // of the other tests. The reader splits lines into words, so the wider layout reads back and is
  // written again unchanged.
  EXPECT_EQ(text,
            " 998 ALA  HA    999 VAL  H       4.00\n"
            " 999 VAL  HA   1000 LEU  H       3.50            #peak 2\n");
  clear_restraints();
  load_dco(text);
  EXPECT_EQ(telvadata.ndco, 2);
  EXPECT_EQ(dco_file(true, false, false, false), text);
}
}  // namespace

// The residues and chains a structure read passed over, as the restraint
// readers name them: a chain left out is no residue of its number, and a
// number the molecule lacks is told with it.
TEST(PassedOver, ChainsLeftOutStandApartFromResidues) {
  Telvadata& t = telvadata;
  const int nr = t.nr;
  // With no residues in the molecule any number counts as lacking, which chain_left_for is asked
  // about below. The real count is put back at the end.
  t.nr = 0;
  passedover::clear();
  passedover::Residue mse;
  mse.chain = 'A', mse.filenum = 35, mse.num = 35, mse.name = "MSE", mse.het = true;
  passedover::add(mse);
  passedover::add_chain('B');
  // Adding the same chain twice must leave a single entry, so the list holds two: the residue and
  // the chain.
  passedover::add_chain('B');
  EXPECT_EQ(passedover::list().size(), 2u);
  // The entry for chain B stands for the chain as a whole. It must not turn up as a residue,
  // neither under number 0 in that chain nor under number 0 alone. Chain A lost only one residue
  // and so does not count as left out.
  EXPECT_EQ(passedover::by_chain('B', 0), nullptr);
  EXPECT_EQ(passedover::chain_left('A'), nullptr);
  ASSERT_NE(passedover::chain_left('B'), nullptr);
  EXPECT_EQ(passedover::by_number(0), nullptr);
  const passedover::Residue* p = passedover::by_number(35);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(passedover::why(*p),
            "the read of the molecule passed over HETATM residue MSE 35 of chain A (HETATM records are not read)");
  // 103 is neither in the molecule nor among the residues passed over, so the chain left out is
  // offered as the reason. Once the list is cleared there is none to offer.
  p = passedover::chain_left_for(103);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(passedover::why(*p),
            "the read of the molecule left out chain B of the structure file (chains=* reads every chain)");
  passedover::clear();
  EXPECT_EQ(passedover::chain_left_for(103), nullptr);
  t.nr = nr;
}
