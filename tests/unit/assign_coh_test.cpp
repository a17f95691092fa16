// Coherences and the coherence set: creation from atoms, expected peaks and
// their cursor, windows, measured-frequency bookkeeping, look-up by name,
// frequency distributions and fixed frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "assign/coh.h"
#include "capture.h"
#include "files/textio.h"

namespace {

// Atom type and residue type come last as defaults, while init_atom wants residue type and atom
// type ahead of the element. Mean and deviation become the first two of the four shift statistics.
atom make_atom(const std::string& name, int res, int elem, double mean, double dev, int type = 2,
               int resType = 1) {
  atom a;
  const double stat[4] = {mean, dev, 0.0, 0.0};
  Capture cap;  // pseudo-atoms print themselves
  atom_class::init_atom(a, res, resType, type, elem, 0, stat, name);
  return a;
}

// Atom number and coherence id are both 1 and the spin type is 2. nspec sets how many spectra can
// hold a measured frequency, so a test must not use a spectrum number above it.
coh make_coh(const std::string& name, int res, int elem, double mean, double dev, int nspec = 2) {
  coh c;
  Capture cap;
  coh_class::init_coh(c, 1, 1, make_atom(name, res, elem, mean, dev), 2);
  coh_class::init_measfspec(c, nspec);
  return c;
}

// The four tolerances all differ, so a returned width tells both the dimension and the table it
// came from: accPick 0.03 and 0.4, accSpec 0.05 and 0.6.
spec make_spec(int id) {
  spec s;
  s.id = id;
  s.ndim = 2;
  s.accPick.alloc(2), s.accSpec.alloc(2);
  s.accPick(1) = 0.03, s.accPick(2) = 0.4;
  s.accSpec(1) = 0.05, s.accSpec(2) = 0.6;
  return s;
}

// A set of coherences given by name, residue, element, mean and deviation;
// each gets one expected peak so that it is active.
struct Spin {
  std::string name;
  int res, elem;
  double mean, dev;
  int spin = 2;
};
// Atom number and coherence id both equal the position in the list, counted from 1, so tests can
// address a coherence by its place. With active = false no expected peak is added and the
// coherences stay inactive.
allcohs make_set(const std::vector<Spin>& spins, bool active = true) {
  allcohs s;
  // The tables are sized by hand because init_allcohs is not run here: one row for each of four
  // nucleus indices, 100 bins in a row.
  s.distri.alloc(4, 100), s.binWidth.alloc(4), s.lowFreq.alloc(4), s.highFreq.alloc(4);
  s.nCohs = int(spins.size());
  s.cohs.alloc(s.nCohs);
  Capture cap;
  for (int c = 1; c <= s.nCohs; ++c) {
    const Spin& p = spins[c - 1];
    coh_class::init_coh(s.cohs(c), c, c, make_atom(p.name, p.res, p.elem, p.mean, p.dev), p.spin);
    coh_class::init_measfspec(s.cohs(c), 1);
    if (active) coh_class::add_exppeak(s.cohs(c), c, 1, 1);
  }
  return s;
}

}  // namespace

// An element number of 0 is turned into hydrogen with a warning. Oxygen and sulphur keep their
// element number but get nucleus index 0, which stands for no index.
TEST(Coh, InitFromAnAtom) {
  struct Case {
    int elem, elemNr, nucIdx;
    bool warns;
  };
  const Case cases[] = {{0, 1, 1, true}, {1, 1, 1, false}, {6, 6, 2, false}, {7, 7, 3, false},
                        {15, 15, 4, false}, {8, 8, 0, false}, {16, 16, 0, false}};
  for (const Case& k : cases) {
    coh c;
    Capture cap;
    // Atom number 4 and id 9 differ on purpose: the warning has to end in 9, so it names the
    // coherence id and not the atom.
    coh_class::init_coh(c, 4, 9, make_atom("QB", 3, k.elem, 1.36, 0.26), 7);
    EXPECT_EQ(c.elemNr, k.elemNr) << k.elem;
    EXPECT_EQ(c.nucIdx, k.nucIdx) << k.elem;
    EXPECT_EQ(cap.str(), k.warns ? " WARNING: element is 0, set to H 9\n" : "") << k.elem;
  }
  coh c = make_coh("HA", 5, 1, 4.3, 0.4);
  // This is the float 0.2f widened to double. The comparison is exact, so a double 0.2 would fail.
  EXPECT_EQ(c.varScore, 0.20000000298023224);
  EXPECT_EQ(c.meanScore, 0.5);
  EXPECT_EQ(c.meanLoss, 1.0);
  // State 2 goes with the value -1000.0, the mark for no frequency. Adding a measured frequency
  // changes the state to 1.
  EXPECT_EQ(c.freqState, 2);
  EXPECT_EQ(c.freq, -1000.0);
  EXPECT_EQ(c.expFreq, 4.3);
  EXPECT_EQ(c.expDev, 0.4);
  EXPECT_TRUE(c.expSet);
  EXPECT_FALSE(c.fixSet);
  EXPECT_FALSE(c.active);
  // Names are padded with blanks to five characters.
  EXPECT_EQ(c.name, "HA   ");
  EXPECT_EQ(c.measFreq(1), -1000.0);
  EXPECT_EQ(c.measFreq(2), -1000.0);
}

