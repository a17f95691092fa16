// The coherence set: which atoms become coherences, look-up by name, the
// equivalence of coherences, the per-nucleus frequency distributions and
// frequencies fixed from a shift list.
#include "assign/coh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "assign/freeline.h"
#include "files/textio.h"
#include "model/telvadata.h"

namespace allcohs_class {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kMinMass = double(1e-30f);  // least probability a coherence gives a bin

// Probability below x of a normal of mean m and width s (s = deviation x
// sqrt 2); a zero width is a point mass, counted in the bin it opens.
double below(double x, double m, double s) {
  // The normal distribution function: dividing by deviation times sqrt 2 turns erf into it, so x =
  // m gives 0.5.
  if (s > 0.0) return 0.5 * (std::erf((x - m) / s) + 1.0);
  return x > m ? 1.0 : 0.0;
}

// fixSet makes the frequency term of the scores prefer this frequency to the expected one,
// provided the deviation is positive.
void fix(coh& c, double f, double dev) {
  c.fixFreq = f;
  c.fixDev = dev;
  c.fixSet = true;
}

}  // namespace

bool is_cohtype(int t) { return (t >= 1 && t <= 12) || t == 18; }

// Works in two passes because the coherences can be allocated only once they are counted. The
// first pass numbers the accepted atoms and writes the number back into each atom; atomOf keeps
// the way back. If only atoms 2 and 5 qualify, they become coherences 1 and 2 and atomOf holds 2,
// 5.
void init_allcohs(allcohs& s, allatoms& atoms, const reslib& r) {
  s.distri.alloc(4, kBins);
  s.binWidth.alloc(4);
  s.lowFreq.alloc(4);
  s.highFreq.alloc(4);
  const int n = atoms.atoms.extent();
  freeline::Line().s("sizeAtoms ").i(n).put();
  std::vector<int> atomOf;
  s.nCohs = 0;
  for (int i = 1; i <= n; ++i) {
    if (!is_cohtype(atoms.atoms(i).atomTypeNr)) continue;
    s.nCohs += 1;
    atomOf.push_back(i);
    atom_class::set_cohid(atoms.atoms(i), s.nCohs);
  }
  s.cohs.release();
  s.cohs.alloc(s.nCohs);
  for (int c = 1; c <= s.nCohs; ++c) {
    const atom& a = atoms.atoms(atomOf[c - 1]);
    int spin = 0;
    reslib_class::get_equivid(r, a.resType, spin);
    coh_class::init_coh(s.cohs(c), c, atomOf[c - 1], a, spin);
  }
  freeline::Line().s("Cohs: ").i(s.nCohs).i(s.nCohs).put();
}

// Needs the coherence count from init_allcohs, since the population statistics are sized by it.
void init_populationc(allcohs& s, int pop) {
  for (int c = 1; c <= s.nCohs; ++c) coh_class::init_asspopc(s.cohs(c), pop);
  mutinf_class::init_mutinf(s.popStat, s.nCohs, pop);
}

coh& get_coh(allcohs& s, int i) { return s.cohs(i); }

// Returns the last coherence that thiscoh answers with 1, or 0 if there is none. Those answered
// with 0 go into ids, whose length the caller sets beforehand; slots not reached keep their old
// content, so callers fill them with 0 first.
int find_id(const allcohs& s, const std::string& name, int resNr, std::vector<int>* ids) {
  int id = 0;
  size_t filled = 0;
  for (int c = 1; c <= s.nCohs; ++c) {
    const int m = coh_class::thiscoh(s.cohs(c), name, resNr);
    if (m == 1) {
      id = c;
    } else if (m == 0 && ids) {
      // Entries past the array's length are not kept.
      if (filled < ids->size()) (*ids)[filled] = c;
      ++filled;
    }
  }
  return id;
}

// The spin type must agree before names count. Residue numbers are not compared, so equal names in
// different residues are equivalent.
bool test_equivcoh(const allcohs& s, int c1, int c2) {
  const coh& a = s.cohs(c1);
  const coh& b = s.cohs(c2);
  if (a.spinType != b.spinType) return false;
  if (textio::rtrim(a.name) == textio::rtrim(b.name)) return true;
  return atomlib_class::test_equivname(a.name, b.name);
}

// Distance between the lowest and highest residue number: residues 12, 15 and 13 give 3, a single
// coherence gives 0.
int get_seqrange(const allcohs& s, const std::vector<int>& ids) {
  if (ids.empty()) return 0;
  int lo = s.cohs(ids[0]).resNr, hi = lo;
  for (int id : ids) {
    lo = std::min(lo, s.cohs(id).resNr);
    hi = std::max(hi, s.cohs(id).resNr);
  }
  return hi - lo;
}

// The start values 1000 and -1000 survive for a nucleus without active coherences, and
// calc_distribution recognises such a nucleus by exactly this -1000. The arrays low and high count
// from 0, the nucleus index t from 1.
void get_minmaxfreq(allcohs& s, double* low, double* high, int n) {
  std::fill(low, low + n, 1000.0);
  std::fill(high, high + n, -1000.0);
  s.minFreq.alloc(std::max(n, 0));
  s.maxFreq.alloc(std::max(n, 0));
  for (int t = 1; t <= n; ++t) {
    for (int c = 1; c <= s.nCohs; ++c) {
      const coh& h = s.cohs(c);
      if (!h.active || h.nucIdx != t) continue;
      low[t - 1] = std::min(low[t - 1], h.expFreq);
      high[t - 1] = std::max(high[t - 1], h.expFreq);
    }
    s.minFreq(t) = low[t - 1];
    s.maxFreq(t) = high[t - 1];
  }
}

