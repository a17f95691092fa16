// Steric limits and steric pair lists on real-size molecules: the limit of
// every pair against the dense table over all pairs (computed here), and the
// regular pair lists of the cell search against the all-pairs scan in random,
// folded and damaged conformations (far, missing and coincident atoms).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/hooks.h"
#include "model/molecule.h"
#include "files/textio.h"
#include "restraints/restraints.h"
#include "structure/minimize.h"
#include "structure/moldyn.h"
#include "structure/target.h"
#include "libfixture.h"

namespace {

Telvadata& T() { return telvadata; }

std::string ubiquitin_text() {
  std::ifstream in(source_path("examples/ubiquitin.seq"));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ubiquitin (times `copies`, or its first `keep` residues) read into a
// fresh model; with `bridge` residues 2 and 10 become linked cysteines.
void molecule(int copies, bool bridge, std::size_t keep = 0) {
  std::string text = ubiquitin_text();
  if (bridge)
    for (const char* res : {"GLN      2", "GLY     10"}) text.replace(text.find(res), 3, "CYSS");
  std::string seq;
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string name;
    if (line.empty() || line[0] == '#' || !(w >> name)) continue;
    names.push_back(name);
  }
  if (keep > 0) names.resize(keep);
  for (int c = 0; c < copies; ++c)
    for (const std::string& n : names) seq += n + "\n";
  if (bridge) seq += "link SG 2 SG 10\n";
  std::ifstream lib(source_path("lib/standard.lib"));
  empty_library();
  getlib(lib, 0);
  std::istringstream in(seq);
  getseq(in);
  iniseq();
  ASSERT_FALSE(haverr());
  ASSERT_EQ(T().nr, int(names.size()) * copies);
}

bool bonded(int a, int b) {
  const Telvadata& t = T();
  for (int k = 1; k <= t.nbond(a); ++k)
    if (t.ibond(k, a) == b) return true;
  return false;
}

// The dense triangular table of lower limits over all pairs of list
// positions, built row by row as the program once stored it.
std::vector<double> dense_table() {
  const Telvadata& t = T();
  const int n = t.navdw;
  std::vector<double> v(std::size_t(n) * std::size_t(n - 1) / 2);
  std::size_t k = 0;
  for (int p = 1; p < n; ++p) {
    int a = t.iavdw(p), ua = t.iaunit(a), a2 = t.ida(2, ua), a3 = t.ida(3, ua);
    int r2 = std::min(t.iar(a) + 2, t.nr + 1), last14 = std::min(t.ifirav(r2) - 1, n);
    for (int q = p + 1; q <= n; ++q, ++k) {
      int b = t.iavdw(q), ub = t.iaunit(b);
      double lim = t.ihbond(b) == -t.ihbond(a) ? double(1.8f) : t.arad(a) + t.arad(b);
      if (ub == ua || b == a2 || b == a3 || t.ida(2, ub) == a || t.ida(3, ub) == a) lim = 0.0;
      int m0 = std::min(t.nalik(a), t.nalik(b));
      for (int m = 1; m <= m0 && lim != 0.0; ++m)
        if (t.icntct(m, a) == -t.icntct(m, b) || t.isbond(m, a) == t.isbond(m, b)) lim = 0.0;
      if (t.corr14 > 0.0 && q <= last14 && lim != 0.0 && bonded(a, t.ida(2, ub)) && bonded(b, t.ida(3, ub)))
        lim -= 2.0 * t.corr14;
      v[k] = lim;
    }
  }
  return v;
}

// vdwlim of every pair, both ways round, against the dense table.
void expect_table(const std::vector<double>& v, const std::string& what) {
  const Telvadata& t = T();
  const int n = t.navdw;
  std::size_t k = 0, bad = 0;
  for (int p = 1; p < n; ++p) {
    for (int q = p + 1; q <= n; ++q, ++k) {
      int a = t.iavdw(p), b = t.iavdw(q);
      double x = vdwlim(a, b), y = vdwlim(b, a), w = t.vdwlol.get(p, q);
      if (x != v[k] || y != v[k] || w != v[k]) {
        if (++bad <= 5)
          ADD_FAILURE() << what << ": pair " << p << " " << q << " gives " << x << " / " << y << " / " << w
                        << ", table " << v[k];
      }
    }
  }
  EXPECT_EQ(bad, 0u) << what;
}

// Sets the limits of pairs of atoms named first/second residues lo..hi apart
// in the dense table as the distances command does.
void dense_set(std::vector<double>& v, const std::string& first, const std::string& second, double limit,
               double increment, int lo, int hi) {
  const Telvadata& t = T();
  const long n = t.navdw;
  std::size_t k = 0;
  for (long p = 1; p < n; ++p)
    for (long q = p + 1; q <= n; ++q, ++k) {
      int a = t.iavdw(int(p)), b = t.iavdw(int(q));
      if (t.anam(a) != first || t.anam(b) != second) continue;
      if (t.iar(b) < long(t.iar(a)) + lo || t.iar(b) > long(t.iar(a)) + hi) continue;
      v[k] = limit >= 0.0 ? limit : v[k] + increment;
    }
}

DArr<bool> mask(const std::string& name) {
  DArr<bool> m;
  m.alloc(T().na);
  for (int a = 1; a <= T().na; ++a) m(a) = T().anam(a) == name;
  return m;
}

class StericLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { modelhooks().setsvw = setsvw; }
};

