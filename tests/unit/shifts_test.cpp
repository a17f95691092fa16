// Shift-list kernels: the pair matching against the plain loops and on hand
// values, the presence rule of shift groups, the choice of atoms that receive
// random-coil values, collapse, medians, and the guarded divisions of the
// actions unusual and adapt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/pairmatch.h"
#include "peaks/shiftops.h"
#include "peaks/shifts.h"

namespace {

// Captures what is written to std::cout for as long as the object lives. out is declared before
// old, so the buffer exists when the constructor installs it, and the destructor puts the former
// buffer back even when a test returns early.
struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

// The matching written as plain loops over the whole matrix.
std::vector<int> plainmatch(const std::vector<float>& d, int n) {
  auto D = [&](int i, int j) { return d[size_t(i) * n + j]; };
  std::vector<int> m(size_t(n), 0);
  std::vector<char> fi(size_t(n), 1), fj(size_t(n), 1);
  // Each of the n steps takes the smallest distance among the rows and columns still free. The
  // strict comparison leaves a tie with the first pair in row order. A free distance below 1e10
  // must exist in each step, or bi and bj stay -1; the generated matrices hold values below 5.
  for (int s = 0; s < n; ++s) {
    float best = 1e10f;
    int bi = -1, bj = -1;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (fi[size_t(i)] && fj[size_t(j)] && D(i, j) < best) best = D(i, j), bi = i, bj = j;
    m[size_t(bi)] = bj;
    fi[size_t(bi)] = fj[size_t(bj)] = 0;
  }
  // Swaps two partners when that lowers their summed distance, in at most five passes, ending
  // early once a pass changes nothing. For {1, 2, 3, 100} the greedy choice costs 1 + 100 = 101
  // and the swap 2 + 3 = 5, so m becomes {1, 0}.
  for (int pass = 0; pass < 5; ++pass) {
    bool any = false;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (j != i && D(i, m[i]) + D(j, m[j]) > D(i, m[j]) + D(j, m[i])) std::swap(m[i], m[j]), any = true;
    if (!any) break;
  }
  // One sweep over ordered triples tries both cyclic rotations, which can help where no single
  // swap does. In the hand case {1, 6, 2, 0, 4, 6, 6, 1, 0} the swaps end at {0, 1, 2} with cost
  // 5; the second rotation costs 2 + 0 + 1 = 3 and gives {2, 0, 1}.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        if (j == i || k == i || k == j) continue;
        // The partners are copied first because the assignments below overwrite m while still
        // needing the old values.
        int mi = m[i], mj = m[j], mk = m[k];
        float c = D(i, mi) + D(j, mj) + D(k, mk);
        if (c > D(i, mj) + D(j, mk) + D(k, mi)) m[i] = mj, m[j] = mk, m[k] = mi;
        else if (c > D(i, mk) + D(j, mi) + D(k, mj)) m[i] = mk, m[j] = mi, m[k] = mj;
      }
  return m;
}

TEST(PairMatch, HandValues) {
  struct Case {
    const char* what;
    int n;
    std::vector<float> d;
    std::vector<int> m;
  };
  // Distances are stored row by row, n values to a row, and m gives the column chosen for each
  // row. The last case lies above the 1e10 starting bound of plainmatch, so it is checked by hand
  // value here and not against the plain loops.
  const Case cases[] = {
      {"one pair", 1, {3}, {0}},
      {"ties go to the first found", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2}},
      {"greedy smallest first", 2, {5, 1, 2, 9}, {1, 0}},
      {"exchange mends the greedy choice", 2, {1, 2, 3, 100}, {1, 0}},
      {"rotation after the exchanges", 3, {1, 6, 2, 0, 4, 6, 6, 1, 0}, {2, 0, 1}},
      {"overflowing distances", 2, {1e30f, 1e30f, 1e30f, 1e30f}, {0, 1}},
  };
  // One object serves all cases although n goes up and down between them, so a result must not
  // depend on what an earlier, larger call left behind.
  PairMatch pm;
  for (const auto& c : cases) {
    pm.match(c.d, c.n);
    EXPECT_EQ(pm.partners(), c.m) << c.what;
  }
}