TEST(Coh, PseudoAtomPrintsNineLines) {
  atom a;
  const double stat[4] = {1.36, 0.26, 0.06, 2.66};
  Capture cap;
  atom_class::init_atom(a, 1, 1, 1, 0, 1000, stat, "QB");
  EXPECT_EQ(cap.str(),
            " resNr 1\n resType 1\n atomTypeNr 1\n elemNr 0\n cohId 0\n shiftNr 1000\n"
            " shiftStat 1.36 0.26 0.06 2.66\n name |QB   |\n  \n");
  // Emptying the buffer makes the next comparison see only what the second atom prints. That atom
  // differs in type, element, shift number and name, so this test alone does not tell which of
  // them keeps it silent.
  cap.out.str("");
  atom_class::init_atom(a, 1, 1, 2, 1, 0, stat, "HB2");
  EXPECT_EQ(cap.str(), "");
}

// The cursor hands out peak ids in the order they were added and answers 0 at the end, or at once
// when there are no peaks.
TEST(Coh, ExpectedPeaksAndTheCursor) {
  coh c = make_coh("H", 1, 1, 8.2, 0.5, 2);
  int id = -1;
  coh_class::start_peakit(c);
  coh_class::get_nextpeak(c, id);
  EXPECT_EQ(id, 0);
  coh_class::add_exppeak(c, 11, 1, 1);
  coh_class::add_exppeak(c, 12, 1, 2);
  coh_class::add_exppeak(c, 13, 2, 1);
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.nExpPeaks, 3);
  EXPECT_EQ(c.nSpecExp, 2);
  // The three peaks fall into three different cells of the table, so each count is 1 although the
  // coherence has three peaks.
  EXPECT_EQ(c.nExpDim(1, 1), 1);
  EXPECT_EQ(c.nExpDim(1, 2), 1);
  EXPECT_EQ(c.nExpDim(2, 1), 1);
  coh_class::start_peakit(c);
  std::vector<int> seen;
  // Five calls cover three peaks, the 0 that marks the end, and the return to the first peak on
  // the call after it.
  for (int k = 0; k < 5; ++k) {
    coh_class::get_nextpeak(c, id);
    seen.push_back(id);
  }
  EXPECT_EQ(seen, (std::vector<int>{11, 12, 13, 0, 11}));
  // The loop left the cursor just behind 11, so a plain call would give 12. The flag restarts it
  // first.
  coh_class::get_nextpeak(c, id, true);
  EXPECT_EQ(id, 11);
}

