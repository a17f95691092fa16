// Expected peaks: the builder's tables from the expected-peak table, the
// equivalence groups and their printout, degeneracy counts, peak look-up and
// the walk of the set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assign/exppeakbuilder.h"
#include "capture.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// An atom per spin: name, residue, residue type (1 ALA, 2 GLY), element.
struct Spin {
  std::string name;
  int res, resType, elem;
};

// Atoms 1..n each with its own coherence (cohId = atom number); the
// spin-system type of a coherence is its residue type.
struct Problem {
  allatoms atoms;
  allcohs cohs;
  allexppeaks set;
  // Each construction allocates the global telvadata.aanam afresh, so the table left by the
  // previous test is released first. Atom and coherence numbers run together from 1, so a peak row
  // naming atom 3 ends up at cohs(3).
  explicit Problem(const std::vector<Spin>& spins) {
    telvadata.aanam.release();
    telvadata.aanam.alloc(2);
    telvadata.aanam(1) = "ALA", telvadata.aanam(2) = "GLY";
    const int n = int(spins.size());
    atoms.atoms.alloc(n);
    atoms.count = n;
    cohs.nCohs = n;
    cohs.cohs.alloc(n);
    // Takes up whatever the init calls print, so that the output a test checks later starts empty.
    Capture cap;
    for (int k = 1; k <= n; ++k) {
      const Spin& s = spins[size_t(k) - 1];
      const double stat[4] = {8.0, 0.5, 0, 0};
      atom_class::init_atom(atoms.atoms(k), s.res, s.resType, 1, s.elem, 0, stat, s.name);
      atoms.atoms(k).cohId = k;
      coh_class::init_coh(cohs.cohs(k), k, k, atoms.atoms(k), s.resType);
    }
  }
};

expeak row(int set, std::vector<int> at, double p = 0.8) {
  expeak e;
  e.name = "N15H1";
  e.iset = set;
  e.ndim = int(at.size());
  for (size_t d = 0; d < at.size(); ++d) e.iat[d] = at[d];
  e.ptrans = p;
  e.pprod = 0.5;
  return e;
}

// spectradata is global, so each call replaces the rows of the test before. nexp has to be set
// together with the rows, since the two are separate fields.
void set_table(const std::vector<expeak>& rows) {
  spectradata.expik = rows;
  spectradata.nexp = int(rows.size());
}

// Atoms 1 and 2 are H and N of residue 1, atoms 3 and 4 those of residue 2, atoms 5 and 6 the two
// CA. With six atoms, number 7 is the first one out of range, which the death test uses.
const std::vector<Spin> kAla2 = {{"H", 1, 1, 1}, {"N", 1, 1, 7}, {"H", 2, 1, 1}, {"N", 2, 1, 7},
                                 {"CA", 1, 1, 6}, {"CA", 2, 1, 6}};

}  // namespace

// For rows sorted by spectrum, specpos(s) holds the number of the last peak of spectrum s, and
// maxEquivs of a peak is the number of rows in its own spectrum. Sets 1,1,2,2,2 give last numbers
// 2 and 5, and capacities 2,2,3,3,3.
TEST(Exppeakbuilder, SpectrumRangesAndGroupCapacities) {
  struct Case {
    std::vector<int> sets;
    int nspec;
    std::vector<int> specpos, maxEquivs;
    std::string lines;
  };
  const Case cases[] = {
      {{1, 1, 2, 2, 2}, 2, {2, 5}, {2, 2, 3, 3, 3},
       "  2 expected Peaks for list  1\n  3 expected Peaks for list  2\n"},
      {{1, 1, 2}, 2, {2, 3}, {2, 2, 1}, "  2 expected Peaks for list  1\n  1 expected Peaks for list  2\n"},
      {{1}, 1, {1}, {1}, "  1 expected Peaks for list  1\n"},
      // spectra without rows carry the previous last number
      {{2, 2, 4}, 5, {0, 2, 2, 3, 3}, {2, 2, 1}, "  2 expected Peaks for list  2\n  1 expected Peaks for list  4\n"},
  };
  for (const Case& c : cases) {
    Problem p(kAla2);
    std::vector<expeak> rows;
    for (int s : c.sets) rows.push_back(row(s, {1, 2}));
    set_table(rows);
    // The line " number of exp Peaks  40" is expected for tables of one to five rows, so it
    // follows the reserved capacity of the vector and not its size. The " init " line carries the
    // real row count.
    spectradata.expik.reserve(40);
    Capture cap;
    exppeakbuilder_class::build_peaks(p.set, p.atoms, p.cohs, c.nspec);
    const std::string out = cap.str();
    EXPECT_NE(out.find(" init  " + std::to_string(c.sets.size()) + " ExpPeaks\n"), std::string::npos);
    EXPECT_NE(out.find(" number of exp Peaks  40\n"), std::string::npos) << out;
    // The list lines are matched as one unbroken run. In the last case a line for the empty
    // spectrum 3, between those of 2 and 4, would make the match fail.
    EXPECT_NE(out.find(c.lines), std::string::npos) << out;
    EXPECT_NE(out.find(" Coh in all:  6\n"), std::string::npos);
    ASSERT_EQ(p.set.specpos.extent(), c.nspec);
    for (int s = 1; s <= c.nspec; ++s) EXPECT_EQ(p.set.specpos(s), c.specpos[size_t(s) - 1]) << s;
    for (int k = 1; k <= int(c.sets.size()); ++k) {
      const exppeak& e = p.set.peaks(k);
      EXPECT_EQ(e.maxEquivs, c.maxEquivs[size_t(k) - 1]) << k;
      EXPECT_EQ(e.spec, c.sets[size_t(k) - 1]);
      EXPECT_DOUBLE_EQ(e.existProb, 0.8);  // ptrans, not ptrans x pprod
      EXPECT_DOUBLE_EQ(e.weight, 0.8);
      EXPECT_EQ(e.state, 2);
    }
    // Every row names atom 1, so coherence 1 must have been registered with each peak of the
    // table.
    EXPECT_EQ(p.cohs.cohs(1).nExpPeaks, int(c.sets.size()));
  }
}

