// The constant scoring tables of an assignment problem: frequency and peak
// bonuses, per-dimension agreement and degeneracy tables, existence sums and
// the expected best score of every coherence.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

#include "assign/freeline.h"
#include "assign/scoring.h"
#include "files/textio.h"

namespace score_class {

namespace {

// Square root of 2 pi as the tables use it (the single-precision sqrt(6.28)).
constexpr double kSqrt2Pi = 2.505992889404297;
// Built from the full-precision root of 2 pi, not from kSqrt2Pi. It is about 0.00399, above kPr,
// so the logarithm in best_assdim is positive.
constexpr double kPt = 1.0 / (100.0 * 2.5066280364990234);
constexpr double kPr = double(0.00125f);

// A spectrum's frequency range per dimension (1..ndim), also kept in the
// spectrum's minMaxFreq; a spectrum without peaks has range 0.
std::vector<double> ranges(spec& s) {
  std::vector<double> r(size_t(std::max(s.ndim, 0)) + 1, 0.0);
  // Leaves before get_minmaxfreq, which reads the first and last places of the sort order and so
  // needs at least one peak, already sorted.
  if (s.npeaks < 1) return r;
  DArr<double> lo, hi;
  lo.alloc(s.ndim);
  hi.alloc(s.ndim);
  spec_class::get_minmaxfreq(s, lo, hi);
  for (int d = 1; d <= s.ndim; ++d) r[size_t(d)] = hi(d) - lo(d);
  return r;
}

// counts(s, d): coherences that some expected peak of spectrum s names in d.
DArr<int> coh_counts(const datastruct& d) {
  DArr<int> counts;
  counts.alloc(d.spectra.nSpecs, 4);
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    // Fresh marks for each coherence make it count once per spectrum and dimension: three expected
    // peaks of one spectrum naming c in dimension 1 add 1, not 3.
    std::vector<std::array<bool, 4>> mark(size_t(d.spectra.nSpecs) + 1, std::array<bool, 4>{});
    for (int e : d.cohs.cohs(c).expPeaks) {
      const exppeak& p = d.exppeaks.peaks(e);
      for (int j = 1; j <= p.ndim; ++j) {
        if (p.cohs(j) == c && !mark[size_t(p.spec)][size_t(j) - 1]) {
          mark[size_t(p.spec)][size_t(j) - 1] = true;
          counts(p.spec, j) += 1;
        }
      }
    }
  }
  return counts;
}

// Compares a Gaussian g of width sigma around the expected frequency with a flat density u = 1 /
// rg. Both 16-step tables divide by the mixture g / n + (1 - 1 / n) u, where n is the number of
// coherences competing in the dimension.
void spectrum_tables(spec& s, const DArr<int>& counts, int k) {
  freeline::Line().s("spec ").i(s.id).put();
  s.bonusCoh.alloc(s.ndim, 16);
  s.penDegen.alloc(s.ndim, 16);
  s.bonusDegen.alloc(s.ndim);
  if (!s.nCohDim.allocated()) s.nCohDim.alloc(s.ndim);
  if (!s.bonusDevMean.allocated()) s.bonusDevMean.alloc(s.ndim);
  const std::vector<double> range = ranges(s);
  for (int d = 1; d <= s.ndim; ++d) {
    const int n = d <= 4 ? counts(k, d) : 0;
    s.nCohDim(d) = n;
    // With sigma a quarter of accPick, step st of score_step stands for a deviation of st / 4
    // sigma, so st * st / 32 is the Gaussian exponent. For accPick 0.4, a deviation of 0.11 gives
    // st 4, entry 5 and gp = exp(0.5).
    const double sigma = s.accPick(d) * 0.25;
    const double rg = range[size_t(d)];
    const float invf = 1.0f / float(n);
    const double inv = invf;
    const double a = double(1.0f - invf);
    for (int st = 0; st <= 15; ++st) {
      const double gp = std::exp(0.03125f * float(st * st));
      const double gm = std::exp(-0.03125f * float(st * st));
      // ln(g / mixture), divided through by g. With n = 1 it is 0 at every step; otherwise it
      // falls as the deviation grows.
      s.bonusCoh(d, st + 1) = std::log(1.0 / ((kSqrt2Pi * sigma / rg) * a * gp + inv));
      // ln(u / mixture), the counterpart for the flat density, divided through by u.
      s.penDegen(d, st + 1) = std::log(1.0 / ((rg / sigma / double(n) / kSqrt2Pi) * gm + a));
    }
    const double q = 0.000317f / float(n);
    s.bonusDegen(d) = std::log(1.0 / (a + q * rg / (rg - 8.0 * sigma)));
    s.bonusDevMean(d) = std::log((rg / kSqrt2Pi) / (s.accSpec(d) * 0.25));
  }
}

}  // namespace