// The stored frequency is the mean of what was added, and removal takes a value back out of that
// mean. A caller therefore has to remove the same number it added.
TEST(Coh, FrequencyBookkeeping) {
  coh c = make_coh("H", 1, 1, 8.2, 0.5, 2);
  coh_class::add_freq(c, 9.0, 1);
  coh_class::add_freq(c, 9.2, 1);
  EXPECT_DOUBLE_EQ(c.measFreq(1), 9.1);
  EXPECT_DOUBLE_EQ(c.freq, 9.1);
  EXPECT_EQ(c.nAssPeaks(1), 2);
  EXPECT_EQ(c.freqState, 1);
  // Two values with mean 9.1 sum to 18.2; without 9.0 the remaining one is 9.2.
  coh_class::rem_freq(c, 9.0, 1);
  EXPECT_DOUBLE_EQ(c.measFreq(1), 9.2);
  EXPECT_DOUBLE_EQ(c.freq, 9.2);
  EXPECT_EQ(c.freqState, 1);
  // Taking out the last value restores the exact mark -1000.0 and state 2, rather than leaving a
  // mean over zero values.
  coh_class::rem_freq(c, 9.2, 1);
  EXPECT_EQ(c.freq, -1000.0);
  EXPECT_EQ(c.measFreq(1), -1000.0);
  EXPECT_EQ(c.measFreq(2), -1000.0);
  EXPECT_EQ(c.nAssPeaks(1), 0);
  EXPECT_EQ(c.nFreq, 0);
  EXPECT_EQ(c.freqState, 2);
}

TEST(Coh, FrequenciesInTwoSpectra) {
  coh c = make_coh("H", 1, 1, 8.2, 0.5, 2);
  const spec s1 = make_spec(1);
  coh_class::add_freq(c, 8.0, 1);
  coh_class::add_freq(c, 8.4, 2);
  coh_class::add_freq(c, 8.6, 2);
  // Spectrum 1 is empty again, so the overall frequency rests on spectrum 2 alone: (8.4 + 8.6) / 2
  // = 8.5.
  coh_class::rem_freq(c, 8.0, 1);
  EXPECT_EQ(c.measFreq(1), -1000.0);
  EXPECT_DOUBLE_EQ(c.freq, 8.5);
  EXPECT_EQ(c.freqState, 1);
  double f = 0, tol = 0;
  // Spectrum 1 holds no value of its own, so the overall frequency answers for it.
  coh_class::get_measfreq1(c, s1, f);
  EXPECT_DOUBLE_EQ(f, 8.5);
  // A borrowed frequency comes with the wider accSpec, here 0.6 in dimension 2. In the next call
  // spectrum 2 has its own value and gets the tighter accPick, 0.03 in dimension 1.
  coh_class::get_measfreq2(c, s1, 2, f, tol);
  EXPECT_DOUBLE_EQ(f, 8.5);
  EXPECT_EQ(tol, 0.6);
  coh_class::get_measfreq2(c, make_spec(2), 1, f, tol);
  EXPECT_DOUBLE_EQ(f, 8.5);
  EXPECT_EQ(tol, 0.03);
  double lo, hi;
  coh_class::get_freqrange(c, s1, 1, lo, hi);  // no frequency in spectrum 1: freq +- accSpec
  EXPECT_DOUBLE_EQ(lo, 8.45);
  EXPECT_DOUBLE_EQ(hi, 8.55);
  // Spectrum 2 has its own frequency, so the window is 8.5 +- accPick(2) = 0.4.
  coh_class::get_freqrange(c, make_spec(2), 2, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 8.1);
  EXPECT_DOUBLE_EQ(hi, 8.9);
  coh_class::reset_measfreq(c);
  // With no frequency anywhere the tolerance is 0, and the caller has to recognise -1000.0 as no
  // answer.
  coh_class::get_measfreq2(c, s1, 1, f, tol);
  EXPECT_EQ(f, -1000.0);
  EXPECT_EQ(tol, 0.0);
}