// Dimensions 1 and 3 name the same coherence, so both are flagged as diagonal. The coherence still
// lists peak 1 once and is counted in dimension 1 alone; counting it again in dimension 3 would
// make nExpDim(1, 3) one instead of zero.
TEST(Exppeakbuilder, DiagonalRowRegistersItsCoherenceOnce) {
  Problem p(kAla2);
  set_table({row(1, {1, 2, 1})});
  Capture cap;
  exppeakbuilder_class::build_peaks(p.set, p.atoms, p.cohs, 1);
  const exppeak& e = p.set.peaks(1);
  EXPECT_TRUE(e.diagonal(1));
  EXPECT_FALSE(e.diagonal(2));
  EXPECT_TRUE(e.diagonal(3));
  const coh& h = p.cohs.cohs(1);
  EXPECT_EQ(h.expPeaks, std::vector<int>{1});
  EXPECT_EQ(h.nExpDim(1, 1), 1);
  EXPECT_EQ(h.nExpDim(1, 3), 0);
  EXPECT_EQ(h.nSpecExp, 1);
  EXPECT_TRUE(h.active);
}

TEST(ExppeakbuilderDeathTest, RowsThatCannotBeBuiltEndTheRun) {
  struct Case {
    std::vector<expeak> rows;
    int nspec;
    const char* msg;
  };
  const Case cases[] = {
      {{}, 1, "\\*\\*\\* ERROR: No expected peaks"},
      {{row(3, {1, 2})}, 2, "ERROR: Expected peak 1 has spectrum 3, not one of the lists 1 to 2"},
      {{row(2, {1, 2}), row(1, {1, 2})}, 2, "ERROR: Expected peak 2 has spectrum 1 after peaks of spectrum 2"},
      {{row(1, {1, 0})}, 1, "ERROR: Expected peak 1 names atom 0, which does not exist"},
      {{row(1, {1, 7})}, 1, "ERROR: Expected peak 1 names atom 7, which does not exist"},
  };
  // EXPECT_EXIT runs its block in a child process, so the redirected stream and the replaced table
  // do not reach the next case. The pattern is matched against the error stream, hence the
  // redirection of standard output.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          std::cout.rdbuf(std::cerr.rdbuf());  // the message line, for the match
          Problem p(kAla2);
          set_table(c.rows);
          exppeakbuilder_class::build_peaks(p.set, p.atoms, p.cohs, c.nspec);
        },
        testing::ExitedWithCode(1), c.msg);
  }
  // an atom without a coherence is named
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        Problem p(kAla2);
        p.atoms.atoms(2).cohId = 0;
        set_table({row(1, {1, 2})});
        exppeakbuilder_class::build_peaks(p.set, p.atoms, p.cohs, 1);
      },
      testing::ExitedWithCode(1), "ERROR: Expected peak 1 names atom N 1, which has no coherence");
}

