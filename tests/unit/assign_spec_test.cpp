// Measured spectra: construction and defaults, peaks and sort orders,
// accuracies from the parameter record, printouts, degenerate peaks, peaks
// in an interval, selection probabilities and the point search.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "assign/spec.h"
#include "assign/specparam.h"
#include "capture.h"
#include "mervol/sysrand.h"

using namespace spec_class;

namespace {

// A spectrum of the given elements and peaks (peaks[j] holds ndim values),
// sorted and indexed, with its degenerate-peak counts; its lines are dropped.
spec make_spec(std::vector<int> el, const std::vector<std::vector<double>>& peaks, double acc = -1.0) {
  Capture cap;
  spec s;
  int n = int(el.size());
  std::vector<int> perm(static_cast<size_t>(n));
  // Dimensions map to themselves here, so a test of another permutation has to call init_spec
  // itself, as InitSpec does with 2, 1, 3, 4.
  for (int d = 1; d <= n; ++d) perm[size_t(d - 1)] = d;
  init_spec(s, 1, "TEST", el.data(), n, perm.data(), int(peaks.size()));
  // Peaks are numbered from 1 in the order given, so peaks[0] becomes peak 1. init_spec has
  // already been told the count, and sorting and indexing wait until the last peak is in.
  for (const auto& p : peaks) add_specpeak(s, p.data());
  sort_peaks(s);
  build_rangetree(s);
  // A negative acc keeps the defaults set by init_spec, while 0 is a real accuracy. The override
  // has to come before set_numdegpeaks, whose counts depend on it: peaks at 8.00 and 8.01 count as
  // two at 0.03 but as one at 0.005.
  if (acc >= 0)
    for (int d = 1; d <= n; ++d) s.accPick(d) = s.accSpec(d) = acc;
  set_numdegpeaks(s);
  return s;
}

// Copies a zero-based vector into a one-based array, so v[0] becomes a(1).
DArr<double> arr(std::vector<double> v) {
  DArr<double> a;
  a.alloc(int(v.size()));
  for (int i = 1; i <= int(v.size()); ++i) a(i) = v[size_t(i - 1)];
  return a;
}

// One value per dimension: the first of each pair is the expected shift, the second its deviation.
DArr<value> values(std::vector<std::pair<double, double>> v) {
  DArr<value> a;
  a.alloc(int(v.size()));
  for (int i = 1; i <= int(v.size()); ++i) value_class::init_value(a(i), v[size_t(i - 1)].first, v[size_t(i - 1)].second);
  return a;
}

// One row per dimension, with the lower limit in column 1 and the upper limit in column 2.
DArr<double> box(std::vector<std::pair<double, double>> v) {
  DArr<double> b;
  b.alloc(int(v.size()), 2);
  for (int i = 1; i <= int(v.size()); ++i) b(i, 1) = v[size_t(i - 1)].first, b(i, 2) = v[size_t(i - 1)].second;
  return b;
}

}  // namespace

TEST(InitSpec, DefaultsAndNucleusIndices) {
  Capture cap;
  spec s;
  int el[] = {1, 6, 7, 15}, perm[] = {2, 1, 3, 4};
  init_spec(s, 3, "HNCACB", el, 4, perm, 2);
  EXPECT_EQ(cap.str(), "  4\n DIM 4\n");
  // Names are padded with blanks to 20 characters, so a comparison with the bare "HNCACB" would
  // fail.
  EXPECT_EQ(s.name, "HNCACB              ");
  EXPECT_EQ(s.id, 3);
  EXPECT_EQ(s.nextPeak, 1);
  EXPECT_EQ(s.importance, 1.0);
  const int nuc[] = {1, 2, 3, 4};
  for (int d = 1; d <= 4; ++d) {
    // Elements 1, 6, 7 and 15 become the indices 1 to 4, which serve as row numbers in tables kept
    // per nucleus.
    EXPECT_EQ(s.nucIdx(d), nuc[d - 1]);
    EXPECT_EQ(s.perm(d), perm[d - 1]);
    EXPECT_EQ(s.accSpec(d), s.accPick(d));
    EXPECT_EQ(s.nCohDim(d), 0);
  }
  // This is 0.03 in single precision, widened to double. EXPECT_EQ compares exactly, so the double
  // literal 0.03 would not match; the same holds for the 0.4, 0.99 and 0.98 below.
  EXPECT_EQ(s.accPick(1), 0.029999999329447746);
  EXPECT_EQ(s.accPick(2), 0.4000000059604645);
  EXPECT_EQ(s.accPick(4), 0.4000000059604645);
  EXPECT_EQ(assdistr[1], 0.9900000095367432);
  EXPECT_EQ(expscore[1], 0.9800000190734863);
}

