// The score of one coherence under the current assignment, and the totals of
// an assignment and of a range of population members.
#include <cmath>
#include <iostream>
#include <vector>

#include "assign/control.h"
#include "assign/freeline.h"
#include "assign/scoring.h"
#include "files/textio.h"

namespace score_class {

namespace {

// A rounded sqrt(2 pi), 2.5066280 against 2.5066283; another value would shift g0, and with it the
// Gaussian terms, in the last digits.
constexpr double kSqrt2PiExact = 2.5066280364990234;

// Names a coherence in a stop message.
std::string cohtext(const coh& h, int c) {
  return "coherence " + std::to_string(c) + " " + textio::rtrim(h.name) + " " + std::to_string(h.resNr);
}

// Working tables of one call: per spectrum and dimension the own assigned
// peaks and whether any was seen.
struct owncount {
  // Both tables are flat with four slots per spectrum, and s and d count from 1: spectrum 2,
  // dimension 3 is slot 1 * 4 + 2 = 6. A dimension above 4 would land in the slots of the next
  // spectrum, so callers keep d within 1..4.
  std::vector<int> cnt;
  std::vector<char> seen;
  int& n(int s, int d) { return cnt[size_t(s - 1) * 4 + size_t(d - 1)]; }
  char& f(int s, int d) { return seen[size_t(s - 1) * 4 + size_t(d - 1)]; }
};

// The printout before the stop of a coherence whose assigned peaks weigh 0.
void print_noweight(datastruct& d, int c) {
  const coh& h = d.cohs.cohs(c);
  freeline::Line().r(h.freq).i(c).put();
  freeline::Line l;
  for (int s = 1; s <= h.nAssPeaks.extent(); ++s) l.i(h.nAssPeaks(s));
  l.i(h.nFreq).put();
  for (int s = 1; s <= d.spectra.nSpecs; ++s) {
    const spec& sp = d.spectra.specs(s);
    freeline::Line().s("Spec ").i(s).put();
    for (int j = 1; j <= sp.ndim; ++j) {
      // The same dimensions as in the scoring loop: matching element, at most the fourth, and with
      // expected peaks of this coherence.
      if (sp.atomTypes(j) != h.elemNr || j > 4 || h.nExpDim(s, j) == 0) continue;
      double f = 0.0;
      coh_class::get_measfreq1(h, sp, f);
      const double lo = f - sp.accPick(j), hi = f + sp.accPick(j);
      freeline::Line().s("low up ").r(lo).r(hi).put();
      freeline::Line().i(sp.npeaks).put();
      sortview found;
      spec_class::get_peaksinrange(sp, j, lo, hi, found);
      if (found.associated && h.nAssPeaks(s) >= 1) {
        freeline::Line m;
        m.s("meas ");
        for (int k = 1; k <= found.size(); ++k) m.i(found(k));
        m.s("m end").put();
      }
    }
  }
  for (int e : h.expPeaks) {
    const exppeak& p = d.exppeaks.peaks(e);
    if (p.measPeak == 0) continue;
    freeline::Line().s("assign ").i(e).i(p.measPeak).s("spec").i(p.spec).put();
    freeline::Line dl;
    dl.s("diagonal: ");
    for (int j = 1; j <= p.ndim; ++j) dl.l(p.diagonal(j));
    dl.put();
    const spec& sp = d.spectra.specs(p.spec);
    freeline::Line fl;
    for (int j = 1; j <= sp.ndim; ++j) fl.r(sp.ppm(j, p.measPeak));
    fl.put();
  }
  freeline::Line().s("cAssPAll is 0").i(c).r(h.freq).i(h.nFreq).put();
}

}  // namespace

void update_cohscore(datastruct& d, int c) { update_cohscorecorrected(d, c); }

void update_cohscorecorrected(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  // The parts are cleared before the frequency test, so a coherence without a frequency ends with
  // score 0 instead of the values of an earlier call.
  h.score = h.scoreCorr = h.partAss = h.partDegen = h.partFreq = h.partDev = 0.0;
  if (h.freq != kNoFreq) {
    const int nspec = d.spectra.nSpecs;
    // Half width in ppm for the charge on missing peaks and for the frequency term: 0.03 for
    // hydrogen (element 1), 0.4 for other elements. Both are widened single-precision values, so
    // they differ slightly from the decimal constants.
    const double tol = h.elemNr == 1 ? double(0.03f) : double(0.4f);
    double pAss = 0.0;
    // Reused storage: the score runs for every move of the search.
    static owncount own;
    // The assign calls zero the contents but keep the capacity. As the tables are static, two
    // calls must not overlap, neither by recursion nor from two threads.
    own.cnt.assign(size_t(nspec) * 4, 0);
    own.seen.assign(size_t(nspec) * 4, 0);
    for (int e : h.expPeaks) {
      const exppeak& p = d.exppeaks.peaks(e);
      if (p.measPeak == 0) continue;
      // Sums the weight of the assigned peaks of this coherence; a sum of 0 stops the run near the
      // end of the function.
      pAss += p.existProb;
      const int nd = d.spectra.specs(p.spec).ndim;
      for (int j = 1; j <= nd && j <= 4; ++j) {
        // A peak that holds the coherence in two dimensions is counted once in each of them,
        // because the window search below also goes dimension by dimension.
        if (p.cohs(j) == c) own.n(p.spec, j) += 1, own.f(p.spec, j) = 1;
      }
    }
    // Counts the spectra with assigned peaks. The deviation term further down is formed only when
    // at least two of them contribute.
    int nspecAss = 0;
    for (int s = 1; s <= h.nAssPeaks.extent(); ++s) nspecAss += h.nAssPeaks(s) != 0;
    int nDev = 0;
    for (int s = 1; s <= nspec; ++s) {
      spec& sp = d.spectra.specs(s);
      for (int j = 1; j <= sp.ndim && j <= 4; ++j) {
        if (sp.atomTypes(j) != h.elemNr || h.nExpDim(s, j) == 0) continue;
        double f = 0.0;
        coh_class::get_measfreq1(h, sp, f);
        const double lo = f - sp.accPick(j), hi = f + sp.accPick(j);
        sortview found;
        spec_class::get_peaksinrange(sp, j, lo, hi, found);
        // An absent answer adds nothing; an empty one still charges the
        // missing own peaks.
        if (!found.associated) continue;
        // The window reaches four sigma to either side. With accPick 0.04, sigma is 0.01, x is
        // 0.0001 and the window is 0.08 wide, so u, the share of a uniform background in a bin of
        // width x, is 0.00125.
        const double sigma = sp.accPick(j) * 0.25;
        const double x = sigma / 100.0;
        const double width = std::fabs(hi - lo);
        const double u = x / width;
        const int N = found.size();
        const double r = double(float(N)) / h.pSpecDim(s, j);
        // The height of the normal curve times the same bin width x, about 0.00399 whatever the
        // sigma, so g and u are probabilities of equal bins and can be compared.
        const double g0 = x / kSqrt2PiExact / sigma;
        int nMatch = 0;
        for (int k = 1; k <= N; ++k) {
          const int pk = found(k);
          // Unassigned measured peaks say nothing about this coherence, and skipping them also
          // keeps the division by nAss below away from 0.
          if (sp.nAss(pk) <= 0) continue;
          peakview links;
          peaklist_class::get_list(sp.linkList(pk), links);
          for (int l = 1; l <= links.size(); ++l) {
            const exppeak& q = d.exppeaks.peaks(links(l));
            // The weight is shared among the expected peaks on one measured peak: existProb 0.8
            // with two assigned gives 0.4.
            const double w = q.existProb / sp.nAss(pk);
            const double z = std::fabs(sp.ppm(j, pk) - f) / sigma;
            const double g = g0 * std::exp(-z * 0.5 * z);
            const double pall = get_pall(g, u, r);
            double t = 0.0;
            // A link to this coherence is scored by its Gaussian against the mixture, any other
            // link by the uniform background against the same mixture. Only the first kind counts
            // as a match.
            if (q.cohs(j) == c) {
              nMatch += 1;
              t = std::log(g / pall);
              // partAss gathers weights, not logarithms, and only from matches that beat the
              // mixture. It is the numerator of scoreCorr at the end.
              if (t > 0.0) h.partAss += w;
            } else {
              if (pall == 0.0) error_class::print_err("Mixture probability 0 for " + cohtext(h, c));
              t = std::log(u / pall);
              h.partDegen += t;
            }
            h.score += t;
          }
        }
        // Own assigned peaks not met in the window are charged as if they lay tol away from its
        // centre. With three own and two met, m is 1; for hydrogen with accPick 0.03, tol is four
        // sigma and gt is about 0.00399 * exp(-8) = 1.3e-6.
        const int m = own.n(s, j) - nMatch;
        if (m != 0) {
          const double gt = g0 * std::exp(-(tol / sigma) * 0.5 * (tol / sigma));
          h.score += m * std::log(gt / get_pall(gt, u, r));
        }
        // Compares the overall frequency with the one measured in this spectrum alone, in units of
        // sigma. The sum stays in partDev and is added to both scores once, after the loops.
        if (nspecAss >= 2 && h.nAssPeaks(s) > 0 && own.f(s, j)) {
          const double z = std::fabs(h.freq - h.measFreq(s)) / sigma;
          const double g = g0 * std::exp(-z * 0.5 * z);
          if (width == 0.0) error_class::print_err("Window of width 0 for " + cohtext(h, c));
          h.partDev += std::log(g / get_pall(g, x / width, r));
          nDev += 1;
        }
      }
    }
    if (nDev > 0) {
      h.scoreCorr += h.partDev;
      h.score += h.partDev;
    }
    // Needs a positive expected deviation; otherwise partFreq stays 0. P is the mass between dev -
    // tol and dev + tol: frequency 8.30 against an expected 8.10 with tol 0.03 covers 0.17 to
    // 0.23. pf is asked for the same total width 2 tol, so the ratio compares equal intervals.
    if (h.expDev > 0.0) {
      double pf = 0.0;
      allcohs_class::get_freqprob(d.cohs, h.nucIdx, h.freq, 2.0 * tol, pf);
      const double dev = std::fabs(h.freq - h.expFreq);
      const double P = parameter_class::cdf(dev + tol, h.expDev) - parameter_class::cdf(dev - tol, h.expDev);
      h.partFreq = std::log(P / pf);
    }
    h.scoreCorr += h.partFreq;
    h.score += h.partFreq;
    // The printout has to come first, since print_err does not return.
    if (pAss == 0.0) {
      print_noweight(d, c);
      error_class::print_err("Assigned peaks of " + cohtext(h, c) + " have no weight");
    }
    if (h.scoreCorr > 1000000.0 || h.scoreCorr < -1000000.0) freeline::line("local");
  }
  // Replaces the sum built above for a coherence with expected peaks: scoreCorr becomes the share
  // partAss / pSum. The range check above still sees the earlier sum.
  if (h.nExpPeaks > 0) h.scoreCorr = h.partAss / h.pSum;
}

void score_all(datastruct& d, double& total, double& totalSig) {
  for (int e = 1; e <= d.exppeaks.nrpeaks; ++e) d.exppeaks.peaks(e).peakScore = 0.0;
  total = 0.0;
  totalSig = 0.0;
  // Without an allocated significance table each coherence weighs 1; the same holds for the
  // expected peaks below.
  const DArr<double>& sig = mutinf_class::get_sig(d.cohs.popStat);
  freeline::line("Score all");
  const int n = d.cohs.nCohs;
  for (int c = 1; c <= n; ++c) {
    coh& h = d.cohs.cohs(c);
    if (!h.active) continue;
    update_cohscorecorrected(d, c);
    const double s = h.scoreCorr;
    // A running mean in which the newest loss weighs about 0.01: an old mean of 0.5 and a loss of
    // 1.0 give 0.505.
    h.meanLoss = (h.maxScore - s) * 0.009999990463256836 + h.meanLoss * 0.9900000095367432;
    // The old mean keeps a share a of about 0.99. While the counter is below 10 the share depends
    // on it, starting at 0.91 and then 0.92, so early scores move the mean faster.
    double a = 0.9900000095367432;
    if (h.nScoreStat < 10) {
      h.nScoreStat += 1;
      a = double(0.9f + 0.01f * float(h.nScoreStat));
    }
    h.meanScore = s * (1.0 - a) + h.meanScore * a;
    // Uses the mean already updated on the line before, so the two lines must stay in this order.
    // With a = 0.99, an old mean of 1.0 and s = 2.0, the mean becomes 1.01 and the new term is
    // 0.01 * 0.99 * 0.99 = 0.0098.
    h.varScore = (1.0 - a) * (h.meanScore - s) * (h.meanScore - s) + a * h.varScore;
    total += h.score;
    totalSig += (sig.allocated() ? sig(c) : 1.0) * h.score;
  }
  freeline::line("end Score all");
  const DArr<double>& psig = mutinf_class::get_sig(d.exppeaks.popStat);
  for (int e = 1; e <= d.exppeaks.nrpeaks; ++e) {
    const double ps = d.exppeaks.peaks(e).peakScore;
    total += ps;
    totalSig += (psig.allocated() ? psig(e) : 1.0) * ps;
  }
  // The divisor counts all coherences, including the inactive ones that were skipped above.
  totalSig = totalSig / n;
  total = total / n;
}

// Unlike score_all it leaves the running means and variances alone, so it can be called for a
// report without disturbing the statistics. Only the plain total is returned.
void score_ass(datastruct& d, double& total) {
  for (int e = 1; e <= d.exppeaks.nrpeaks; ++e) {
    exppeak& p = d.exppeaks.peaks(e);
    p.peakScore = p.peakScoreAss = p.peakScoreDegen = p.peakScoreBonus = 0.0;
  }
  total = 0.0;
  double F = 0.0, D = 0.0, A = 0.0, G = 0.0;
  const int n = d.cohs.nCohs;
  for (int c = 1; c <= n; ++c) {
    const coh& h = d.cohs.cohs(c);
    if (!h.active) continue;
    update_cohscorecorrected(d, c);
    F += h.partFreq;
    D += h.partDev;
    A += h.partAss;
    G += h.partDegen;
    total += h.score;
  }
  // Printed before the peak scores are added and before the division, so it is a raw sum and not
  // comparable to the returned total.
  freeline::Line().s("partcoh").r(total).put();
  for (int e = 1; e <= d.exppeaks.nrpeaks; ++e) total += d.exppeaks.peaks(e).peakScore;
  total = total / n;
  freeline::line("partAss, partDegen, partPeak, partFreq, partDev");
  using textio::fmtf;
  // The third column, partPeak, is a fixed 0; the others are sums over the active coherences
  // divided by the number of all coherences.
  std::cout << fmtf(A / n, 7, 3) << ' ' << fmtf(G / n, 7, 3) << ' ' << fmtf(0.0, 7, 3) << ' ' << fmtf(F / n, 7, 3)
            << ' ' << fmtf(D / n, 7, 3) << ' ' << '\n';
}

void score_pop(datastruct& d, int lo, int hi) {
  // An empty range gives m = 0: the arrays stay empty, no member is changed and the last line
  // printed carries no values.
  const int m = hi < lo ? 0 : hi - lo + 1;
  mutinf_class::calc_signif(d.cohs.popStat);
  mutinf_class::calc_signif(d.exppeaks.popStat);
  freeline::Line().i(lo).i(hi).i(m).put();
  std::vector<double> a(static_cast<size_t>(m)), b(static_cast<size_t>(m));
  if (m > 0) {
    mutinf_class::get_score(d.cohs.popStat, lo, hi, a.data());
    mutinf_class::get_score(d.exppeaks.popStat, lo, hi, b.data());
  }
  freeline::Line l;
  for (int k = 1; k <= m; ++k) {
    // Member lo + k - 1 takes slot k - 1 of both arrays: with lo = 21 the first slot goes to
    // member 21. The coherence and peak parts are summed before dividing by the number of
    // coherences.
    d.popScoreSig(lo + k - 1) = (a[size_t(k) - 1] + b[size_t(k) - 1]) / d.cohs.nCohs;
    l.r(d.popScoreSig(lo + k - 1));
  }
  l.put();
}

}  // namespace score_class