// Every pair of ubiquitin with a disulfide bridge, for three 1-4 corrections,
// then after limits set and raised by command (long-range pairs included),
// and after a rebuild that forgets them.
TEST_F(StericLimitsTest, EveryPairOfARealProteinAsTheDenseTable) {
  molecule(1, true);
  Telvadata& t = T();
  ASSERT_GT(t.navdw, 1000);
  for (double corr : {double(0.1f), 0.25, 0.0}) {
    t.corr14 = corr;
    vdwatm();
    expect_table(dense_table(), "corr14 " + std::to_string(corr));
  }
  t.corr14 = double(0.1f);
  vdwatm();
  std::vector<double> v = dense_table();
  struct Change {
    const char *first, *second;
    double limit, increment;
    int lo, hi;
  };
  const Change changes[] = {
      {"H", "HA", 3.2, 0.0, 3, 99999},    // long range, set
      {"CB", "O", -1.0, 0.3, -2, 2},      // near, raised (fixed pairs too)
      {"H", "HA", -1.0, -0.5, 10, 20},    // some of the first set again
      {"N", "CA", 0.0, 0.0, 0, 0},        // set to 0 within residues
      {"SG", "SG", 4.0, 0.0, -99999, 99999},  // the linked pair
  };
  for (const Change& c : changes) {
    dense_set(v, c.first, c.second, c.limit, c.increment, c.lo, c.hi);
    dvdw(mask(c.first), mask(c.second), c.limit, c.increment, c.lo, c.hi);
  }
  expect_table(v, "after distances vdw");
  EXPECT_GT(t.vdwlol.exceptions(), 2000u);
  vdwatm();
  expect_table(dense_table(), "rebuilt");
  // Memory grows with the atoms: the exceptions are few per atom.
  EXPECT_LT(t.vdwlol.exceptions(), std::size_t(4 * t.navdw));
}

// ---- pair lists ----

struct List {
  std::vector<int> a1, a2;
  std::vector<double> b, b2;
  bool operator==(const List&) const = default;
};

List regular() {
  const Telvadata& t = T();
  List l;
  for (int e = t.nvdws + 1; e <= t.nvdw; ++e)
    l.a1.push_back(t.ia1(e)), l.a2.push_back(t.ia2(e)), l.b.push_back(t.bound(e)), l.b2.push_back(t.bound2(e));
  return l;
}

// The regular list of the cell search and of the all-pairs scan.
template <class F>
void both(F build, List& grid, List& ref) {
  unsetenv("DUOMARK_STRAIGHTFORWARD");
  // The four-wide vector loop where the processor has a wider one too.
  setenv("DUOMARK_VECTOR", "4", 1);
  build();
  List four = regular();
  unsetenv("DUOMARK_VECTOR");
  build();
  grid = regular();
  EXPECT_TRUE(four == grid) << four.a1.size() << " pairs four-wide against " << grid.a1.size();
  setenv("DUOMARK_STRAIGHTFORWARD", "1", 1);
  build();
  ref = regular();
  unsetenv("DUOMARK_STRAIGHTFORWARD");
}

