// Coherences: creation from an atom, expected peaks with their cursor,
// frequency windows and the bookkeeping of measured frequencies.
#include "assign/coh.h"

#include <algorithm>
#include <iostream>

#include "assign/freeline.h"
#include "files/textio.h"

namespace coh_class {

using textio::rtrim;

int nucleus_of(int elemNr, int keep) {
  switch (elemNr) {
    case 0:
    case 1: return 1;
    case 6: return 2;
    case 7: return 3;
    case 15: return 4;
    default: return keep;
  }
}

void init_coh(coh& c, int cohId, int atomNr, const atom& a, int spinType) {
  // Clears the whole record, so the per-spectrum and population arrays must be set up again
  // afterwards. It also makes nucIdx 0, which is what nucleus_of keeps for an element it does not
  // list.
  c = coh{};
  c.atomNr = atomNr;
  c.cohId = cohId;
  c.spinType = spinType;
  c.nucIdx = nucleus_of(a.elemNr, c.nucIdx);
  if (a.elemNr == 0) {
    freeline::Line().s("WARNING: element is 0, set to H").i(atomNr).put();
    c.elemNr = 1;
  } else {
    c.elemNr = a.elemNr;
  }
  c.expFreq = a.shiftStat[0];
  c.expDev = a.shiftStat[1];
  c.expSet = true;
  c.fixSet = false;
  c.atomTypeNr = a.atomTypeNr;
  c.resNr = a.resNr;
  c.resType = a.resType;
  c.name = textio::fmta(a.name, 5);
  c.freq = kNoFreq;
  c.freqState = 2;
  c.meanLoss = 1.0;
  c.varScore = double(0.2f);
  c.meanScore = 0.5;
}

void init_measfspec(coh& c, int nspec) {
  const int n = std::max(nspec, 0);
  c.measFreq.alloc(n);
  // The marker is needed because 0 could be a real frequency.
  c.measFreq.fill(kNoFreq);
  c.measSum.alloc(n);
  c.nAssPeaks.alloc(n);
  c.pSpec.alloc(n);
  c.nExpDim.alloc(n, 4);
  c.pSpecDim.alloc(n, 4);
  c.freq = kNoFreq;
  c.freqSum = 0.0;
  c.nFreq = 0;
  c.freqState = 2;
}

void init_asspopc(coh& c, int pop) {
  // The population arrays take their second extent from measFreq, so init_measfspec must run
  // first; otherwise nothing is allocated.
  if (!c.measFreq.allocated()) return;
  const int p = std::max(pop, 0);
  c.popMeasFreq.alloc(p, c.measFreq.extent());
  c.popFreq.alloc(p);
  c.popCohScore.alloc(p);
}

void add_exppeak(coh& c, int id, int s, int d) {
  if (c.expPeaks.empty()) c.active = true;
  c.expPeaks.push_back(id);
  // The cursor is left on the new last peak, so a walk needs start_peakit or restart; a plain
  // get_nextpeak would report the end at once.
  c.cursor = int(c.expPeaks.size());
  c.nExpPeaks += 1;
  // Tested before the count below is raised, so nSpecExp counts distinct spectra: a second peak in
  // spectrum s, even in another dimension, leaves it unchanged.
  bool none = true;
  for (int k = 1; k <= 4; ++k) none = none && c.nExpDim(s, k) == 0;
  if (none) c.nSpecExp += 1;
  c.nExpDim(s, d) += 1;
}

void start_peakit(coh& c) { c.cursor = 0; }

// With two peaks and the cursor at 0, successive calls give the first id, the second id, 0, then
// the first id again.
void get_nextpeak(coh& c, int& id, bool restart) {
  if (c.expPeaks.empty()) {
    id = 0;
    return;
  }
  if (c.cursor == 0 || restart) {
    c.cursor = 1;
  } else if (c.cursor >= int(c.expPeaks.size())) {
    c.cursor = 0;
    id = 0;
    return;
  } else {
    c.cursor += 1;
  }
  id = c.expPeaks[c.cursor - 1];
}

void get_freqrange(const coh& c, const spec& s, int d, double& low, double& high, std::optional<bool> measured) {
  const bool meas = measured.value_or(c.freqState == 1);
  if (meas) {
    const double f = c.measFreq(s.id);
    // Without a frequency in this spectrum, the mean over all spectra stands in, with the accSpec
    // width. A caller forcing measured to true needs one of the two, or the window centres on the
    // -1000 marker.
    const double centre = f != kNoFreq ? f : c.freq;
    const double w = f != kNoFreq ? s.accPick(d) : s.accSpec(d);
    low = centre - w;
    high = centre + w;
    return;
  }
  value v;
  get_expfreq(c, v);
  // For an expected value of 4.0 with deviation 0.1, the window is 3.7 to 4.3 before get_randdev's
  // share widens or narrows it.
  const double w = 3.0 * v.dev + value_class::get_randdev(v);
  low = v.val - w;
  high = v.val + w;
}

void get_expfreq(const coh& c, value& v) {
  // A fixed frequency takes precedence over the one from the shift statistics.
  if (c.fixSet)
    v = value{c.fixFreq, c.fixDev, c.fixSet};
  else
    v = value{c.expFreq, c.expDev, c.expSet};
}

void get_measfreq1(const coh& c, const spec& s, double& f) {
  f = c.measFreq(s.id);
  // The result is still kNoFreq when the coherence holds no frequency at all, so callers must test
  // for it.
  if (f == kNoFreq) f = c.freq;
}

void get_measfreq2(const coh& c, const spec& s, int d, double& f, double& tol) {
  const double m = c.measFreq(s.id);
  if (m != kNoFreq) {
    f = m;
    tol = s.accPick(d);
  } else {
    f = c.freq;
    tol = c.freq != kNoFreq ? s.accSpec(d) : 0.0;
  }
}

// Keeps two running means, one over all spectra and one for s. Adding 8.1 in spectrum 1 and 8.3 in
// spectrum 2 gives freq 8.2, while measFreq stays 8.1 and 8.3.
void add_freq(coh& c, double f, int s) {
  c.nFreq += 1;
  c.freqSum += f;
  c.freq = c.freqSum / c.nFreq;
  c.freqState = 1;
  c.nAssPeaks(s) += 1;
  c.measSum(s) += f;
  c.measFreq(s) = c.measSum(s) / c.nAssPeaks(s);
}

// f must be the value earlier passed to add_freq for the same s, since it is subtracted from both
// sums.
void rem_freq(coh& c, double f, int s) {
  // Removing the last frequency resets everything, which avoids dividing by zero and returns
  // freqState to 2.
  if (c.nFreq == 1) {
    reset_measfreq(c);
    return;
  }
  c.nFreq -= 1;
  c.freqSum -= f;
  c.freq = c.freqSum / c.nFreq;
  const int before = c.nAssPeaks(s);
  c.nAssPeaks(s) -= 1;
  if (before == 1) {
    // Other spectra still hold frequencies, but this one is now empty; setting the sum to 0
    // outright drops any rounding residue.
    c.measFreq(s) = kNoFreq;
    c.measSum(s) = 0.0;
  } else {
    c.measSum(s) -= f;
    c.measFreq(s) = c.measSum(s) / c.nAssPeaks(s);
  }
}

void reset_measfreq(coh& c) {
  c.freq = kNoFreq;
  c.freqSum = 0.0;
  c.nFreq = 0;
  c.measFreq.fill(kNoFreq);
  c.measSum.fill(0.0);
  c.nAssPeaks.fill(0);
  c.freqState = 2;
}

// Stores the current state as member k, counted from 1; init_asspopc must have made room for it.
void save_cohass(coh& c, int k) {
  c.popFreq(k) = c.freq;
  c.popCohScore(k) = c.score;
  for (int s = 1; s <= c.measFreq.extent(); ++s) c.popMeasFreq(k, s) = c.measFreq(s);
}

int thiscoh(const coh& c, const std::string& name, int resNr) {
  if (c.resNr != resNr) return -1;
  const std::string own = rtrim(c.name), given = rtrim(name);
  if (own == given) return 1;
  // The empty tests come first because the first characters are read next.
  if (own.empty() || given.empty() || own[0] != 'H' || given[0] != 'Q') return -1;
  // Characters 2 to 5 of the given name must stand somewhere in the 5-character name.
  const std::string rest = rtrim(textio::fmta(name, 5).substr(1, 4));
  // For the given name QB the rest is B, which HB2 contains, so the result is 0. A bare Q leaves
  // an empty rest, which is found in any name.
  return textio::fmta(c.name, 5).find(rest) != std::string::npos ? 0 : -1;
}

void print_coh(const coh& c, const reslib& r) {
  freeline::Line().s(" ").put();
  reslib_class::print_res(r, c.resType);
  std::cout << textio::fmti(c.resNr, 3) << ' ' << ' ' << textio::fmta(c.name, 5) << "Elem: " << textio::fmti(c.elemNr, 3)
            << "SpinType: " << textio::fmti(c.spinType, 3) << (c.active ? " T" : " F") << '\n';
}

void print_name(const coh& c, const reslib& r) {
  std::cout << textio::fmta(c.name, 5) << ' ';
  reslib_class::print_res(r, c.resType);
  std::cout << ' ' << textio::fmti(c.resNr, 3) << ' ';
}

void print_freq(const coh& c) {
  if (c.freq == kNoFreq)
    freeline::line("Mean invalid value");
  else
    freeline::Line().s("Mean: ").r(c.freq).put();
  for (int s = 1; s <= c.measFreq.extent(); ++s) {
    freeline::Line().s("Spec ").i(s).put();
    if (c.measFreq(s) == kNoFreq)
      freeline::line("invalid value");
    else
      freeline::Line().r(c.measFreq(s)).put();
  }
}

}  // namespace coh_class