TEST(AddSpecPeak, OneMorePeakOverwritesSlotOne) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {7.5, 110.0}});
  // Both slots are filled, so the counter has wrapped from 2 back to 1 instead of moving on to 3.
  // The next peak then replaces 8.0 by 9.0 in slot 1 and moves the counter to 2.
  EXPECT_EQ(s.nextPeak, 1);
  double extra[] = {9.0, 130.0};
  add_specpeak(s, extra);
  EXPECT_EQ(s.ppm(1, 1), 9.0);
  EXPECT_EQ(s.nextPeak, 2);
}

TEST(SortPeaks, EachDimensionAscendingAndRanges) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {7.5, 125.0}, {8.5, 110.0}});
  // sortPos(rank, dimension) yields a peak number, not a shift. Dimension 1 holds 8.0, 7.5, 8.5,
  // which gives the order 2, 1, 3; dimension 2 holds 120, 125, 110, which gives 3, 1, 2.
  EXPECT_EQ(s.sortPos(1, 1), 2);
  EXPECT_EQ(s.sortPos(2, 1), 1);
  EXPECT_EQ(s.sortPos(3, 1), 3);
  EXPECT_EQ(s.sortPos(1, 2), 3);
  EXPECT_EQ(s.sortPos(3, 2), 2);
  DArr<double> mn, mx;
  mn.alloc(2), mx.alloc(2);
  get_minmaxfreq(s, mn, mx);
  EXPECT_EQ(mn(1), 7.5);
  EXPECT_EQ(mx(1), 8.5);
  // The first index is the dimension; the second is 1 for the minimum and 2 for the maximum.
  EXPECT_EQ(s.minMaxFreq(2, 1), 110.0);
  EXPECT_EQ(s.minMaxFreq(2, 2), 125.0);
  // the spectrum's own frequencies keep their order
  EXPECT_EQ(s.ppm(1, 1), 8.0);
  // A single peak is the smallest input to the sort and must still get rank 1 in both dimensions.
  spec one = make_spec({1, 7}, {{8.0, 120.0}});
  EXPECT_EQ(one.sortPos(1, 1), 1);
  EXPECT_EQ(one.sortPos(1, 2), 1);
}

TEST(SetUservars, OnlyReadPositiveValuesReplaceTheDefaults) {
  spec s = make_spec({1, 7, 6}, {{8.0, 120.0, 55.0}});
  varreader none;
  set_uservars(s, none);
  EXPECT_EQ(s.accPick(1), kAccH);
  varreader v;
  // The record has two dimensions and the spectrum three, so the update must stop at the end of
  // the record and leave dimension 3 at its default.
  varreader_class::init_varreader(v, "HNCA", 2);
  v.values(1) = 0.5f;  // dimension 2 unset, dimension 3 not in the record
  set_uservars(s, v);
  EXPECT_EQ(s.accPick(1), 0.5);
  EXPECT_EQ(s.accSpec(1), 0.5);
  EXPECT_EQ(s.accPick(2), kAccX);
  EXPECT_EQ(s.accSpec(3), kAccX);
  v.values(1) = 0.0f, v.values(2) = -1.0f;
  set_uservars(s, v);
  // A rejected value keeps what is there now, not the default: 0.5 from the previous call survives
  // the 0.0. Repeated calls therefore build on each other.
  EXPECT_EQ(s.accPick(1), 0.5);
  EXPECT_EQ(s.accPick(2), kAccX);
  v.values(2) = 0.03f;
  set_uservars(s, v);
  EXPECT_EQ(s.accSpec(2), 0.029999999329447746);
}