TEST(PairMatch, SameAsPlainLoops) {
  // The fixed seed makes a failing n and rep reproducible.
  std::mt19937 gen(17);
  PairMatch pm;
  for (int n : {2, 3, 4, 7, 16, 33, 70}) {
    for (int rep = 0; rep < 6; ++rep) {
      std::vector<float> d(size_t(n) * n);
      // Small integers give many ties; reals near a diagonal mimic noisy
      // pairs, with a zero diagonal the noise-free case.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // The noise reaches almost 0.1 while one step off the diagonal adds 0.01, so the
          // diagonal is often not the smallest entry of its row. By rep % 3 the matrix holds these
          // values (0), integers 0 to 4 (1), or these values with a zero diagonal (2).
          float near = float(std::abs(i - j)) * 0.01f + float(gen() % 1000) * 1e-4f;
          d[size_t(i) * n + j] = rep % 3 == 1 ? float(gen() % 5) : rep % 3 == 2 && i == j ? 0.0f : near;
        }
      pm.match(d, n);
      // Partners are compared, not total cost, so the matcher must also settle ties in the scan
      // order of the plain loops.
      EXPECT_EQ(pm.partners(), plainmatch(d, n)) << "n " << n << " rep " << rep;
    }
  }
}

TEST(Medspread, Table) {
  struct Case {
    std::vector<double> v;
    double shift, median, spread;
  };
  // The spread is the largest distance of a value from the given shift, not from the median: 4.60
  // - 4.446 = 0.154 in the first case. With an even number of values the median is the mean of the
  // middle two, (2 + 3) / 2 = 2.5 in the last.
  const Case cases[] = {
      {{4.60, 4.44, 4.45}, 4.446, 4.45, 0.154},
      {{4.17, 4.14}, 4.137, 4.155, 0.033},
      {{4.2}, 4.0, 4.2, 0.2},
      {{1.0, 3.0, 2.0, 4.0}, 5.0, 2.5, 4.0},
  };
  for (const auto& c : cases) {
    // medspread sorts its argument in place, so it gets a copy of the constant case; the sorted
    // order is checked below as part of its contract.
    std::vector<double> v = c.v;
    double median, spread;
    medspread(v, c.shift, median, spread);
    EXPECT_NEAR(median, c.median, 1e-12);
    EXPECT_NEAR(spread, c.spread, 1e-12);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  }
}

// Without DUOMARK_SOURCE the source tree is taken to be the parent of the working directory.
std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// Calls a command handler as if the words had been typed and returns what it printed. The list is
// padded to kMaxWords while count keeps the number of real words. Errors are cleared first, so
// haverr() afterwards speaks of this call alone.
std::string run(void (*handler)(Words&, int&, int), const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  Silence s;
  clrerr();
  handler(par, count, kWordLen);
  return s.out.str();
}