void calc_distribution(allcohs& s, const double* low, const double* high) {
  for (int t = 1; t <= 4; ++t) {
    s.lowFreq(t) = low[t - 1];
    s.highFreq(t) = high[t - 1];
  }
  for (int t = 1; t <= 4; ++t) {
    for (int k = 1; k <= kBins; ++k) s.distri(t, k) = 0.0;
    if (high[t - 1] == -1000.0) continue;
    // The measured range is divided into steps of one hundredth: a range from 0 to 10 gives w =
    // 0.1, and bin 3 starts at 0.2. If all frequencies are equal, w is 0, a case get_freqprob
    // handles separately.
    const double w = (high[t - 1] - low[t - 1]) / 100.0;
    s.binWidth(t) = w;
    int count = 0;
    for (int c = 1; c <= s.nCohs; ++c) {
      const coh& h = s.cohs(c);
      if (!h.active || h.nucIdx != t) continue;
      ++count;
      const double m = h.expFreq, sd = h.expDev * kSqrt2;
      for (int k = 1; k <= kBins; ++k) {
        const double a = low[t - 1] + (k - 1) * w;
        const double b = a + w;
        // The floor gives every bin a positive share from each active coherence, so a frequency
        // far from all expected ones still gets a probability above 0.
        s.distri(t, k) += std::max(kMinMass, below(b, m, sd) - below(a, m, sd));
      }
    }
    // A range without active coherences keeps a row of zeros.
    if (count > 0)
      for (int k = 1; k <= kBins; ++k) s.distri(t, k) /= count;
    double sum = 0.0;
    for (int k = 1; k <= kBins; ++k) {
      const double p = s.distri(t, k);
      sum += p;
      const double bars = 400.0 * p;
      std::cout << textio::fmtf(p, 15, 11);
      // One bar stands for 1/400 of probability, rounded down: p = 0.011 gives 4.4 and prints four
      // bars. The cap bounds the length of the string.
      if (bars >= 1.0) std::cout << std::string(static_cast<size_t>(std::min(bars, 1e6)), '|');
      std::cout << '\n';
    }
    std::cout << '\n'
              << textio::fmtf(sum, 7, 3) << textio::fmtf(low[t - 1], 7, 3) << textio::fmtf(high[t - 1], 7, 3)
              << "\n\n";
  }
}

// Needs the table of calc_distribution. The bin's probability is scaled by the part of the bin
// that the window w covers: with low 0, bin width 0.1, f = 0.25 and w = 0.05, x is 3.5, so p is
// half of bin 3.
void get_freqprob(const allcohs& s, int t, double f, double w, double& p) {
  const double bw = s.binWidth(t);
  // All measured frequencies equal: the one bin holds everything.
  if (bw == 0.0) {
    p = 1.0;
    return;
  }
  const double x = (f - s.lowFreq(t)) / bw + 1.0;
  // Clamping before the conversion keeps frequencies outside the range in the first or last bin
  // and avoids converting a number too large for an int.
  const int k = x >= kBins ? kBins : x >= 1.0 ? static_cast<int>(x) : 1;
  p = (w / bw) * s.distri(t, k);
}

// Stores the scores as they stand under solution k, so they must be up to date before the call.
// Inactive coherences are left out of the statistics.
void save_allcohsass(allcohs& s, int k) {
  for (int c = 1; c <= s.nCohs; ++c) {
    coh& h = s.cohs(c);
    if (!h.active) continue;
    coh_class::save_cohass(h, k);
    mutinf_class::add_mutinf2(s.popStat, h.score, c, k);
  }
}

void print_atomname(const allcohs& s, int c1, int c2, int c3, int c4, int flag) {
  if (flag != 1) return;
  const coh &a = s.cohs(c1), &b = s.cohs(c2), &c = s.cohs(c3), &d = s.cohs(c4);
  freeline::Line().i(a.resNr).s(a.name).i(c.resNr).s(c.name).put();
  freeline::Line().i(b.resNr).s(b.name).i(d.resNr).s(d.name).put();
}

void set_fixedfreqs(allcohs& s, const shiftlist& list, bool fixall) {
  constexpr double kDevH = double(0.03f), kDevOther = double(0.4f);
  // This must come before the list is read, so that list entries overwrite the mark; coherences
  // without a usable entry keep kNoShift as their fixed frequency.
  if (fixall)
    for (int c = 1; c <= s.nCohs; ++c) fix(s.cohs(c), kNoShift, 0.01);
  for (int i = 1; i <= list.nr; ++i) {
    const std::string n5 = textio::fmta(list.atomname(i), 5);
    const int r = list.resnr(i);
    const double f = list.shift(i);
    freeline::Line().s(n5).put();
    if (n5[0] == 'Q') {
      std::vector<int> members(3, 0);
      const int c = find_id(s, n5, r, &members);
      freeline::Line().i(members[0]).i(members[1]).i(members[2]).put();
      if (c == 0 || f == kNoShift) continue;
      // The shift goes to the coherence of the Q name itself if that is active, otherwise to those
      // of its up to three members that are active.
      if (s.cohs(c).active) {
        fix(s.cohs(c), f, kDevH);
      } else {
        for (int m : members)
          if (m != 0 && s.cohs(m).active) fix(s.cohs(m), f, kDevH);
      }
    } else {
      const int c = find_id(s, n5, r);
      if (c != 0 && f != kNoShift && s.cohs(c).active) fix(s.cohs(c), f, n5[0] == 'H' ? kDevH : kDevOther);
    }
  }
  for (int c = 1; c <= s.nCohs; ++c) {
    const coh& h = s.cohs(c);
    value v;
    coh_class::get_expfreq(h, v);
    freeline::Line().s(h.name).i(h.resNr).r(v.val).r(v.dev).l(h.active).put();
  }
}

}  // namespace allcohs_class