// Without a measured frequency the window is centred on the expected or fixed one and its width is
// drawn at random. The loops therefore check the centre exactly and the half width only against a
// lower bound of three deviations: 3 x 0.5 = 1.5.
TEST(Coh, WindowsWithoutMeasuredFrequency) {
  coh c = make_coh("H", 1, 1, 8.2, 0.5, 1);
  const spec s = make_spec(1);
  for (int k = 0; k < 50; ++k) {
    double lo, hi;
    coh_class::get_freqrange(c, s, 1, lo, hi);
    EXPECT_NEAR(0.5 * (lo + hi), 8.2, 1e-12);
    EXPECT_GE(0.5 * (hi - lo), 1.5 - 1e-12);
  }
  // A fixed frequency takes precedence over the expected 8.2, both in get_expfreq and as the
  // centre of the window.
  c.fixFreq = 7.9, c.fixDev = double(0.03f), c.fixSet = true;
  value v;
  coh_class::get_expfreq(c, v);
  EXPECT_EQ(v.val, 7.9);
  for (int k = 0; k < 50; ++k) {
    double lo, hi;
    coh_class::get_freqrange(c, s, 1, lo, hi);
    EXPECT_NEAR(0.5 * (lo + hi), 7.9, 1e-12);
    // The bound is 3 x 0.03. The slack is larger than above because 0.03f is slightly below 0.03
    // once widened to double.
    EXPECT_GE(0.5 * (hi - lo), 0.09 - 1e-8);
  }
  // Asked for measured frequencies while none is held: freq +- accSpec.
  double lo, hi;
  coh_class::get_freqrange(c, s, 1, lo, hi, true);
  EXPECT_EQ(lo, -1000.05);
  // One Gaussian deviate per call: a draw of the same stream gives the same window.
  coh_class::add_freq(c, 8.0, 1);
  // A measured 8.0 is now held, yet with the flag false the window stays centred on the fixed 7.9.
  coh_class::get_freqrange(c, s, 2, lo, hi, false);
  EXPECT_NEAR(0.5 * (lo + hi), 7.9, 1e-12);
}

// The answer is 1 for the coherence's own name, 0 for a Q name that covers it and -1 for no match.
// Padding is ignored, and a different residue gives -1 whatever the name. A shortened name such as
// HB does not cover HB2; only the Q form does.
TEST(Coh, ThisCoh) {
  struct Case {
    std::string own, given;
    int res, want;
  };
  const Case cases[] = {
      {"HB2", "HB2", 3, 1},  {"HB2", "QB", 3, 0},   {"HB3", "QB", 3, 0},   {"HG11", "QG1", 3, 0},
      {"HB2", "QB", 4, -1},  {"HA", "Q", 3, 0},     {"HB2", "Q", 3, 0},    {"CB", "Q", 3, -1},
      {"HB2", "QG", 3, -1},  {"QB", "QB   ", 3, 1}, {"CA", "CB", 3, -1},   {"HB2", "HB", 3, -1},
  };
  for (const Case& k : cases) {
    // Each coherence is made as hydrogen, even CB, so it is the first letter of the name and not
    // the element that keeps Q from covering CB.
    coh c = make_coh(k.own, 3, 1, 1.0, 0.1);
    EXPECT_EQ(coh_class::thiscoh(c, k.given, k.res), k.want) << k.own << " " << k.given;
  }
}

TEST(Coh, PrintedLines) {
  reslib r;
  r.resName.alloc(2), r.equivId.alloc(2);
  r.resName(1) = "CYSS ", r.equivId(1) = 7;
  r.resName(2) = "ALA  ", r.equivId(2) = 2;
  coh c;
  {
    // This capture ends before the next one starts, so output from building the coherence cannot
    // reach the compared text.
    Capture cap;
    coh_class::init_coh(c, 1, 1, make_atom("HB2", 12, 1, 3.0, 0.2, 2, 1), 7);
  }
  Capture cap;
  coh_class::print_coh(c, r);
  EXPECT_EQ(cap.str(), "  \nCYS 12  HB2  Elem:   1SpinType:   7 F\n");
  cap.out.str("");
  coh_class::print_name(c, r);
  EXPECT_EQ(cap.str(), "HB2   CYS  12 ");
  cap.out.str("");
  // Only the second of two spectra gets a frequency, so the first must print as invalid while the
  // mean is still 3.5.
  coh_class::init_measfspec(c, 2);
  coh_class::add_freq(c, 3.5, 2);
  coh_class::print_freq(c);
  EXPECT_EQ(cap.str(), " Mean:  3.5\n Spec  1\n invalid value\n Spec  2\n  3.5\n");
}