TEST(NumDegPeaks, CountsPeaksWithinTheSpectrumAccuracy) {
  struct Case {
    double a, b, acc;
    int want;
  };
  const Case cases[] = {
      {8.00, 8.01, 0.03, 2},  {8.00, 8.01, 0.005, 1},
      {8.0, 8.5, 0.5, 2},     // bounds inclusive
      {8.00, 8.03, -1.0, 1},  // default 0.03 is a little below 0.03
      {8.00, 8.00, -1.0, 2},  // equal in every dimension
  };
  for (const Case& c : cases) {
    // The third peak lies 1.0 or more from the others, beyond the largest accuracy of 0.5. Its
    // count of 1 shows that a peak counts itself.
    spec s = make_spec({1, 1}, {{c.a, c.a}, {c.b, c.b}, {9.5, 9.5}}, c.acc);
    EXPECT_EQ(s.numDegPeaks(1), c.want) << c.a << " " << c.b << " " << c.acc;
    EXPECT_EQ(s.numDegPeaks(2), c.want) << c.a << " " << c.b << " " << c.acc;
    EXPECT_EQ(s.numDegPeaks(3), 1);
  }
}

TEST(GetPeaksInRange, UpperEndAndAbsentVersusEmpty) {
  // dimension 1 sorted: 7.0, 8.0, 8.0, 8.0, 9.0
  spec s = make_spec({1}, {{8.0}, {7.0}, {8.0}, {9.0}, {8.0}});
  struct Case {
    double lo, hi;
    bool associated;
    int n;
  };
  // The upper end takes in just the first entry equal to hi: 7.0 to 8.0 gives 7.0 and one of the
  // three peaks at 8.0, hence 2. An interval wholly outside the measured shifts leaves the view
  // unassociated, whereas a gap between shifts gives an associated view of size 0.
  const Case cases[] = {
      {8.0, 8.0, true, 1},   // three at 8.0: only the first in the sort order
      {7.5, 9.0, true, 4},   {7.0, 8.0, true, 2}, {6.0, 10.0, true, 5},
      {5.0, 6.0, false, 0},  // below all: absent
      {10.0, 11.0, false, 0},  // above all: absent
      {8.2, 8.5, true, 0},   // between two: empty
      {8.5, 8.2, true, 0},   // lo > hi
  };
  for (const Case& c : cases) {
    sortview f;
    get_peaksinrange(s, 1, c.lo, c.hi, f);
    EXPECT_EQ(f.associated, c.associated) << c.lo << " " << c.hi;
    EXPECT_EQ(f.size(), c.n) << c.lo << " " << c.hi;
  }
  sortview f;
  get_peaksinrange(s, 1, 8.0, 8.0, f);
  // The view yields peak numbers in sort order, so its first entry for 8.0 is the peak of rank 2,
  // behind the one at 7.0.
  EXPECT_EQ(f(1), s.sortPos(2, 1));
  EXPECT_EQ(s.ppm(1, f(1)), 8.0);
  get_peaksinrange(s, 1, 7.5, 9.0, f);
  // Ranks 2 to 5 lie in the interval, and the last of them is peak 4, the one at 9.0.
  EXPECT_EQ(f(4), 4);
}

TEST(CalcSelprob, TableSteps) {
  spec s = make_spec({1}, {{8.0}});
  struct Case {
    double measured, tol, e, sd, want;
  };
  // A measured shift of -1000 marks a dimension without a measurement; the expected value and its
  // deviation are then used instead of the tolerance.
  const double none = -1000.0;
  // With a measurement, the distance is scaled to sixths of the tolerance: 0.45 of 0.5 gives 5.4.
  // Without one, it is counted in half deviations: 9.0 against 8.0 with deviation 1.0 gives 2. The
  // wanted values are written as floats because the result is compared exactly.
  const Case cases[] = {
      {8.25, 0.5, 0, 0, double(0.97f)},   // 6 * 0.5 = 3
      {8.0, 0.5, 0, 0, 1.0},
      {8.45, 0.5, 0, 0, double(0.5f)},    // 5.4
      {8.5, 0.5, 0, 0, double(0.001f)},   // at the tolerance
      {8.1, 0.0, 0, 0, double(0.001f)},   // tolerance 0, measured elsewhere
      {8.0, 0.0, 0, 0, 1.0},              // tolerance 0, measured at the peak
      {none, 0, 9.0, 1.0, double(0.95f)},  // two half deviations
      {none, 0, 8.0, 0.0, double(0.001f)}, // deviation 0
      {none, 0, 8.2, 1.0, 1.0},
      {none, 0, 20.0, 1.0, double(0.001f)},
  };
  for (const Case& c : cases) {
    // The start value -1 is no probability, so a call that left prob untouched would fail.
    double prob = -1;
    calc_selprob(s, 1, arr({c.measured}), values({{c.e, c.sd}}), arr({c.tol}), prob);
    EXPECT_EQ(prob, c.want) << c.measured << " " << c.tol << " " << c.e << " " << c.sd;
  }
  spec two = make_spec({1, 7}, {{8.0, 120.0}});
  double prob;
  // The factors of the dimensions multiply: 0.97 from the measured proton, 0.95 from the nitrogen
  // expected at 121 with its peak at 120.
  calc_selprob(two, 1, arr({8.25, none}), values({{0, 0}, {121.0, 1.0}}), arr({0.5, 0}), prob);
  EXPECT_EQ(prob, double(0.97f) * double(0.95f));
}