double get_pall(double p1, double p2, double n) {
  // The floor also catches a NaN n, because the comparison is then false. For n = 4 the result is
  // a quarter of p1 plus three quarters of p2.
  const double m = n > 1.0 ? n : double(1.001f);
  return p1 * (1.0 / m) + (1.0 - 1.0 / m) * p2;
}

// Complementary error function from a polynomial fit in t for |x|; negative x uses erfc(-x) = 2 -
// erfc(x).
double erfcc(double x) {
  const double z = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.5 * z);
  const double r =
      t * std::exp(-z * z - double(1.26551223f) +
                   t * (double(1.00002368f) +
                        t * (double(0.37409196f) +
                             t * (double(0.09678418f) +
                                  t * (double(-0.18628806f) +
                                       t * (double(0.27886807f) +
                                            t * (double(-1.13520398f) +
                                                 t * (double(1.48851587f) +
                                                      t * (double(-0.82215223f) + t * double(0.17087277f))))))))));
  return x >= 0.0 ? r : 2.0 - r;
}

// Grows from just above 0 for x <= 1 towards ln(kPt / kPr), about 1.16; x = 4 gives about 0.72.
double best_assdim(double x) { return std::log(kPt / get_pall(kPt, kPr, x)); }

void calc_bonusfreq(datastruct& d, const double* minf, const double* maxf) {
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    coh& h = d.cohs.cohs(c);
    if (!h.active || h.nucIdx < 1 || h.nucIdx > 4) continue;
    const int i = h.nucIdx - 1;
    // nucIdx counts from 1, the limit arrays from 0. Without a positive range and deviation the
    // logarithm has no usable value, so bonusFreq stays as it was.
    if (maxf[i] > minf[i] && h.expDev > 0.0) h.bonusFreq = std::log((maxf[i] - minf[i]) / kSqrt2Pi / h.expDev);
  }
}

void calc_bonuspeak(datastruct& d, double& total, DArr<double>& psum) {
  // The smaller a spectrum's share of the existence probability, the larger its bonus: 25 of 100
  // gives ln 4, about 1.39.
  for (int s = 1; s <= d.spectra.nSpecs; ++s) d.spectra.specs(s).bonusPeak = std::log(total / psum(s));
}

void calc_bonusass(datastruct& d) {
  const DArr<int> counts = coh_counts(d);
  freeline::Line().s("Scoring for specs: ").i(d.spectra.nSpecs).put();
  for (int s = 1; s <= d.spectra.nSpecs; ++s) spectrum_tables(d.spectra.specs(s), counts, s);
}

// Adds to the sums without clearing them, so a second call would double them. A peak counts once
// per list entry in pSum and pSpec, but in pSpecDim once for each dimension that names the
// coherence.
void calc_cohexppeaksinspec(datastruct& d) {
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    coh& h = d.cohs.cohs(c);
    for (int e : h.expPeaks) {
      const exppeak& p = d.exppeaks.peaks(e);
      h.pSum += p.existProb;
      h.pSpec(p.spec) += p.existProb;
      for (int j = 1; j <= p.ndim; ++j) {
        if (p.cohs(j) == c) h.pSpecDim(p.spec, j) += p.existProb;
      }
    }
  }
}