// ALA 1, VAL 2, GLY 3, LEU 4, ILE 5 of the standard library, no shifts.
struct Molecule : ::testing::Test {
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    mervoldata.infos = mervoldata.infof = 3;
    // The process number in the name keeps test processes running at the same time from sharing or
    // deleting each other's files.
    dir = std::filesystem::temp_directory_path() / ("shifts_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mol.seq") << "ALA 1\nVAL 2\nGLY 3\nLEU 4\nILE 5\n";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  // Reads library and sequence afresh. Tests with several cases also call it inside their loops,
  // so that shifts given in one case do not leak into the next.
  void SetUp() override {
    std::string out = run(readf, {"lib", source() + "/lib/standard.lib"});
    ASSERT_FALSE(haverr()) << out;
    out = run(readf, {"seq", (dir / "mol.seq").string()});
    ASSERT_FALSE(haverr()) << out;
  }
  // Atom numbers start at 1, so a smaller result means the name was not found. EXPECT_GE records
  // the failure but does not stop the test, and the bad number is still returned.
  static int at(const std::string& name, int res) {
    int a = iatom(name, iresid(res, "*", 2), 2);
    EXPECT_GE(a, 1) << name << " " << res;
    return a;
  }
  // The entry number is the atom's own number, which keeps entries distinct and lets a test tell
  // from which atom a number came.
  static void give(const std::string& name, int res, double shift, double dev = 0.0) {
    auto& t = telvadata;
    int a = at(name, res);
    t.iprot(a, 1) = a, t.shift(a, 1) = shift, t.dshift(a, 1) = dev;
  }
  // Names of the atoms of residue res whose flag equals `value`.
  static std::set<std::string> flagged(const Flags& f, int res, bool value) {
    const auto& t = telvadata;
    std::set<std::string> s;
    int r = iresid(res, "*", 2);
    // The atoms of residue r run from ifira(r) up to, but not including, ifira(r + 1); the flags
    // are indexed directly by these numbers.
    for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
      if (bool(f[size_t(a)]) == value) s.insert(t.anam(a));
    return s;
  }
};
std::filesystem::path Molecule::dir;

using Names = std::set<std::string>;

// A suite name of its own: another file's tests use the name Molecule.
using ShiftMolecule = Molecule;