// Thirteen of the atom types make coherences: 1 to 12 and 18. Ids are given in atom order without
// gaps, so the atom of type 18 gets id 13, and atoms that make none keep cohId 0.
TEST(Allcohs, CoherenceTypesAndIds) {
  for (int t = 0; t <= 21; ++t)
    EXPECT_EQ(allcohs_class::is_cohtype(t), (t >= 1 && t <= 12) || t == 18) << t;
  allatoms atoms;
  allatoms_class::init_allatoms(atoms, 20);
  {
    Capture cap;
    for (int t = 1; t <= 20; ++t) {
      const double stat[4] = {1.0 * t, 0.1, 0, 0};
      std::string name = "X";
      name += std::to_string(t);
      // Only atom 1 has element 0, which is why the expected output holds exactly one warning.
      atom_class::init_atom(atoms.atoms(t), 1, 2, t, t == 1 ? 0 : 1, 0, stat, name);
    }
  }
  reslib r;
  r.resName.alloc(2), r.equivId.alloc(2);
  r.equivId(2) = 2;
  allcohs s;
  Capture cap;
  allcohs_class::init_allcohs(s, atoms, r);
  EXPECT_EQ(cap.str(), " sizeAtoms  20\n WARNING: element is 0, set to H 1\n Cohs:  13 13\n");
  ASSERT_EQ(s.nCohs, 13);
  int c = 0;
  for (int t = 1; t <= 20; ++t) {
    const bool is = (t <= 12) || t == 18;
    if (is) ++c;
    EXPECT_EQ(atoms.atoms(t).cohId, is ? c : 0) << t;
    if (is) {
      EXPECT_EQ(s.cohs(c).atomNr, t);
      EXPECT_EQ(s.cohs(c).cohId, c);
      // Atom types run from 1 to 20 while the spin type stays 2, so it does not follow the atom
      // type. The residue type and its equivId are both 2 here.
      EXPECT_EQ(s.cohs(c).spinType, 2);
    }
  }
}

TEST(Allcohs, FindIdAndEquivalence) {
  allcohs s = make_set({{"HB2", 3, 1, 3, 0.1}, {"HB3", 3, 1, 3, 0.1}, {"CB", 3, 6, 40, 1},
                        {"HA", 4, 1, 4, 0.2, 2}, {"HA", 5, 1, 4, 0.2, 2}, {"HA2", 6, 1, 4, 0.2, 1},
                        {"QA", 7, 1, 4, 0.2, 1}, {"HB2", 3, 1, 3, 0.1}});
  std::vector<int> ids(3, 0);
  // No coherence is called QB, so the return value is 0, but the ids it covers are still listed.
  // The caller sizes the array and fills it with 0 beforehand.
  EXPECT_EQ(allcohs_class::find_id(s, "QB", 3, &ids), 0);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 8}));
  EXPECT_EQ(allcohs_class::find_id(s, "HB2", 3), 8);  // a later exact match wins
  EXPECT_EQ(allcohs_class::find_id(s, "CB", 3), 3);
  EXPECT_EQ(allcohs_class::find_id(s, "CB", 4), 0);
  std::vector<int> two(2, 0);
  allcohs_class::find_id(s, "Q", 3, &two);  // members past the array are not kept
  EXPECT_EQ(two, (std::vector<int>{1, 2}));
  EXPECT_TRUE(allcohs_class::test_equivcoh(s, 4, 5));   // HA of two ALA
  EXPECT_TRUE(allcohs_class::test_equivcoh(s, 6, 7));   // HA2 and QA of two GLY
  EXPECT_FALSE(allcohs_class::test_equivcoh(s, 4, 6));  // ALA HA and GLY HA2
  EXPECT_FALSE(allcohs_class::test_equivcoh(s, 1, 3));
  EXPECT_EQ(allcohs_class::get_seqrange(s, {}), 0);
  // Ids 4, 1 and 7 belong to residues 4, 3 and 7, so the range is 7 - 3 = 4.
  EXPECT_EQ(allcohs_class::get_seqrange(s, {4, 1, 7}), 4);
}