void randomangles(int seed) {
  int s = -seed;
  for (int k = 1; k <= T().ndfree; ++k) T().dval(k) = 6.283185307179586 * ran1(s) - 3.141592653589793;
  gener();
}

// A right-handed helix: every phi -57, psi -47, other angles from the seed.
void helix(int seed) {
  randomangles(seed);
  Telvadata& t = T();
  for (int k = 1; k <= t.ndfree; ++k) {
    const std::string& n = t.dnam(k);
    if (n == "PHI") t.dval(k) = -57.0 / 57.29577951308232;
    if (n == "PSI") t.dval(k) = -47.0 / 57.29577951308232;
  }
  gener();
}

void setxyz(int slot, int atom, double x, double y, double z) {
  Telvadata& t = T();
  int i = slot * t.na + atom;
  t.coo(1, i) = x, t.coo(2, i) = y, t.coo(3, i) = z;
}

// Damage to the coordinates of the current structure: steric atoms far
// away, without coordinates (1e10, alone and all three), coincident with
// others, and pairs exactly at the cut-off along an axis.
void damage(int seed) {
  Telvadata& t = T();
  int s = -seed, n = t.navdw;
  auto pick = [&] { return t.iavdw(1 + int(ran1(s) * (n - 1))); };
  for (int k = 0; k < 20; ++k) setxyz(0, pick(), 1e10, 0.0, 0.0);
  for (int k = 0; k < 20; ++k) setxyz(0, pick(), 1e10, 1e10, 1e10);
  for (int k = 0; k < 10; ++k) setxyz(0, pick(), -3e4 + k * 0.5, 2e6, -7e5);
  setxyz(0, pick(), 1e300, -1e300, 0.0);
  for (int k = 0; k < 30; ++k) {
    int a = pick(), b = pick();
    setxyz(0, b, t.coo(1, a), t.coo(2, a), t.coo(3, a));
  }
  for (int k = 0; k < 30; ++k) {
    int a = pick(), b = pick();
    double c = t.vdwcut * (k % 2 ? 1.0 : std::nextafter(1.0, 2.0));
    setxyz(0, b, t.coo(1, a) + (k % 3 == 0 ? c : 0.0), t.coo(2, a) + (k % 3 == 1 ? -c : 0.0),
           t.coo(3, a) + (k % 3 == 2 ? c : 0.0));
  }
}

// Whole residues without coordinates: every fifth one and a run of twenty
// (a chain read in part), the rest folded.
void unplaced(int seed) {
  Telvadata& t = T();
  helix(seed);
  for (int p = 1; p <= t.navdw; ++p) {
    const int r = t.iar(t.iavdw(p));
    if (r % 5 == 0 || (r >= 17 && r < 37)) setxyz(0, t.iavdw(p), kNoCoord, kNoCoord, kNoCoord);
  }
}

// Every steric atom on a cubic lattice of the given spacing (in units of the
// cut-off): many pairs exactly at a cell border and at the cut-off.
void lattice(double spacing, double offset = 1e3) {
  Telvadata& t = T();
  int side = int(std::cbrt(double(t.navdw))) + 1;
  double c = t.vdwcut * spacing;
  for (int p = 1; p <= t.navdw; ++p) {
    int i = p - 1;
    setxyz(0, t.iavdw(p), (i % side) * c, (i / side % side) * c - 7.0, (i / side / side) * c + offset);
  }
}

class StericListsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    modelhooks().setsvw = setsvw;
    molecule(3, false);
  }
  void SetUp() override {
    Telvadata& t = T();
    int nr = t.nr;
    inisettings();
    t.nr = nr;
    t.wvdw = 2.0;
    t.ndco = t.naco = t.ncco = t.nide = t.nsyd = 0;
    t.nsstr = 0;
  }
  // The lists of the current structure at several levels.
  static void compare_current(const std::string& what, bool pairs = true) {
    Telvadata& t = T();
    // The largest level reaches every residue (no overflow of the range).
    for (int level : {t.nr, 2, 7, 1, std::numeric_limits<int>::max()}) {
      t.level = level;
      setlev();
      List grid, ref;
      both(setlvw, grid, ref);
      EXPECT_TRUE(grid == ref) << what << ", level " << level << ": " << grid.a1.size() << " against "
                               << ref.a1.size() << " pairs";
      if (level == t.nr) {
        EXPECT_EQ(ref.a1.empty(), !pairs) << what;
      }
    }
  }
};