TEST(SearchRangetree, FoundStaysAbsentWithoutHits) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {8.0, 121.0}, {7.0, 120.0}});
  DArr<int> found;
  search_rangetree(s, box({{7.9, 8.1}, {119.0, 122.0}}), found);
  ASSERT_TRUE(found.allocated());
  ASSERT_EQ(found.extent(), 2);
  // The order of the hits is left open; the sum 3 stands for peaks 1 and 2 in either order.
  EXPECT_EQ(found(1) + found(2), 3);
  DArr<int> none;
  search_rangetree(s, box({{7.1, 7.9}, {100.0, 200.0}}), none);
  EXPECT_FALSE(none.allocated());
}

TEST(SearchPointtree, AllFixedDrawsOnlyTheChoice) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {8.1, 121.0}, {8.2, 122.0}});
  // Peak 2 counts as assigned, so just peaks 1 and 3 can be chosen although all three lie in the
  // box.
  s.nAss(2) = 1;
  DArr<bool> fixed;
  fixed.alloc(2);
  fixed.fill(true);
  urand2_restart();
  value_class::gauss_restart();
  int peak = 0;
  search_pointtree(s, values({{8.0, 0.1}, {120.0, 1.0}}), box({{7.0, 9.0}, {100.0, 130.0}}), fixed, peak);
  urand2_restart();
  // These are the first two numbers after a restart. The search should use up the first, so the
  // draw following it must return the second.
  double u = urand2(), next = urand2();
  // free hits in hit order, one uniform for the choice and nothing else
  DArr<int> hits;
  search_rangetree(s, box({{7.0, 9.0}, {100.0, 130.0}}), hits);
  std::vector<int> free;
  for (int k = 1; k <= hits.extent(); ++k)
    if (s.nAss(hits(k)) == 0) free.push_back(hits(k));
  ASSERT_EQ(free.size(), 2u);
  urand2_restart();
  search_pointtree(s, values({{8.0, 0.1}, {120.0, 1.0}}), box({{7.0, 9.0}, {100.0, 130.0}}), fixed, peak);
  // Two free hits remain, so a u below 0.5 picks the first and a larger one the second.
  EXPECT_EQ(peak, free[size_t(2.0 * u)]);
  EXPECT_EQ(urand2(), next);
}

TEST(SearchPointtree, EveryPeakAssignedLeavesThePeak) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {8.1, 121.0}});
  s.nAss.fill(1);
  DArr<bool> fixed;
  fixed.alloc(2);
  int peak = 0;
  search_pointtree(s, values({{8.0, 0.1}, {120.0, 1.0}}), box({{7.0, 9.0}, {100.0, 130.0}}), fixed, peak);
  // The search reports failure by not writing to peak. A caller has to preset a value it can
  // recognise, as the second call with 7 shows.
  EXPECT_EQ(peak, 0);
  peak = 7;
  search_pointtree(s, values({{8.0, 0.1}, {120.0, 1.0}}), box({{7.0, 9.0}, {100.0, 130.0}}), fixed, peak);
  EXPECT_EQ(peak, 7);
}

TEST(SearchPointtree, FirstPassIsNotClippedLaterPassesFallBackToTheLimits) {
  // A tiny deviation puts the first window on 8.0, outside the limits 9..10.
  spec s = make_spec({1}, {{8.0}, {9.5}});
  DArr<bool> fixed;
  fixed.alloc(1);
  int peak = 0;
  // The peak returned can lie outside the limits, here 8.0 against 9 to 10, so limits alone do not
  // bound the result.
  search_pointtree(s, values({{8.0, 1e-9}}), box({{9.0, 10.0}}), fixed, peak);
  EXPECT_EQ(peak, 1);
  // With peak 1 taken, pass 2 turns its window into the limits.
  s.nAss(1) = 1;
  peak = 0;
  search_pointtree(s, values({{8.0, 1e-9}}), box({{9.0, 10.0}}), fixed, peak);
  EXPECT_EQ(peak, 2);
}

