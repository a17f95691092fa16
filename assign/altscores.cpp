// Other scores of one coherence, from the spectrum's agreement and degeneracy
// tables instead of Gaussian mixtures, a frequency-only score, and a monitor
// of the correlation of two series of values.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "assign/scoring.h"
#include "files/textio.h"

namespace score_class {

namespace {

// Which terms a window pass collects and where it books them.
enum class passkind { org, newdeg, test, local };

struct passresult {
  double A = 0.0, D = 0.0;
  std::vector<int> dimOf;  // per spectrum: the dimension of an own peak, -1 none
};

// The frequency term: the fixed frequency first, then the expected one.
double freq_term(const coh& h) {
  double z = 0.0;
  if (h.fixSet && h.fixDev > 0.0)
    z = std::fabs(h.freq - h.fixFreq) / h.fixDev;
  else if (h.expDev > 0.0)
    z = std::fabs(h.freq - h.expFreq) / h.expDev;
  else
    return 0.0;
  return h.bonusFreq - z * 0.5 * z;
}

// The peak term over the coherence's assigned expected peaks; with book set
// each peak's bonus goes to its peak scores as well.
double peak_term(datastruct& d, coh& h, bool book, bool count) {
  double P = 0.0;
  for (int id : h.expPeaks) {
    exppeak& e = d.exppeaks.peaks(id);
    if (e.measPeak == 0) continue;
    const spec& s = d.spectra.specs(e.spec);
    const double b = s.bonusPeak / e.ndim;
    P += e.existProb * b;
    if (book) {
      const double v = b * s.importance * e.extraWeight * e.existProb;
      e.peakScore += v;
      if (count) e.peakScoreBonus += v;
    }
    if (count) {
      h.nAssExp += 1;
      if (s.numDegPeaks(e.measPeak) > 1) h.nDegAss += 1;
    }
  }
  return P;
}

// The deviation term of the spectra in which the coherence has an own peak.
double dev_term(const datastruct& d, const coh& h, const std::vector<int>& dimOf) {
  double V = 0.0;
  for (int s = 1; s <= d.spectra.nSpecs; ++s) {
    if (h.measFreq(s) == kNoFreq || dimOf[size_t(s)] < 1) continue;
    const spec& sp = d.spectra.specs(s);
    const int j = dimOf[size_t(s)];
    const double z = 4.0 * std::fabs(h.freq - h.measFreq(s)) / sp.accPick(j);
    V += sp.bonusDevMean(j) - z * 0.5 * z;
  }
  return V;
}

passresult window_pass(datastruct& d, int c, passkind kind) {
  coh& h = d.cohs.cohs(c);
  passresult r;
  r.dimOf.assign(size_t(d.spectra.nSpecs) + 1, -1);
  const bool ownOnly = kind == passkind::test || kind == passkind::local;
  for (int s = 1; s <= d.spectra.nSpecs; ++s) {
    spec& sp = d.spectra.specs(s);
    double f = 0.0;
    coh_class::get_measfreq1(h, sp, f);
    for (int j = 1; j <= sp.ndim; ++j) {
      sortview found;
      spec_class::get_peaksinrange(sp, j, f - sp.accPick(j), f + sp.accPick(j), found);
      if (!found.associated) continue;
      if (kind == passkind::newdeg || kind == passkind::test) h.nInWindow += found.size();
      for (int k = 1; k <= found.size(); ++k) {
        const int p = found(k);
        if (sp.nAss(p) <= 0) continue;
        peakview links;
        peaklist_class::get_list(sp.linkList(p), links);
        bool anyOwn = false, anyForeign = false;
        for (int l = 1; l <= links.size(); ++l) {
          const exppeak& q = d.exppeaks.peaks(links(l));
          if (q.measPeak != p) continue;
          (q.cohs(j) == c ? anyOwn : anyForeign) = true;
        }
        bool foreignCounts = !ownOnly;
        if (kind == passkind::newdeg) {
          if (anyOwn && anyForeign) h.nShared += 1;
          else if (anyOwn) h.nOwn += 1;
          else if (anyForeign) h.nForeign += 1;
          foreignCounts = anyOwn && anyForeign;
        }
        if (kind == passkind::test && anyOwn) h.nOwn += 1;
        const int step = score_step(sp.ppm(j, p) - f, sp.accPick(j));
        for (int l = 1; l <= links.size(); ++l) {
          exppeak& q = d.exppeaks.peaks(links(l));
          if (q.measPeak != p) continue;
          const double w = q.existProb / sp.nAss(p);
          const double wi = sp.importance * q.existProb * q.extraWeight;
          if (q.cohs(j) == c) {
            r.dimOf[size_t(s)] = j;
            const double b = sp.bonusCoh(j, step);
            r.A += w * b;
            if (kind == passkind::org) q.peakScore += wi * b;
            if (kind == passkind::newdeg || kind == passkind::test) {
              q.peakScore += wi * b;
              q.peakScoreAss += wi * b;
              h.sumScore += wi * b;
            }
          } else if (foreignCounts) {
            const double g = sp.penDegen(j, step);
            r.D += w * g;
            if (kind == passkind::org) q.peakScore += wi * g;
            if (kind == passkind::newdeg) {
              q.peakScore += wi * g;
              q.peakScoreDegen += wi * g;
              h.sumScore += wi * g;
            }
          }
        }
      }
    }
  }
  return r;
}

// The common end of every score: the total per expected peak beyond the
// expected best, and the highest such value so far.
void final_rule(coh& h, double T) {
  h.scoreCorr = h.nExpPeaks < 1 ? T : (T - h.sumPeak) / h.nExpPeaks;
  h.maxScore = std::max(h.maxScore, h.scoreCorr);
}

}  // namespace

int score_step(double dev, double accPick) {
  // Without a positive picking tolerance there is no ratio: exact agreement
  // is the first step, anything else the last.
  if (!(accPick > 0.0)) return dev == 0.0 ? 1 : 16;
  const double k = std::floor(16.0 * std::fabs(dev) / accPick) + 1.0;
  return k <= 16.0 ? int(k) : 16;
}

void update_cohscoreorg(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  h.score = 0.0;
  if (h.freq == kNoFreq) return final_rule(h, 0.0);
  const passresult r = window_pass(d, c, passkind::org);
  const double F = freq_term(h);
  const double P = peak_term(d, h, true, false);
  const double V = dev_term(d, h, r.dimOf);
  h.score = F + V;
  final_rule(h, F + V + r.A + r.D + P);
}

void update_cohscorenewdeg(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  h.score = h.sumScore = h.partFreq = h.partDev = h.partPeak = h.partAss = h.partDegen = 0.0;
  h.nInWindow = h.nShared = h.nOwn = h.nForeign = 0;
  if (h.freq == kNoFreq) return final_rule(h, 0.0);
  const passresult r = window_pass(d, c, passkind::newdeg);
  const double F = freq_term(h);
  const double P = peak_term(d, h, true, true);
  const double V = dev_term(d, h, r.dimOf);
  h.score = F + V;
  h.sumScore += h.score;
  h.partFreq = F, h.partDev = V, h.partPeak = P, h.partAss = r.A, h.partDegen = r.D;
  final_rule(h, h.score + r.A + r.D + P);
}

void update_cohscoretest(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  h.partFreq = h.partDev = h.partPeak = h.partAss = h.partDegen = 0.0;
  h.nInWindow = h.nShared = h.nOwn = h.nForeign = 0;
  h.sumScore = h.score = 0.0;
  if (h.freq == kNoFreq) return final_rule(h, 0.0);
  const passresult r = window_pass(d, c, passkind::test);
  h.partAss = r.A;
  final_rule(h, r.A);
}

void update_cohscorelocal(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  if (h.freq == kNoFreq) return final_rule(h, 0.0);
  final_rule(h, window_pass(d, c, passkind::local).A);
}

void update_cohscorefreq(datastruct& d, int c) {
  coh& h = d.cohs.cohs(c);
  const double s = h.freq == kNoFreq ? 0.0 : freq_term(h);
  h.score = s;
  final_rule(h, s);
}

void corr_score(double a, double b) {
  constexpr int kN = 1000;
  static std::vector<double> V1(kN), V2(kN);
  static int IVAL = 1;
  if (IVAL <= kN) {
    V1[size_t(IVAL - 1)] = a;
    V2[size_t(IVAL - 1)] = b;
  } else {
    double m1 = 0.0, m2 = 0.0;
    for (int i = 0; i < kN; ++i) m1 += V1[size_t(i)], m2 += V2[size_t(i)];
    m1 /= 1000.0, m2 /= 1000.0;
    double cov = 0.0, q1 = 0.0, q2 = 0.0;
    for (int i = 0; i < kN; ++i) {
      const double x = V1[size_t(i)] - m1, y = V2[size_t(i)] - m2;
      cov += x * y, q1 += x * x, q2 += y * y;
    }
    cov /= 1000.0;
    const double s1 = std::sqrt(q1 / 1000.0), s2 = std::sqrt(q2 / 1000.0);
    std::cout << "CORR " << textio::fmtf(cov / (s1 * s2), 7, 3) << '\n';
    IVAL = 0;
  }
  IVAL += 1;
}

}  // namespace score_class