TEST_F(StericListsTest, CurrentStructureRandomFoldedAndDamaged) {
  struct Conformation {
    const char* what;
    void (*make)(int);
    int seed;
  };
  const Conformation cases[] = {
      {"random 1", randomangles, 1},
      {"random 77", randomangles, 77},
      {"all angles 0", [](int) {
         for (int k = 1; k <= T().ndfree; ++k) T().dval(k) = 0.0;
         gener();
       }, 0},
      {"helix", helix, 5},
      {"helix, damaged", [](int s) { helix(s), damage(s); }, 9},
      {"random, damaged", [](int s) { randomangles(s), damage(s + 1); }, 31},
      {"helix, residues without coordinates", unplaced, 6},
      {"lattice at the cut-off", [](int) { lattice(1.0); }, 0},
      {"lattice at half the cut-off", [](int) { lattice(0.5); }, 0},
      {"lattice just below the cut-off", [](int) { lattice(std::nextafter(1.0, 0.0)); }, 0},
      {"lattice just above the cut-off", [](int) { lattice(std::nextafter(1.0, 2.0)); }, 0},
      // Distances within a few parts in a million of the cut-off, and just
      // beyond that, near the origin and far from it.
      {"lattice 1 - 1e-7", [](int) { lattice(1.0 - 1e-7); }, 0},
      {"lattice 1 + 1e-7", [](int) { lattice(1.0 + 1e-7); }, 0},
      {"lattice 1 - 3e-5", [](int) { lattice(1.0 - 3e-5, 0.0); }, 0},
      {"lattice 1 + 3e-5", [](int) { lattice(1.0 + 3e-5, 0.0); }, 0},
      {"lattice at the cut-off, far out", [](int) { lattice(1.0, 3e5); }, 0},
      {"lattice just below the cut-off, far out", [](int) { lattice(std::nextafter(1.0, 0.0), -3e5); }, 0},
  };
  for (const Conformation& c : cases) {
    c.make(c.seed);
    // A lattice wider than the cut-off has no close pair.
    compare_current(c.what, !std::string(c.what).starts_with("lattice 1 +"));
  }
}

// A build takes the limits of pairs it shares with the last build from
// there: a limit changed in between (as the distances command does) must
// still reach the list, and a copy of the limits taken before the change
// brings the old ones back.
TEST_F(StericListsTest, LimitsChangedBetweenBuilds) {
  Telvadata& t = T();
  randomangles(5);
  t.level = t.nr;
  setlev();
  setlvw();
  List before = regular();
  ASSERT_GT(before.a1.size(), 10u);
  const StericLimits saved = t.vdwlol;
  // Positions of the first and a middle regular pair.
  auto position = [&](int atom) {
    for (int p = 1; p <= t.navdw; ++p)
      if (t.iavdw(p) == atom) return p;
    return 0;
  };
  const std::size_t mid = before.a1.size() / 2;
  t.vdwlol.set(position(before.a1[0]), position(before.a2[0]), 0.25);
  t.vdwlol.set(position(before.a1[mid]), position(before.a2[mid]), 7.5);
  setlvw();
  List after = regular();
  ASSERT_EQ(after.a1, before.a1);
  EXPECT_EQ(after.b[0], 0.25);
  EXPECT_EQ(after.b2[0], 0.0625);
  EXPECT_EQ(after.b[mid], 7.5);
  for (std::size_t k = 0; k < after.b.size(); ++k) {
    if (k != 0 && k != mid) {
      EXPECT_EQ(after.b[k], before.b[k]) << k;
    }
  }
  t.vdwlol = saved;
  setlvw();
  EXPECT_TRUE(regular() == before);
  List grid, ref;
  both(setlvw, grid, ref);
  EXPECT_TRUE(grid == before && ref == before);
}