TEST_F(ShiftMolecule, PresenceRule) {
  struct Case {
    const char* what;
    int res;
    std::vector<std::string> given;
    Names group, absent;
  };
  // The cases show that a group without shifts lacks just its outermost pseudo-atom, while a shift
  // further in splits the group. With HG21 given, its siblings HG22 and HG23 are absent one by
  // one, but the untouched methyl counts once, as QG1.
  const Case cases[] = {
      {"methylene with one proton shift", 4, {"HB2"}, {"HB2", "HB3", "QB"}, {"HB3"}},
      {"methyl without shifts", 1, {}, {"HB1", "HB2", "HB3", "QB"}, {"QB"}},
      {"methyl pseudo-atom with a shift", 1, {"QB"}, {"HB1", "HB2", "HB3", "QB"}, {}},
      {"isopropyl with one methyl shift", 2, {"QG1"},
       {"HG11", "HG12", "HG13", "HG21", "HG22", "HG23", "QG1", "QG2", "QQG"}, {"QG2"}},
      {"isopropyl without shifts", 2, {},
       {"HG11", "HG12", "HG13", "HG21", "HG22", "HG23", "QG1", "QG2", "QQG"}, {"QQG"}},
      {"isopropyl with one proton shift", 2, {"HG21"},
       {"HG11", "HG12", "HG13", "HG21", "HG22", "HG23", "QG1", "QG2", "QQG"}, {"HG22", "HG23", "QG1"}},
      {"outer pseudo-atom with a shift", 2, {"QQG"},
       {"HG11", "HG12", "HG13", "HG21", "HG22", "HG23", "QG1", "QG2", "QQG"}, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    for (const auto& n : c.given) give(n, c.res, 1.0);
    Flags p = shiftentries();
    presence(p);
    Names absent;
    // Other atoms of the residue have no shifts either, so the comparison is limited to the names
    // of the group.
    for (const auto& n : flagged(p, c.res, false))
      if (c.group.count(n)) absent.insert(n);
    EXPECT_EQ(absent, c.absent) << c.what;
  }
}

TEST_F(ShiftMolecule, AtomsThatReceiveValues) {
  // ILE: backbone, CB, HB and the QG2 methyl known; the CG1 methylene and the
  // CD1 methyl without shifts.
  for (const char* n : {"N", "H", "CA", "HA", "CB", "HB", "C", "QG2"}) give(n, 5, 1.0);
  Flags p = shiftentries();
  presence(p);
  absentforvalues(p);
  // A false flag now marks an atom that is to receive a value. The carbons listed are those whose
  // protons are listed too: CG2 has no shift either, but its methyl QG2 is known and it stays out.
  EXPECT_EQ(flagged(p, 5, false), (Names{"HG12", "HG13", "CG1", "QD1", "CD1"}));
  // LEU without any shift: the single protons and the methyl
  // pseudo-atoms, their carbons; the methylene pseudo-atom and the outer
  // pseudo-atom do not.
  p = shiftentries();
  presence(p);
  absentforvalues(p);
  EXPECT_EQ(flagged(p, 4, false),
            (Names{"N", "H", "CA", "HA", "CB", "HB2", "HB3", "CG", "HG", "CD1", "QD1", "CD2", "QD2"}));
}

// Entry numbers: an entry holds its number whatever its sign, 0 and -999999
// hold none; a new number is the one asked for, else one above the largest
// held number within the limit, else the lowest free one, else none.
TEST_F(ShiftMolecule, EntryNumbersHeldWhateverTheSign) {
  auto& t = telvadata;
  shiftcolumn1();
  for (int a = 1; a <= t.na; ++a) t.iprot(a, 1) = kNoEntryNumber;
  // With the limit 8, the numbers 3 and 5 are held within it and 12 beyond it, so the search for a
  // new number starts above 5, not above 12.
  t.iprot(1, 1) = 3, t.iprot(2, 1) = -5, t.iprot(3, 1) = 0, t.iprot(5, 1) = 12;
  EntryNumbers n(1, {}, 8);
  struct Case {
    int wanted, got;
    const char* why;
  };
  // The order matters, since each number taken stays held for the next case. After 6, 7, 4, 8, 1
  // and 2 have been handed out beside 3 and 5, the range 1..8 is full and the last request fails.
  const Case cases[] = {
      {3, 6, "held with a shift: one above the largest (5)"},
      {5, 7, "held without a shift"},
      {4, 4, "free"},
      {9, 8, "beyond the limit: one above the largest"},
      {0, 1, "none asked for: the lowest free, as the limit is reached"},
      {12, 2, "held beyond the limit: the lowest free"},
      {-2, 0, "every number of 1..8 held: none"},
  };
  for (const Case& c : cases) {
    Silence quiet;
    clrerr();
    EXPECT_EQ(n.take(c.wanted), c.got) << c.why;
    EXPECT_EQ(haverr(), c.got == 0) << c.why;
    if (c.got == 0) {
      EXPECT_NE(quiet.out.str().find("No free entry number left in chemical shift list 1."), std::string::npos);
    }
  }
  clrerr();
  // Releasing ignores the sign as well. 7 is then the one free number, and a request for 100 lies
  // beyond the limit, so it falls back to 7.
  n.release(-7);
  EXPECT_FALSE(n.held(7));
  EXPECT_EQ(n.take(100), 7);
  // Atoms not flagged as holding keep nothing: atom 2's number 5 is free.
  Flags held(size_t(t.na) + 1, 1);
  held[2] = 0;
  EntryNumbers m(1, held);
  EXPECT_TRUE(m.held(3) && m.held(-3) && m.held(12));
  EXPECT_FALSE(m.held(5) || m.held(0) || m.held(kNoEntryNumber));
  EXPECT_EQ(m.take(5), 5);
  // 5 was taken just before, so the next number is one above the largest held, 12 + 1 = 13; no
  // limit of 8 applies to this object.
  EXPECT_EQ(m.take(5), 13);
}

TEST_F(ShiftMolecule, Collapse) {
  struct Case {
    const char* what;
    double s2, s3, tol;
    bool hb3;
    bool collapsed;
    double mean, dev;
  };
  // The deviation covers both members: half their difference plus the larger own deviation, 0.005
  // + 0.02 = 0.025 in the first case and 0.015 + 0.02 = 0.035 in the third. A shift of 999.0
  // stands for none and prevents the collapse even though the entry exists.
  const Case cases[] = {
      {"within the tolerance", 1.20, 1.21, 0.01, true, true, 1.205, 0.025},
      {"beyond the tolerance", 1.20, 1.23, 0.01, true, false, 0, 0},
      {"wider tolerance", 1.20, 1.23, 0.05, true, true, 1.215, 0.035},
      {"one member without entry", 1.20, 1.20, 0.01, false, false, 0, 0},
      {"one member without shift", 1.20, 999.0, 0.01, true, false, 0, 0},
  };
  auto& t = telvadata;
  for (const auto& c : cases) {
    SetUp();
    give("HB2", 4, c.s2, 0.02);
    if (c.hb3) give("HB3", 4, c.s3, 0.01);
    int hb2 = at("HB2", 4), hb3 = at("HB3", 4), qb = at("QB", 4);
    DArr<bool> mask;
    mask.alloc(t.na);
    mask(qb) = true;
    EXPECT_EQ(collapse(mask, c.tol), c.collapsed ? 1 : 0) << c.what;
    if (c.collapsed) {
      // The pseudo-atom takes over the number of the first member, and the members are reset to
      // the values of an atom without entry, so the number is not held twice.
      EXPECT_EQ(t.iprot(qb, 1), hb2) << c.what;
      EXPECT_NEAR(t.shift(qb, 1), c.mean, 1e-12) << c.what;
      EXPECT_NEAR(t.dshift(qb, 1), c.dev, 1e-12) << c.what;
      for (int m : {hb2, hb3}) {
        EXPECT_EQ(t.iprot(m, 1), -999999) << c.what;
        EXPECT_EQ(t.shift(m, 1), 999.0) << c.what;
        EXPECT_EQ(t.dshift(m, 1), 0.0) << c.what;
      }
    } else {
      EXPECT_LT(t.iprot(qb, 1), 1) << c.what;
      EXPECT_EQ(t.shift(hb2, 1), c.s2) << c.what;
    }
  }
}

TEST_F(ShiftMolecule, UnusualSkipsStatisticsWithoutSpread) {
  auto& t = telvadata;
  give("CA", 1, 80.0);
  give("CA", 2, 80.0);
  int ca = at("CA", 1);
  // Both CA shifts are equally far out, but a zero spread gives ALA no scale to judge by. It must
  // be left out of the list and of the count, while VAL is still reported.
  t.cstat(2, ca) = 0.0;
  std::string out = run(shifts, {"unusual"});
  EXPECT_FALSE(haverr()) << out;
  EXPECT_EQ(out.find("ALA    1"), std::string::npos) << out;
  EXPECT_NE(out.find("CA    VAL    2"), std::string::npos) << out;
  EXPECT_NE(out.find("1 shift outside expected range."), std::string::npos) << out;
}

TEST_F(ShiftMolecule, AdaptWithoutPeaksLeavesShifts) {
  auto& t = telvadata;
  give("HA", 1, 4.3);
  // No peak gives a position to adapt to, so even with nmin=0 a known shift must stay as it is and
  // a missing one must stay 999.0.
  std::string out = run(shifts, {"adapt", "nmin=0"});
  EXPECT_NE(out.find("*** WARNING: No peaks selected."), std::string::npos) << out;
  EXPECT_NE(out.find("0 atom chemical shifts adapted."), std::string::npos) << out;
  EXPECT_EQ(t.shift(at("HA", 1), 1), 4.3);
  EXPECT_EQ(t.shift(at("HB2", 4), 1), 999.0);
}

TEST_F(ShiftMolecule, RandomCoilFallsBackToThePseudoAtom) {
  auto& t = telvadata;
  int hb2 = at("HB2", 4), qb = at("QB", 4);
  // Finds the library position of an atom: its offset within the residue is added to the first
  // library atom of the residue type. An atom 5 places after the start of its residue is thus 5
  // places after ifirat(ty).
  auto lib = [&](int a, int& k, int& ty) {
    int r = t.iar(a);
    ty = t.irlib(r);
    k = a - t.ifira(r) + t.ifirat(ty);
  };
  int k, ty, kq, tq;
  lib(hb2, k, ty);
  lib(qb, kq, tq);
  // Four observations are too few for HB2's own statistics, so value and deviation must both come
  // from QB. The 0.0 given next differs from having no shift and has to be overwritten.
  t.ncstab(k, ty) = 4;
  give("HB2", 4, 0.0);
  std::string out = run(shifts, {"randomcoil", "selection=HB2 4"});
  EXPECT_NE(out.find("1 shift set to random coil value."), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(t.shift(hb2, 1), t.cstab(1, kq, tq));
  EXPECT_DOUBLE_EQ(t.dshift(hb2, 1), t.cstab(2, kq, tq));
  // Neither with five observations: the line is printed, nothing counted.
  t.ncstab(kq, tq) = 4;
  out = run(shifts, {"randomcoil", "selection=HB2 4"});
  EXPECT_NE(out.find("HB2   LEU    4"), std::string::npos) << out;
  EXPECT_NE(out.find("0 shifts set to random coil value."), std::string::npos) << out;
  // telvadata is global and outlives this test, so the lowered counts are raised again.
  t.ncstab(k, ty) = t.ncstab(kq, tq) = 1000;
}

}  // namespace

namespace {

// Two 2D peaks on HA 1 (dimension 1) and H 2 (dimension 2); the second is
// not selected.
struct Peaks : Molecule {
  void SetUp() override {
    Molecule::SetUp();
    auto& t = telvadata;
    // The number of peak lists is set before alopkl() makes room by it, and inipik() runs before a
    // peak's fields are filled, so that it cannot undo them.
    t.npkl = 1;
    alopkl();
    t.ndim(1) = 2;
    alopik(2, 0);
    t.npeaks = 2;
    // One row per peak, one column per dimension. The given shifts 4.35 and 8.15 differ from both
    // peaks, so check and adapt have something to report.
    const double pos[2][2] = {{4.30, 8.10}, {4.50, 8.20}};
    for (int p = 1; p <= 2; ++p) {
      inipik(p);
      t.ipkl(p) = 1;
      t.ppm(1, p) = pos[p - 1][0], t.ppm(2, p) = pos[p - 1][1];
      t.ipa(1, p) = at("HA", 1), t.ipa(2, p) = at("H", 2);
    }
    t.psel(2) = false;
    give("HA", 1, 4.35);
    give("H", 2, 8.15);
  }
};

// A suite name of its own: another file's tests use the name Peaks.
using ShiftPeaks = Peaks;

TEST_F(ShiftPeaks, CheckUsesEveryPeakAdaptOnlySelectedOnes) {
  auto& t = telvadata;
  std::string out = run(shifts, {"check"});
  // HA 1: 4.30 and 4.50, median 4.40, spread 0.15 beyond 0.02 ppm.
  EXPECT_NE(out.find("HA    ALA    1     4.350     4.400     0.150     2"), std::string::npos) << out;
  // H 2 counts as well: its peaks at 8.10 and 8.20 both lie 0.05 from the shift 8.15.
  EXPECT_NE(out.find("2 shifts with spread larger than tolerance."), std::string::npos) << out;
  out = run(shifts, {"adapt"});
  EXPECT_NE(out.find("2 atom chemical shifts adapted."), std::string::npos) << out;
  // These are the positions of peak 1 alone. Had the unselected peak taken part, the medians would
  // be 4.40 and 8.15.
  EXPECT_DOUBLE_EQ(t.shift(at("HA", 1), 1), 4.30);
  EXPECT_DOUBLE_EQ(t.shift(at("H", 2), 1), 8.10);
  // purge looks at selected peaks only: the second keeps its assignment.
  out = run(shifts, {"adapt", "purge"});
  // Peak 2 at 4.50 now lies 0.20 from the adapted shift 4.30, so its surviving assignment shows
  // that the selection was respected and not that the peak fitted.
  EXPECT_NE(out.find("0 peak assignments deleted."), std::string::npos) << out;
  EXPECT_EQ(t.ipa(1, 2), at("HA", 1));
}

}  // namespace