TEST(Allcohs, MinMaxAndDistribution) {
  allcohs s = make_set({{"H", 1, 1, 8.0, 0.5}, {"H", 2, 1, 9.0, 0.5}, {"N", 1, 7, 120.0, 3.0},
                        {"N", 2, 7, 120.0, 3.0}});
  // These arrays count nuclei from 0 and the tables in the set from 1: lo[0] belongs to distri(1,
  // k).
  double lo[4], hi[4];
  allcohs_class::get_minmaxfreq(s, lo, hi, 4);
  EXPECT_EQ(lo[0], 8.0);
  EXPECT_EQ(hi[0], 9.0);
  EXPECT_EQ(lo[2], 120.0);
  EXPECT_EQ(hi[2], 120.0);
  // No carbon is in the set, so its limits keep their reversed start values, with the low one
  // above the high one.
  EXPECT_EQ(lo[1], 1000.0);
  EXPECT_EQ(hi[1], -1000.0);
  EXPECT_EQ(s.maxFreq(1), 9.0);
  Capture cap;
  allcohs_class::calc_distribution(s, lo, hi);
  // Hydrogen: average normal mass per bin; the two means lie in bins 1 and 100 edges.
  const double sd = 0.5 * 1.4142135623730951;
  for (int k : {1, 37, 100}) {
    // The range 8.0 to 9.0 in 100 bins gives a width of 0.01: bin 1 runs from 8.00 to 8.01 and bin
    // 100 from 8.99 to 9.00.
    const double a = 8.0 + (k - 1) * 0.01, b = a + 0.01;
    double want = 0;
    for (double m : {8.0, 9.0})
      want += std::max(1e-30, 0.5 * (std::erf((b - m) / sd) - std::erf((a - m) / sd)));
    EXPECT_NEAR(s.distri(1, k), want / 2, 1e-15) << k;
  }
  EXPECT_NEAR(s.binWidth(1), 0.01, 1e-15);
  // Nitrogen: equal frequencies give width 0, every bin the floor.
  EXPECT_EQ(s.binWidth(3), 0.0);
  for (int k = 1; k <= 100; ++k) EXPECT_EQ(s.distri(3, k), double(1e-30f));
  // Carbon has no coherences and stays at plain 0.0, unlike nitrogen, whose bins hold the floor
  // value.
  for (int k = 1; k <= 100; ++k) EXPECT_EQ(s.distri(2, k), 0.0);
  // Printed: 100 bin lines, an empty line, the sum and limits, an empty line;
  // nothing for carbon and phosphorus.
  std::istringstream out(cap.str());
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 206u);
  EXPECT_EQ(lines[0].substr(0, 15), textio::fmtf(s.distri(1, 1), 15, 11));
  // After the 15 characters of the number comes a bar of 400 characters per unit of probability,
  // cut to a whole number.
  EXPECT_EQ(lines[0].size(), 15u + static_cast<size_t>(400.0 * s.distri(1, 1)));
  EXPECT_EQ(lines[100], "");
  EXPECT_EQ(lines[101].substr(7), "  8.000  9.000");
  EXPECT_EQ(lines[102], "");
  EXPECT_EQ(lines[103], "  0.00000000000");
  EXPECT_EQ(lines[204], "  0.000120.000120.000");
  EXPECT_EQ(lines[205], "");
  // Probabilities of a window: bin of the frequency, clamped to 1..100.
  double p = 0;
  // The bin's value is scaled by window over bin width, 0.02 / 0.01 = 2. The upper limit 9.0
  // itself counts to bin 100.
  allcohs_class::get_freqprob(s, 1, 9.0, 0.02, p);
  EXPECT_DOUBLE_EQ(p, 2.0 * s.distri(1, 100));
  allcohs_class::get_freqprob(s, 1, 9.5, 0.01, p);
  EXPECT_DOUBLE_EQ(p, s.distri(1, 100));
  allcohs_class::get_freqprob(s, 1, 7.0, 0.01, p);
  EXPECT_DOUBLE_EQ(p, s.distri(1, 1));
  allcohs_class::get_freqprob(s, 1, 8.005, 0.01, p);
  EXPECT_DOUBLE_EQ(p, s.distri(1, 1));
  // With a bin width of 0 there is nothing to scale by, and the answer is 1.
  allcohs_class::get_freqprob(s, 3, 120.0, 0.4, p);
  EXPECT_EQ(p, 1.0);
}

// An average over no coherences must come out as 0.0 and not as a division by zero; the given
// limits are still printed.
TEST(Allcohs, RangeWithoutActiveCoherencesGivesZeros) {
  allcohs s = make_set({{"H", 1, 1, 8.0, 0.5}}, false);
  const double lo[4] = {7.0, 1000.0, 1000.0, 1000.0}, hi[4] = {9.0, -1000.0, -1000.0, -1000.0};
  Capture cap;
  allcohs_class::calc_distribution(s, lo, hi);
  for (int k = 1; k <= 100; ++k) EXPECT_EQ(s.distri(1, k), 0.0);
  EXPECT_NE(cap.str().find("\n  0.000  7.000  9.000\n"), std::string::npos);
}