TEST(PrintSpec, Lines) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}});
  // The capture starts after make_spec, so it holds the lines of print_spec alone.
  Capture cap;
  print_spec(s);
  EXPECT_EQ(cap.str(),
            "  \n"
            " Name TEST                \n"
            " Spektrum  1\n"
            " Atom Types  1 7\n"
            " Num Peaks  1\n"
            " Dimension  1\n"
            "Accuracy picking:    0.030\n"
            "Accuracy spec:    0.030\n"
            " Dimension  2\n"
            "Accuracy picking:    0.400\n"
            "Accuracy spec:    0.400\n");
}

TEST(PrintScores, SixteenColumnsAndAnOpenLastLine) {
  spec s = make_spec({1, 7}, {{8.0, 120.0}, {8.5, 118.0}});
  DArr<double> mn, mx;
  mn.alloc(2), mx.alloc(2);
  get_minmaxfreq(s, mn, mx);
  // The tables need their 16 columns before the call, since print_scores writes 16 values for each
  // dimension.
  s.bonusCoh.alloc(2, 16);
  s.penDegen.alloc(2, 16);
  s.bonusDegen.alloc(2);
  s.bonusCoh.fill(0.5);
  s.penDegen.fill(-1.25);
  // The second entry is not set and shows as 0.000 in the printout.
  s.bonusDegen(1) = 2.0;
  Capture cap;
  print_scores(s);
  std::string sixteen_a, sixteen_b;
  // Each value takes seven columns and a blank, so both strings have the same layout despite the
  // minus sign.
  for (int k = 0; k < 16; ++k) sixteen_a += "  0.500 ", sixteen_b += " -1.250 ";
  EXPECT_EQ(cap.str(),
            " \n"
            " Name TEST                \n"
            " importance 1\n"
            " Number of coherences  0 0\n"
            " Min and max frequencies\n"
            " 1    8.000   8.500  \n"
            " 7  118.000 120.000  \n"
            " bonusPeak  0\n"
            " bonusCoh\n"
            " 1  " + sixteen_a + " \n"
            " 7  " + sixteen_a + " \n"
            " penDegen\n"
            " 1  " + sixteen_b + " \n"
            " 7  " + sixteen_b + " \n"
            "bonusDegen   2.000   0.000  \n"
            "bonusDevMean   0.000   0.000 ");
}

TEST(AllSpectra, LimitsPerNucleusAndPeakRatio) {
  allspectra a;
  {
    Capture cap;
    allspectra_class::init_allspectra(a, 2);
    EXPECT_EQ(cap.str(), " size of specs 2\n");
  }
  a.specs(1) = make_spec({1, 7}, {{8.0, 120.0}, {7.0, 110.0}, {9.0, 115.0}, {8.2, 121.0}, {8.3, 122.0}, {8.4, 123.0}});
  a.specs(2) = make_spec({1, 6}, {{4.0, 55.0}});
  DArr<double> mn, mx;
  mn.alloc(2), mx.alloc(2);
  // The limits of each single spectrum have to be known before calc_minmaxf merges them.
  for (int k = 1; k <= 2; ++k) get_minmaxfreq(a.specs(k), mn, mx);
  Capture cap;
  allspectra_class::calc_minmaxf(a);
  // The first four lines are the nucleus indices of the dimensions: 1 and 3, then 1 and 2. Protons
  // span both spectra, from 4 to 9. Phosphorus occurs in neither and keeps the start values 1000
  // and -1000.
  EXPECT_EQ(cap.str(),
            "  1\n  3\n  1\n  2\n"
            " Min and max measured frequencies for all atomtypes\n"
            "  4 9\n  55 55\n  110 123\n  1000 -1000\n");
  DArr<double> sums = arr({2.9, 1.0});
  allspectra_class::set_pexistsum(a, sums);
  // The stored sum is cut to a whole number, 2.9 to 2, but the ratio divides the six peaks by the
  // full 2.9.
  EXPECT_EQ(a.specs(1).pExistSum, 2);
  EXPECT_EQ(a.specs(1).peakRatio, 6.0 / 2.9);
  allspectra_class::del_allspectra(a);
  EXPECT_EQ(a.nSpecs, 0);
  EXPECT_FALSE(a.specs.allocated());
}