namespace {

// A set of peaks given as (spectrum, coherences); maxEquivs = peaks of the
// spectrum.
void make_peaks(allexppeaks& set, const std::vector<std::pair<int, std::vector<int>>>& peaks, int nspec) {
  Capture cap;
  allexppeaks_class::init_allexppeaks(set, int(peaks.size()), nspec);
  for (int k = 1; k <= int(peaks.size()); ++k) {
    const auto& [s, cs] = peaks[size_t(k) - 1];
    exppeak_class::init_exppeak(set.peaks(k), k, s, 1.0, int(cs.size()));
    for (int d = 1; d <= int(cs.size()); ++d) exppeak_class::add_cohtopeak(set.peaks(k), cs[size_t(d) - 1], d);
    // Counts the peaks of spectrum s over the whole input, so that the group list gets room for
    // every peak that could join it.
    int n = 0;
    for (const auto& q : peaks) n += q.first == s;
    exppeak_class::init_equivs(set.peaks(k), n);
    // Later peaks overwrite earlier ones, which leaves the last number of the spectrum. That holds
    // as a range end only if the peaks are passed grouped by ascending spectrum.
    set.specpos(s) = k;
  }
}

}  // namespace

TEST(Exppeak, EquivalenceGroups) {
  // H, N of ALA 1 and 2 (1..4); GLY 3 H, QA (7, 8); GLY 4 H, HA2 (9, 10);
  // ALA 5 H, HA (11, 12)
  Problem p({{"H", 1, 1, 1}, {"N", 1, 1, 7}, {"H", 2, 1, 1}, {"N", 2, 1, 7}, {"CA", 1, 1, 6}, {"CA", 2, 1, 6},
             {"H", 3, 2, 1}, {"QA", 3, 2, 0}, {"H", 4, 2, 1}, {"HA2", 4, 2, 1}, {"H", 5, 1, 1}, {"HA", 5, 1, 1}});
  allexppeaks& set = p.set;
  make_peaks(set,
             {{1, {1, 2}}, {1, {3, 4}}, {2, {1, 2}}, {2, {3, 4}}, {3, {7, 8}}, {3, {9, 10}}, {3, {11, 12}},
              {4, {1, 5, 1}}, {4, {3, 6, 4}}, {5, {1, 4}}, {5, {3, 4}}},
             5);
  Capture cap;
  allexppeaks_class::make_equiv(set, p.cohs);
  // Joining a peak that already belongs to a group prints a warning, so empty output shows that
  // make_equiv joined no peak twice.
  EXPECT_EQ(cap.str(), "");
  using exppeak_class::members;
  EXPECT_EQ(members(set.peaks(1)), (std::vector<int>{1, 2}));
  EXPECT_EQ(set.peaks(1).equivs, set.peaks(2).equivs);
  EXPECT_EQ(members(set.peaks(3)), (std::vector<int>{3, 4}));  // the second spectrum: its own group
  EXPECT_NE(set.peaks(1).equivs, set.peaks(3).equivs);
  EXPECT_EQ(members(set.peaks(5)), (std::vector<int>{5, 6}));  // GLY QA and GLY HA2
  EXPECT_FALSE(set.peaks(7).equivs);                           // ALA HA is not
  EXPECT_FALSE(set.peaks(8).equivs);  // diagonal in 1 and 3 against all different
  EXPECT_FALSE(set.peaks(9).equivs);
  EXPECT_FALSE(set.peaks(10).equivs);  // residue spreads 1 and 0
  EXPECT_FALSE(set.peaks(11).equivs);
}

TEST(Exppeak, GroupOfThreeAndItsPrintout) {
  Problem p({{"H", 1, 1, 1}, {"H", 2, 1, 1}, {"H", 3, 1, 1}, {"N", 4, 1, 7}});
  allexppeaks& set = p.set;
  make_peaks(set, {{1, {1}}, {1, {2}}, {1, {3}}, {1, {4}}}, 1);
  allexppeaks_class::make_equiv(set, p.cohs);
  ASSERT_TRUE(set.peaks(1).equivs);
  const std::vector<int>& g = *set.peaks(1).equivs;
  // Element 0 is a counter: it holds the next free position, counted from 1 with the counter
  // itself as position 1. Three members fill positions 2 to 4, which leaves 5.
  EXPECT_EQ(g[0], 5);
  EXPECT_EQ(std::vector<int>(g.begin() + 1, g.begin() + 4), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(set.peaks(2).equivs, set.peaks(1).equivs);
  EXPECT_EQ(set.peaks(3).equivs, set.peaks(1).equivs);
  EXPECT_FALSE(set.peaks(4).equivs);
  reslib r;
  {
    // A capture of its own for the library set-up keeps those lines out of the printout compared
    // below.
    Capture c;
    reslib_class::init_reslib(r);
  }
  Capture cap;
  allexppeaks_class::print_equivs(set, p.cohs.cohs, r);
  const std::string out = cap.str();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), ">> Spec  1  H     ALA   1  \n");
  int lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, 3 * 4 + 1);  // four lines per member, one for peak 4
  EXPECT_NE(out.find("    H     ALA   2  \n"), std::string::npos);
}