TEST(Allcohs, FixedFrequencies) {
  allcohs s = make_set({{"H", 1, 1, 8.0, 0.5}, {"N", 1, 7, 120.0, 3.0}, {"HB2", 1, 1, 3.0, 0.2},
                        {"HB3", 1, 1, 3.0, 0.2}, {"HA", 2, 1, 4.0, 0.2}});
  // Inactive coherences are fixed as well: the loop below expects the same values for number 4.
  s.cohs(4).active = false;
  shiftlist empty;
  {
    Capture cap;
    allcohs_class::set_fixedfreqs(s, empty, true);
  }
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(s.cohs(c).fixFreq, 999.0);
    EXPECT_EQ(s.cohs(c).fixDev, 0.01);
    EXPECT_TRUE(s.cohs(c).fixSet);
  }
  allcohs t = make_set({{"H", 1, 1, 8.0, 0.5}, {"N", 1, 7, 120.0, 3.0}, {"HB2", 1, 1, 3.0, 0.2},
                        {"HB3", 1, 1, 3.0, 0.2}, {"HA", 2, 1, 4.0, 0.2}});
  shiftlist l;
  l.nr = 4;
  // The dev column is allocated but never filled. The deviations expected below, 0.03f for H and
  // 0.4f for N, thus do not come from values given in the list.
  l.number.alloc(4), l.shift.alloc(4), l.dev.alloc(4), l.atomname.alloc(4), l.resnr.alloc(4);
  const char* names[] = {"H    ", "N    ", "QB   ", "HA   "};
  const double shifts[] = {8.31, 119.2, 2.9, 999.0};
  const int res[] = {1, 1, 1, 2};
  for (int i = 1; i <= 4; ++i) l.atomname(i) = names[i - 1], l.shift(i) = shifts[i - 1], l.resnr(i) = res[i - 1];
  Capture cap;
  allcohs_class::set_fixedfreqs(t, l, false);
  EXPECT_EQ(t.cohs(1).fixFreq, 8.31);
  EXPECT_EQ(t.cohs(1).fixDev, 0.029999999329447746);
  EXPECT_EQ(t.cohs(2).fixFreq, 119.2);
  EXPECT_EQ(t.cohs(2).fixDev, 0.4000000059604645);
  EXPECT_FALSE(t.cohs(3).fixSet);  // QB without a coherence of its own fixes nothing
  EXPECT_FALSE(t.cohs(4).fixSet);
  EXPECT_FALSE(t.cohs(5).fixSet);  // 999.0 fixes nothing
  // QB covers coherences 3 and 4; the 0 is an unused third place in the printed ids.
  EXPECT_NE(cap.str().find(" QB   \n  3 4 0\n"), std::string::npos) << cap.str();
  EXPECT_NE(cap.str().find(" H     1 8.31 0.02999999933 T\n"), std::string::npos) << cap.str();
  // The HA line shows the expected 4 and 0.2 because the listed 999.0 was not taken over.
  EXPECT_NE(cap.str().find(" HA    2 4 0.2 T\n"), std::string::npos) << cap.str();
}

TEST(Allcohs, PopulationSaves) {
  allcohs s = make_set({{"H", 1, 1, 8.0, 0.5}, {"N", 1, 7, 120.0, 3.0}});
  s.cohs(2).active = false;
  // The population arrays must be sized before a member is saved. Saving then copies the current
  // frequency and score into the place of that member, here 2 of 3.
  allcohs_class::init_populationc(s, 3);
  s.cohs(1).score = 2.5;
  coh_class::add_freq(s.cohs(1), 8.1, 1);
  allcohs_class::save_allcohsass(s, 2);
  EXPECT_EQ(s.cohs(1).popFreq(2), 8.1);
  EXPECT_EQ(s.cohs(1).popCohScore(2), 2.5);
  EXPECT_EQ(s.cohs(1).popMeasFreq(2, 1), 8.1);
  EXPECT_EQ(s.popStat.scores(2, 1), 2.5);
  EXPECT_EQ(s.popStat.batchCount(1), 1);
  EXPECT_EQ(s.popStat.batchCount(2), 0);
}