// All selected structures: a pair close in any one of them is kept.
TEST_F(StericListsTest, SelectedStructures) {
  Telvadata& t = T();
  randomangles(3);
  copstr(0, 1);
  helix(4);
  damage(5);
  copstr(0, 2);
  randomangles(6);
  copstr(0, 3);
  lattice(1.0);
  copstr(0, 4);
  for (const std::vector<int>& sel : std::vector<std::vector<int>>{{1}, {2}, {1, 2, 3}, {3, 1}, {4, 2}}) {
    t.nsstr = int(sel.size());
    for (int k = 1; k <= t.nsstr; ++k) t.isstr(k) = sel[std::size_t(k - 1)];
    for (int level : {t.nr, 3}) {
      t.level = level;
      setlev();
      List grid, ref;
      both(alllvw, grid, ref);
      EXPECT_TRUE(grid == ref) << sel.size() << " structures, level " << level << ": " << grid.a1.size()
                               << " against " << ref.a1.size() << " pairs";
      EXPECT_FALSE(ref.a1.empty());
    }
  }
  // A radius that is not a number passes every box test of its atom: the
  // cells cannot bound such a box, and the list stays that of all pairs.
  const int odd = t.iavdw(100);
  const double keep = t.arad(odd);
  t.arad(odd) = std::nan("");
  // In structure 1 an atom two residues on lies just inside the distance
  // limit along one axis, outside any finite box of the cells.
  double r = 0.0;
  for (int i = 1; i <= t.navdw; ++i)
    if (t.arad(t.iavdw(i)) > r) r = t.arad(t.iavdw(i));
  r += double(0.01f);
  const int other = t.iavdw(t.ifirav(t.iar(odd) + 2));
  setxyz(1, other, t.coo(1, t.na + odd) + 2.0 * r - 0.005, t.coo(2, t.na + odd), t.coo(3, t.na + odd));
  t.nsstr = 2, t.isstr(1) = 1, t.isstr(2) = 3;
  t.level = 3;
  setlev();
  List grid, ref;
  both(alllvw, grid, ref);
  EXPECT_TRUE(grid == ref) << grid.a1.size() << " against " << ref.a1.size() << " pairs";
  bool listed = false;
  for (std::size_t k = 0; k < ref.a1.size(); ++k) listed = listed || (ref.a1[k] == odd && ref.a2[k] == other);
  EXPECT_TRUE(listed);
  t.arad(odd) = keep;
  t.nsstr = 0;
}

// ---- lists during runs ----

void command(Handler h, const std::string& words) {
  Words par = textio::split(words, kMaxWords, kWordLen);
  int count = int(par.size());
  par.resize(kMaxWords);
  h(par, count, kWordLen);
}

// What a run leaves: angles, target value, counters and the regular pairs.
struct After {
  std::vector<double> dval;
  double tf = 0.0;
  int nfcn = 0, nlvw = 0;
  List list;
  std::string what;
  bool operator==(const After&) const = default;
};

After after() {
  const Telvadata& t = T();
  After a;
  for (int k = -6; k <= t.ndfree; ++k) a.dval.push_back(t.dval(k));
  a.tf = t.tf, a.nfcn = t.nfcn, a.nlvw = t.nlvw, a.list = regular();
  return a;
}

// Long dynamics from random starts, hot and cooling, with the list rebuilt
// at nearly every step, continued runs and minimisation: every angle, sum
// and rebuild as with the all-pairs scan.
TEST(StericListsInRuns, DynamicsContinuedAndMinimisedAsWithAllPairs) {
  modelhooks().setsvw = setsvw;
  molecule(1, false, 24);
  Telvadata& t = T();
  int nr = t.nr;
  inisettings();
  t.nr = nr;
  t.wvdw = 1.0;
  const char* script[][2] = {
      {"randomize", "seed=5"},
      {"md", "steps=2500 level=99 temperature=2.0 vdwupdate=7"},
      {"md", "steps=1500 continue level=99 temperature=0.05 angdev=3"},
      {"md", "steps=300 continue level=99"},
      {"minimize", "steps=300 level=99"},
      {"randomize", "seed=8"},
      {"md", "steps=1200 level=3 exact"},
  };
  std::vector<After> runs[3];
  for (int mode = 0; mode < 3; ++mode) {
    if (mode == 1) setenv("DUOMARK_STRAIGHTFORWARD", "1", 1);
    if (mode == 2) setenv("DUOMARK_VECTOR", "4", 1);
    for (auto& c : script) {
      std::string w = c[0];
      command(w == "randomize" ? ranstr : w == "md" ? moldyn : minim, c[1]);
      ASSERT_FALSE(haverr()) << c[0] << " " << c[1];
      if (w != "randomize") runs[mode].push_back(after()), runs[mode].back().what = w + " " + c[1];
    }
    unsetenv("DUOMARK_STRAIGHTFORWARD");
    unsetenv("DUOMARK_VECTOR");
  }
  for (std::size_t k = 0; k < runs[0].size(); ++k) {
    EXPECT_TRUE(runs[0][k] == runs[2][k]) << runs[0][k].what << ": four-wide loop differs";
    EXPECT_TRUE(runs[0][k] == runs[1][k]) << runs[0][k].what << ": " << runs[0][k].nlvw
                                          << " rebuilds, " << runs[0][k].list.a1.size() << " pairs against "
                                          << runs[1][k].nlvw << ", " << runs[1][k].list.a1.size();
  }
  // The runs rebuilt the list often, and it held pairs.
  ASSERT_EQ(runs[0].size(), 5u);
  EXPECT_GT(runs[0][1].nlvw, 1000);
  for (const After& a : runs[0]) EXPECT_FALSE(a.list.a1.empty()) << a.what;
}