// Reads bonusFreq and the zero-deviation entries of bonusCoh, so both must be filled first. Only
// the bonusCoh terms are weighted by existProb.
void calc_sumpeak(datastruct& d) {
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    coh& h = d.cohs.cohs(c);
    h.sumPeak = h.bonusFreq;
    for (int e : h.expPeaks) {
      const exppeak& p = d.exppeaks.peaks(e);
      h.sumPeak += d.spectra.specs(p.spec).bonusCoh(1, 1) * p.existProb;
    }
  }
  for (int e = 1; e <= d.exppeaks.nrpeaks; ++e) {
    exppeak& p = d.exppeaks.peaks(e);
    const spec& s = d.spectra.specs(p.spec);
    p.sumPeak = 0.0;
    for (int j = 1; j <= p.ndim; ++j) p.sumPeak += s.bonusCoh(j, 1) * p.existProb + d.cohs.cohs(p.cohs(j)).bonusFreq;
  }
}

void calc_bestass(datastruct& d) {
  for (int k = 1; k <= d.spectra.nSpecs; ++k) {
    spec& s = d.spectra.specs(k);
    freeline::line(textio::fmta(s.name, 20));
    // init_spec has already allocated this array, so it is released before being allocated again.
    s.bestAssDim.release();
    s.bestAssDim.alloc(s.ndim);
    for (int j = 1; j <= s.ndim; ++j) {
      const double range = s.npeaks > 0 ? s.minMaxFreq(j, 2) - s.minMaxFreq(j, 1) : 0.0;
      // Peaks expected in a window of accPick to either side: 200 peaks over 40 ppm with accPick
      // 0.4 give 4. Without peaks, 0 times infinity is NaN, which get_pall treats as 1.001; peaks
      // that all share one frequency give infinity and the upper limit of best_assdim.
      const double x = s.npeaks * (s.accPick(j) * 2.0 / std::fabs(range));
      s.bestAssDim(j) = best_assdim(x);
      for (double v : {kPt, kPr, s.bestAssDim(j), x}) std::cout << textio::fmtf(v, 9, 5) << '\n';
    }
  }
  for (int c = 1; c <= d.cohs.nCohs; ++c) {
    coh& h = d.cohs.cohs(c);
    if (!h.active) continue;
    h.bestAss = 0.0;
    for (int k = 1; k <= d.spectra.nSpecs; ++k) {
      const spec& s = d.spectra.specs(k);
      // Weights each dimension's best score by the existence probability that
      // calc_cohexppeaksinspec summed for it.
      for (int j = 1; j <= s.ndim && j <= 4; ++j) h.bestAss += s.bestAssDim(j) * h.pSpecDim(k, j);
    }
    h.meanScore = 0.5;
    h.meanLoss = double(0.2f);
  }
}

// The order matters: calc_bonusass also stores the minMaxFreq that calc_minmaxf and calc_bestass
// read, and calc_distribution needs the limits from calc_minmaxf.
void init_tables(datastruct& d) {
  double minf[4], maxf[4];
  allcohs_class::get_minmaxfreq(d.cohs, minf, maxf, 4);
  freeline::line("freq limits for Nuc : ");
  // Limits are obtained for four nucleus indices and all four serve calc_bonusfreq, but only the
  // first three are printed.
  const char* nuc[3] = {"H", "C", "N"};
  for (int i = 0; i < 3; ++i) freeline::Line().s(nuc[i]).r(minf[i]).r(maxf[i]).put();
  calc_bonusfreq(d, minf, maxf);
  double total = 0.0;
  DArr<double> psum;
  psum.alloc(d.spectra.nSpecs);
  allexppeaks_class::count_probs(d.exppeaks, total, psum);
  allspectra_class::set_pexistsum(d.spectra, psum);
  calc_bonuspeak(d, total, psum);
  calc_bonusass(d);
  calc_cohexppeaksinspec(d);
  allspectra_class::calc_minmaxf(d.spectra);
  allcohs_class::calc_distribution(d.cohs, d.spectra.minF.data(), d.spectra.maxF.data());
  calc_sumpeak(d);
  calc_bestass(d);
  for (int k = 1; k <= d.spectra.nSpecs; ++k) {
    spec_class::print_scores(d.spectra.specs(k));
    freeline::line("");
  }
}

}  // namespace score_class
