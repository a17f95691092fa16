// Measured spectra: construction, peaks and their sort orders, accuracies,
// printouts, the range-tree searches, degenerate peaks and selection
// probabilities; the set of all spectra.
#include "assign/spec.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "assign/freeline.h"
#include "assign/specparam.h"
#include "files/textio.h"
#include "mervol/sysrand.h"

namespace spec_class {

// The tables and accuracies are single-precision constants used at 64 bits:
// the widened values decide the comparisons.
const double expscore[9] = {double(1.0f),  double(0.98f), double(0.95f), double(0.90f), double(0.80f),
                            double(0.60f), double(0.50f), double(0.15f), double(0.001f)};
const double assdistr[7] = {double(1.0f),  double(0.99f), double(0.98f), double(0.97f),
                            double(0.96f), double(0.5f),  double(0.001f)};
const double kAccH = double(0.03f);
const double kAccX = double(0.4f);

namespace {

constexpr int kNameLen = 20;
constexpr double kNoFreq = -1000.0;

int nucleus(int element) {
  switch (element) {
    case 1: return 1;
    case 6: return 2;
    case 7: return 3;
    case 15: return 4;
    default: return 0;
  }
}

// Working storage that lives across calls: the searches run in the
// innermost loops of the optimisation. A result list of n + 1 entries, a
// window of ndim intervals and the free hits of the point search.
struct Work {
  std::vector<std::int32_t> list;
  std::vector<double> lo, hi;
  std::vector<int> free;
};

Work& work(int npeaks, int ndim) {
  static thread_local Work w;
  if (w.list.size() < size_t(npeaks) + 1) w.list.resize(size_t(npeaks) + 1);
  if (w.lo.size() < size_t(ndim)) w.lo.resize(size_t(ndim)), w.hi.resize(size_t(ndim));
  return w;
}

// The table step of a quotient q: floor(q), the last step for q >= last or
// not a number.
int step(double q, int last) { return q < last ? int(std::floor(q)) : last; }

}  // namespace

void init_spec(spec& s, int id, const std::string& name, const int* atomtypes, int ndim, const int* perm,
               int npeaks) {
  s = spec{};
  s.id = id;
  s.name = textio::fmta(name, kNameLen);
  s.atomTypes.alloc(ndim);
  s.nucIdx.alloc(ndim);
  for (int d = 1; d <= ndim; ++d) {
    s.atomTypes(d) = atomtypes[d - 1];
    s.nucIdx(d) = nucleus(atomtypes[d - 1]);
  }
  freeline::Line().i(ndim).put();
  s.ndim = ndim;
  s.npeaks = npeaks;
  s.ppm.alloc(ndim, npeaks);
  s.pExist.alloc(npeaks);
  s.sortPos.alloc(npeaks, ndim);
  s.nAss.alloc(npeaks);
  s.linkList.alloc(npeaks);
  s.numDegPeaks.alloc(npeaks);
  s.nextPeak = 1;
  s.accPick.alloc(ndim);
  s.accSpec.alloc(ndim);
  s.bonusDevMean.alloc(ndim);
  s.perm.alloc(ndim);
  s.minMaxFreq.alloc(ndim, 2);
  s.nCohDim.alloc(ndim);
  for (int d = 1; d <= ndim; ++d) s.perm(d) = perm[d - 1];
  freeline::Line().s("DIM").i(ndim).put();
  for (int d = 1; d <= ndim; ++d) {
    s.accPick(d) = s.atomTypes(d) == 1 ? kAccH : kAccX;
    s.accSpec(d) = s.accPick(d);
  }
  s.bestAssDim.alloc(ndim);
}

void add_specpeak(spec& s, const double* freqs) {
  const int p = s.nextPeak;
  for (int d = 1; d <= s.ndim; ++d) {
    s.sortPos(p, d) = p;
    s.ppm(d, p) = freqs[d - 1];
  }
  s.pExist(p) = 1.0;
  s.nextPeak = p + 1 > s.npeaks ? 1 : p + 1;
}

void sort_peaks(spec& s) {
  std::vector<double> keys(size_t(std::max(s.npeaks, 0)));
  for (int d = 1; d <= s.ndim && s.npeaks > 0; ++d) {
    for (int p = 1; p <= s.npeaks; ++p) keys[size_t(p - 1)] = s.ppm(d, p);
    quicksort2(keys.data(), &s.sortPos(1, d), 1, s.npeaks);
  }
}

void quicksort2(const double* keys, int* idx, int left, int right) {
  // The two parts of a partition are disjoint, so sorting the smaller one by
  // recursion and the larger one in the loop gives the same order as sorting
  // them one after the other, with a stack depth of at most log2 n.
  while (left < right) {
    int i = left, j = right;
    const double pivot = keys[idx[(left + right) / 2 - 1] - 1];
    while (i <= j) {
      while (keys[idx[i - 1] - 1] < pivot) ++i;
      while (keys[idx[j - 1] - 1] > pivot) --j;
      if (i <= j) {
        std::swap(idx[i - 1], idx[j - 1]);
        ++i;
        --j;
      }
    }
    if (j - left < right - i) {
      if (left < j) quicksort2(keys, idx, left, j);
      left = i;
    } else {
      if (i < right) quicksort2(keys, idx, i, right);
      right = j;
    }
  }
}

void get_minmaxfreq(spec& s, DArr<double>& minf, DArr<double>& maxf) {
  for (int d = 1; d <= s.ndim; ++d) {
    minf(d) = s.minMaxFreq(d, 1) = s.ppm(d, s.sortPos(1, d));
    maxf(d) = s.minMaxFreq(d, 2) = s.ppm(d, s.sortPos(s.npeaks, d));
  }
}

void set_uservars(spec& s, const varreader& vars) {
  if (!vars.values.allocated()) return;
  const int n = std::min(s.ndim, vars.values.extent());
  // A value that no line gave (NaN), or one that is not positive, would make
  // a window of no width and a selection probability of no number: the
  // default stays.
  for (int d = 1; d <= n; ++d)
    if (vars.values(d) > 0.0f) s.accPick(d) = double(vars.values(d));
  for (int d = 1; d <= s.ndim; ++d) s.accSpec(d) = s.accPick(d);
}

void set_exppeaknr(spec& s, int n) { s.expPeakNr = n; }

void print_spec(const spec& s) {
  freeline::Line().s(" ").put();
  freeline::Line().s("Name ").s(s.name).put();
  freeline::Line().s("Spektrum ").i(s.id).put();
  freeline::Line types;
  types.s("Atom Types ");
  for (int d = 1; d <= s.ndim; ++d) types.i(s.atomTypes(d));
  types.put();
  freeline::Line().s("Num Peaks ").i(s.npeaks).put();
  for (int d = 1; d <= s.ndim; ++d) {
    freeline::Line().s("Dimension ").i(d).put();
    std::cout << "Accuracy picking:  " << textio::fmtf(s.accPick(d), 7, 3) << '\n';
    std::cout << "Accuracy spec:  " << textio::fmtf(s.accSpec(d), 7, 3) << '\n';
  }
}

void print_scores(const spec& s) {
  using textio::fmtf;
  using textio::fmti;
  auto& out = std::cout;
  freeline::line("");
  freeline::Line().s("Name ").s(s.name).put();
  freeline::Line().s("importance").r(s.importance).put();
  freeline::Line coh;
  coh.s("Number of coherences ");
  for (int d = 1; d <= s.ndim; ++d) coh.i(s.nCohDim(d));
  coh.put();
  freeline::line("Min and max frequencies");
  for (int d = 1; d <= s.ndim; ++d)
    out << fmti(s.atomTypes(d), 2) << "  " << fmtf(s.minMaxFreq(d, 1), 7, 3) << ' '
        << fmtf(s.minMaxFreq(d, 2), 7, 3) << ' ' << ' ' << '\n';
  freeline::Line().s("bonusPeak ").r(s.bonusPeak).put();
  auto table = [&](const char* title, const DArr<double>& t) {
    freeline::line(title);
    for (int d = 1; d <= s.ndim; ++d) {
      out << fmti(s.atomTypes(d), 2) << "  ";
      for (int k = 1; k <= t.extent(2); ++k) out << fmtf(t(d, k), 7, 3) << ' ';
      out << ' ' << '\n';
    }
  };
  table("bonusCoh", s.bonusCoh);
  table("penDegen", s.penDegen);
  out << "bonusDegen ";
  for (int d = 1; d <= s.ndim; ++d) out << fmtf(s.bonusDegen(d), 7, 3) << ' ';
  out << ' ' << '\n';
  // The line stays open: the caller's next output ends it.
  out << "bonusDevMean ";
  for (int d = 1; d <= s.ndim; ++d) out << fmtf(s.bonusDevMean(d), 7, 3) << ' ';
}

void del_spec(spec& s) { s = spec{}; }

void build_rangetree(spec& s) {
  freeline::Line().s("build range tree for spec: ").s(s.name).put();
  // A spectrum without peaks keeps an empty tree, which finds nothing.
  if (s.npeaks >= 1) rangetree_class::build(s.tree, s.ppm.data(), s.ndim, s.npeaks);
  else rangetree_class::del_rangetree(s.tree);
  freeline::Line().s("end build range tree: ").s(s.name).put();
}

int search_box(const spec& s, const double* lo, const double* hi, std::int32_t* result) {
  result[0] = 2;
  rangetree_class::get_range(s.tree, lo, hi, result);
  return result[0] - 2;
}

void search_rangetree(const spec& s, const DArr<double>& box, DArr<int>& found) {
  Work& w = work(s.npeaks, s.ndim);
  for (int d = 1; d <= s.ndim; ++d) w.lo[size_t(d - 1)] = box(d, 1), w.hi[size_t(d - 1)] = box(d, 2);
  std::int32_t* res = w.list.data();
  const int n = search_box(s, w.lo.data(), w.hi.data(), res);
  if (n <= 0) return;
  found.alloc(n);
  for (int k = 1; k <= n; ++k) found(k) = res[k];
}

void search_pointtree(const spec& s, const DArr<value>& centres, const DArr<double>& limits,
                      const DArr<bool>& fixed, int& peak) {
  static const double kHalf[4] = {0.5, 1.0, 2.0, 0.0};
  Work& w = work(s.npeaks, s.ndim);
  std::int32_t* res = w.list.data();
  std::vector<int>& free = w.free;
  for (int pass = 1; pass <= 4; ++pass) {
    for (int d = 1; d <= s.ndim; ++d) {
      double& l = w.lo[size_t(d - 1)];
      double& h = w.hi[size_t(d - 1)];
      if (pass == 4 || fixed(d)) {
        l = limits(d, 1), h = limits(d, 2);
        continue;
      }
      const value& v = centres(d);
      const double c = v.val + v.dev * value_class::gauss();
      const double w = kHalf[pass - 1] * v.dev;
      l = c - w, h = c + w;
      // Passes 2 and 3 stay within the limits: a window reaching out of them
      // becomes the limits as a whole.
      if (pass >= 2 && (l < limits(d, 1) || h > limits(d, 2))) l = limits(d, 1), h = limits(d, 2);
    }
    const int n = search_box(s, w.lo.data(), w.hi.data(), res);
    free.clear();
    for (int k = 1; k <= n; ++k)
      if (s.nAss(res[k]) == 0) free.push_back(res[k]);
    if (!free.empty()) {
      const double u = urand2();
      peak = free[size_t(double(free.size()) * u)];
      return;
    }
  }
}

void set_numdegpeaks(spec& s) {
  Work& w = work(s.npeaks, s.ndim);
  for (int p = 1; p <= s.npeaks; ++p) {
    for (int d = 1; d <= s.ndim; ++d) {
      w.lo[size_t(d - 1)] = s.ppm(d, p) - s.accSpec(d);
      w.hi[size_t(d - 1)] = s.ppm(d, p) + s.accSpec(d);
    }
    s.numDegPeaks(p) = search_box(s, w.lo.data(), w.hi.data(), w.list.data());
  }
}

void get_peaksinrange(const spec& s, int d, double lo, double hi, sortview& found) {
  found = sortview{};
  const int n = s.npeaks;
  if (n < 1) return;
  const int* order = &s.sortPos(1, d);
  auto v = [&](int k) { return s.ppm(d, order[k - 1]); };
  int l = 1, h = n;
  while (l <= h) {
    const int m = (l + h) / 2;
    if (v(m) < lo) l = m + 1;
    else h = m - 1;
  }
  const int f = l;
  if (f > n) return;
  int g = f;
  while (g < n && v(g) < hi) ++g;
  const int last = v(g) <= hi ? g : g - 1;
  if (last < 1) return;
  found.p = order + (f - 1);
  found.n = std::max(last - f + 1, 0);
  found.associated = true;
}

void calc_selprob(const spec& s, int p, const DArr<double>& measured, const DArr<value>& expected,
                  const DArr<double>& tol, double& prob) {
  prob = 1.0;
  for (int d = 1; d <= s.ndim; ++d) {
    const double x = s.ppm(d, p);
    const double m = measured(d);
    if (m != kNoFreq) {
      // A tolerance of 0 with the peak exactly at the measured frequency is
      // a perfect match, not a quotient without value.
      const int k = tol(d) == 0.0 && m == x ? 0 : step(6.0 * std::fabs((m - x) / tol(d)), 6);
      prob *= assdistr[k];
    } else {
      const double e = expected(d).val, sd = expected(d).dev;
      const int k = sd != 0.0 ? step(8.0 * std::fabs(((e - x) / sd) * 0.25), 8) : 8;
      prob *= expscore[k];
    }
  }
  prob *= s.pExist(p);
}

}  // namespace spec_class