// Atoms without coordinates (a structure read without hydrogens) make no
// regular pair in that structure, in the cell search and the all-pairs scan:
// the list is that of the whole structure without the pairs of those atoms,
// and over several structures a pair stays when it is close in one of them.
TEST_F(StericListsTest, AtomsWithoutCoordinates) {
  Telvadata& t = T();
  helix(8);
  copstr(0, 1);
  auto without = [&](const List& l) {
    List r;
    for (std::size_t k = 0; k < l.a1.size(); ++k)
      if (t.iael(l.a1[k]) != 1 && t.iael(l.a2[k]) != 1)
        r.a1.push_back(l.a1[k]), r.a2.push_back(l.a2[k]), r.b.push_back(l.b[k]), r.b2.push_back(l.b2[k]);
    return r;
  };
  t.level = t.nr;
  setlev();
  List full, ref;
  both(setlvw, full, ref);
  ASSERT_TRUE(full == ref);
  int hydrogens = 0;
  for (int p = 1; p <= t.navdw; ++p)
    if (t.iael(t.iavdw(p)) == 1) setxyz(0, t.iavdw(p), kNoCoord, kNoCoord, kNoCoord), ++hydrogens;
  ASSERT_GT(hydrogens, 100);
  copstr(0, 2);
  List grid;
  both(setlvw, grid, ref);
  EXPECT_TRUE(grid == ref) << grid.a1.size() << " against " << ref.a1.size() << " pairs";
  EXPECT_TRUE(ref == without(full)) << ref.a1.size() << " pairs, " << without(full).a1.size() << " expected";
  EXPECT_FALSE(ref.a1.empty());
  // Every steric atom without coordinates: no pair at all.
  for (int p = 1; p <= t.navdw; ++p) setxyz(0, t.iavdw(p), kNoCoord, kNoCoord, kNoCoord);
  both(setlvw, grid, ref);
  EXPECT_TRUE(grid.a1.empty() && ref.a1.empty());
  // Selected structures: 1 complete, 2 without hydrogens.
  List one, two, both12;
  for (int k : {1, 2, 3}) {
    t.nsstr = k == 3 ? 2 : 1;
    t.isstr(1) = k == 2 ? 2 : 1, t.isstr(2) = 2;
    setlev();
    List& l = k == 1 ? one : k == 2 ? two : both12;
    both(alllvw, l, ref);
    EXPECT_TRUE(l == ref) << "selection " << k << ": " << l.a1.size() << " against " << ref.a1.size();
  }
  EXPECT_TRUE(two == without(one));
  EXPECT_TRUE(both12 == one);
  EXPECT_LT(two.a1.size(), one.a1.size());
  t.nsstr = 0;
}

// A long chain of the given number of repeats with default settings, steric
// weight 2 and no restraints; returns its residue count.
int longchain(int repeats) {
  modelhooks().setsvw = setsvw;
  molecule(repeats, false);
  Telvadata& t = T();
  const int nr = t.nr;
  inisettings();
  t.nr = nr;
  t.wvdw = 2.0;
  t.ndco = t.naco = t.ncco = t.nide = t.nsyd = 0;
  t.nsstr = 0;
  return nr;
}

}  // namespace