TEST(Exppeak, JoiningTwiceNeverListsAPeakTwice) {
  allexppeaks set;
  make_peaks(set, {{1, {1}}, {1, {2}}, {1, {3}}}, 1);
  exppeak& a = set.peaks(1);
  exppeak& b = set.peaks(2);
  exppeak& c = set.peaks(3);
  exppeak_class::add_equiv(a, b);
  {
    Capture cap;
    // Peak 2 already sits in the group of peak 1. The call prints the warning and strips peak 2 of
    // its group, while the list held by peak 1 still names it; that is why the next join must look
    // for the number before appending it.
    exppeak_class::add_equiv(c, b);  // b has a group already
    EXPECT_EQ(cap.str(), " something is wrong, equivalent peaks\n");
  }
  EXPECT_FALSE(b.equivs);
  exppeak_class::add_equiv(a, b);  // b comes back: not listed again
  EXPECT_EQ(exppeak_class::members(a), (std::vector<int>{1, 2}));
  exppeak_class::add_equiv(a, c);
  EXPECT_EQ(exppeak_class::members(a), (std::vector<int>{1, 2, 3}));
  // a group made by a peak of no capacity grows instead of overflowing
  exppeak x, y, z;
  exppeak_class::init_exppeak(x, 7, 1, 1.0, 1);
  exppeak_class::init_exppeak(y, 8, 1, 1.0, 1);
  exppeak_class::init_exppeak(z, 9, 1, 1.0, 1);
  exppeak_class::add_equiv(x, y);
  exppeak_class::add_equiv(x, z);
  EXPECT_EQ(exppeak_class::members(x), (std::vector<int>{7, 8, 9}));
}

TEST(Exppeak, DegeneracyLookUpAndWalk) {
  allexppeaks set;
  make_peaks(set, {{1, {1, 2, 3}}, {1, {1, 2, 4}}, {1, {1, 5, 6}}, {2, {1, 2}}, {2, {1, 2}}, {2, {7, 8}}}, 3);
  int nr = -1;
  allexppeaks_class::get_nrdegen(set, {1, 2, 3}, 1, nr);
  EXPECT_EQ(nr, 1);
  const int c12[2] = {1, 2}, c99[2] = {9, 9};
  // Peaks 4 and 5 both have coherences 1 and 2, and the higher number is returned. A combination
  // that no peak has gives 0, which is free as a marker because peaks count from 1.
  EXPECT_EQ(allexppeaks_class::find_peak(set, c12, 2), 5);  // the later of two
  EXPECT_EQ(allexppeaks_class::find_peak(set, c99, 2), 0);
  int n = 0;
  allexppeaks_class::get_nrspecpeaks(set, 1, n);
  EXPECT_EQ(n, 3);
  allexppeaks_class::get_nrspecpeaks(set, 2, n);
  EXPECT_EQ(n, 3);
  int first = 0, last = 0;
  // The range follows from the last numbers in specpos: spectrum 1 ends at 3 and spectrum 2 at 6,
  // so spectrum 2 covers peaks 4 to 6.
  allexppeaks_class::get_specpos(set, 2, first, last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 6);
  // right after construction the cursor is 1: the walk starts at peak 2
  EXPECT_EQ(allexppeaks_class::get_next(set)->id, 2);
  // Puts the cursor before peak 1, so the walk now sees all six peaks. The null pointer after the
  // last one ends the loop.
  allexppeaks_class::start_iteration(set);
  int count = 0;
  while (allexppeaks_class::get_next(set)) ++count;
  EXPECT_EQ(count, 6);
  // With a cursor of the caller's own, the peak at k is returned and k moves on: 6 gives peak 6
  // and leaves 7, which is past the end.
  int k = 6;
  EXPECT_EQ(allexppeaks_class::get_next(set, k)->id, 6);
  EXPECT_EQ(k, 7);
  EXPECT_EQ(allexppeaks_class::get_next(set, k), nullptr);
  double total = 0.0;
  DArr<double> per;
  per.alloc(3);
  // A leftover value in a spectrum without peaks: count_probs must clear the sums before adding,
  // or the 5.0 would survive. The six peaks were made with probability 1.0 each, three per
  // spectrum, hence 6.0 and 3.0.
  per(3) = 5.0;
  allexppeaks_class::count_probs(set, total, per);
  EXPECT_DOUBLE_EQ(total, 6.0);
  EXPECT_DOUBLE_EQ(per(1), 3.0);
  EXPECT_DOUBLE_EQ(per(3), 0.0);
}