namespace allspectra_class {

void init_allspectra(allspectra& a, int n) {
  a.specs.release();
  a.specs.alloc(std::max(n, 0));
  a.minF.alloc(4);
  a.maxF.alloc(4);
  freeline::Line().s("size of specs").i(n).put();
  a.nSpecs = n;
}

void set_peaknr(allspectra& a, int n) { a.peakNr = n; }

void calc_minmaxf(allspectra& a) {
  for (int t = 1; t <= 4; ++t) a.minF(t) = 1000.0, a.maxF(t) = -1000.0;
  for (int k = 1; k <= a.nSpecs; ++k) {
    const spec& s = a.specs(k);
    for (int d = 1; d <= s.ndim; ++d) {
      const int t = s.nucIdx(d);
      freeline::Line().i(t).put();
      if (t < 1) continue;  // an element the builder refuses
      a.minF(t) = std::min(s.minMaxFreq(d, 1), a.minF(t));
      a.maxF(t) = std::max(s.minMaxFreq(d, 2), a.maxF(t));
    }
  }
  freeline::line("Min and max measured frequencies for all atomtypes");
  for (int t = 1; t <= 4; ++t) freeline::Line().r(a.minF(t)).r(a.maxF(t)).put();
}

void set_pexistsum(allspectra& a, const DArr<double>& sums) {
  for (int k = 1; k <= a.nSpecs; ++k) {
    spec& s = a.specs(k);
    s.pExistSum = int(std::trunc(sums(k)));
    s.peakRatio = double(float(s.npeaks)) / sums(k);
  }
}

void del_allspectra(allspectra& a) { a = allspectra{}; }

}  // namespace allspectra_class