// A chain long enough for the cells over the residue centres (many more
// residue pairs in range than 256 a residue): random, damaged and lattice
// conformations, at the full level and at a short one, as with all pairs.
TEST(StericListsLarge, CellsOfResiduesAsWithAllPairs) {
  const int nr = longchain(8);
  ASSERT_GT(nr, 520);
  Telvadata& t = T();
  struct Conformation {
    const char* what;
    void (*make)();
  };
  const Conformation cases[] = {
      {"random", [] { randomangles(3); }},
      {"random, damaged", [] { randomangles(4), damage(5); }},
      {"lattice at the cut-off", [] { lattice(1.0); }},
  };
  for (const Conformation& c : cases) {
    c.make();
    for (int level : {nr, 5}) {
      t.level = level;
      setlev();
      List grid, ref;
      both(setlvw, grid, ref);
      EXPECT_TRUE(grid == ref) << c.what << ", level " << level << ": " << grid.a1.size() << " against "
                               << ref.a1.size() << " pairs";
      EXPECT_FALSE(ref.a1.empty()) << c.what;
    }
  }
}

// A chain of more than 1290 residues, where iar * nr * nr exceeds 32 bits:
// the regular pairs of every search path against the rule counted here from
// residue numbers and side-chain flags alone. A pair of residues r < t in
// range is left out only when neither atom lies in a side chain and t = r + 1.
TEST(StericListsLarge, ChainBeyond1290ResiduesKeepsSideChainPairs) {
  const int nr = longchain(18);
  ASSERT_GT(nr, 1290);
  Telvadata& t = T();
  randomangles(7);
  copstr(0, 1);
  auto side = [&](int a) { return t.lda(t.iaunit(a)) <= t.na; };
  double big = 0.0;
  for (int p = 1; p <= t.navdw; ++p) big = std::max(big, t.arad(t.iavdw(p)));
  big += double(0.01f);
  // The close pairs in range by the rule, in list order; `current`: the
  // cut-off box and sphere of the current structure, else those of the
  // selected structure 1.
  auto rule = [&](bool current, int& late) {
    List l;
    late = 0;
    const int s = current ? 0 : 1;
    for (int p = 1; p <= t.navdw; ++p)
      for (int q = p + 1; q <= t.navdw; ++q) {
        const int a = t.iavdw(p), b = t.iavdw(q), r = t.iar(a), u = t.iar(b);
        if (u <= r || u - r > t.irvdw || (u == r + 1 && !side(a) && !side(b))) continue;
        const double h = current ? t.vdwcut : t.arad(a) + big, lim = current ? t.vdwcut : 2.0 * big;
        double d2 = 0.0;
        bool inbox = true;
        for (int m = 1; m <= 3; ++m) {
          const double x = t.coo(m, s * t.na + a) - t.coo(m, s * t.na + b);
          inbox = inbox && std::fabs(x) <= h;
          d2 += x * x;
        }
        if (!inbox || d2 > lim * lim) continue;
        l.a1.push_back(a), l.a2.push_back(b);
        late += r > 1290 && (side(a) || side(b));
      }
    return l;
  };
  auto atoms = [](const List& l) {
    List x;
    x.a1 = l.a1, x.a2 = l.a2;
    return x;
  };
  for (int level : {1, 4}) {
    t.level = level;
    setlev();
    for (bool current : {true, false}) {
      List grid, ref;
      t.nsstr = current ? 0 : 1, t.isstr(1) = 1;
      if (current) both(setlvw, grid, ref);
      else both(alllvw, grid, ref);
      int late = 0;
      const List want = rule(current, late);
      EXPECT_TRUE(grid == ref) << "level " << level << ": " << grid.a1.size() << " against " << ref.a1.size();
      EXPECT_TRUE(atoms(ref) == want) << (current ? "current" : "selected") << ", level " << level << ": "
                                      << ref.a1.size() << " pairs, " << want.a1.size() << " by the rule";
      EXPECT_GT(late, 20) << "side-chain pairs past residue 1290";
    }
  }
  t.nsstr = 0;
}
