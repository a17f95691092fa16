// Analytic peak-overlap score (scoreoverlap): Gaussian overlap factors of
// uncertain shift differences, per pair, per peak and for the whole list,
// each printed beside its Monte Carlo estimate; the command scorepeakspg.
#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/quantities.h"

namespace {
constexpr double kSqrt2Pi = 2.5066282746310002;
}

namespace scoreoverlap {

// Normal density at x for mean m and spread s. A zero spread gives 0 instead of a division by
// zero.
double mue(double x, double m, double s) {
  if (s == 0.0) return 0.0;
  double t = (x - m) / s;
  return std::exp(-0.5 * (t * t)) / (kSqrt2Pi * s);
}

// Closed form of a Gaussian window of width b averaged over a normal spread a: the widths add in
// squares and the peak height is b / s. With x = 0, a = 3 and b = 4, s is 5 and the result 0.8.
double p_deg_k(double x, double a, double b) {
  double s = std::sqrt(a * a + b * b);
  if (s == 0.0) return 0.0;
  double t = x / s;
  return b * kSqrt2Pi * std::exp(-0.5 * (t * t)) / (kSqrt2Pi * s);
}

float absval(double x) { return float(x > 0.0 ? x : 0.0 - x); }

bool checkatomselection(int p) { return overlap::selected(p); }

double ovperdim(int i, int j, const Delta& delta, int l) {
  // A peak does not overlap itself; calcpeakresolved relies on this, as its loop also visits j =
  // i.
  if (i == j) return 0.0;
  int n = overlap::listdims(l);
  // With no dimension to tell the peaks apart the product is empty, hence 1.
  if (n < 1) return 1.0;
  const RArr& cstat = telvadata.cstat;
  double p = 1.0;
  for (int d = 1; d <= n; ++d) {
    int a = overlap::dimatom(d, i), b = overlap::dimatom(d, j);
    if (a == 0 || b == 0) return 0.0;
    // The same atom on both sides has no shift difference, so the dimension contributes a factor
    // of 1 whatever its spread.
    if (a == b) continue;
    double dx = std::fabs(overlap::listshift(a, l) - overlap::listshift(b, l));
    double sa = cstat(2, a), sb = cstat(2, b);
    // The spreads of the two atoms combine in squares, then with the tolerance: 0.3 and 0.4 give
    // 0.5, and a tolerance of 1.2 makes s 1.3. At equal shifts the factor is 1.2 / 1.3, about
    // 0.92.
    double sigma = std::sqrt(sa * sa + sb * sb);
    double s = std::sqrt(sigma * sigma + delta(d) * delta(d));
    double f = 0.0;
    if (s != 0.0) {
      double t = dx / s;
      f = delta(d) * kSqrt2Pi * std::exp(-0.5 * (t * t)) / (kSqrt2Pi * s);
    }
    p *= f;
  }
  return p;
}

double calcpeakresolved(int i, double d1, double d2, double d3, int paircycles) {
  Delta delta(d1, d2, d3);
  // A peak that is not admitted scores 0 and so counts as resolved in scoreoverlappg.
  if (!overlap::admitted(i)) return 0.0;
  double ana = 1.0, mc = 1.0;
  for (int j = 1; j <= telvadata.npeaks; ++j) {
    double p = ovperdim(i, j, delta, 1);
    double m = scoreoverlapmc::mc_peak_overlap(j, i, delta, 1, paircycles, 0);
    // The chances of not overlapping are multiplied, treating the partners as independent.
    // Overlaps of 0.5 and 0.2 leave 0.5 * 0.8 = 0.4, so 0.6 is returned. The Monte Carlo product
    // is only printed.
    ana *= 1.0 - p;
    mc *= 1.0 - m;
    std::string sj = intp(j), si = intp(i), sp = realf(p, 5, 5), sm = realf(m, 5, 5);
    putlin(2, "Pr_ov(akt, any):" + sj + " " + si + " ana: " + sp + " Mc:" + sm);
  }
  std::string si = intp(i), sa = realf(ana, 5, 5), sm = realf(mc, 5, 5);
  putlin(2, "Outcome CalcPeakResolved: " + si + ": ANA: " + sa + " MC: " + sm);
  return 1.0 - ana;
}

double scoreoverlappg(double d1, double d2, double d3, int paircycles, int peakcycles) {
  putlin(2, "Computing analytical Overlap with parameters: ");
  std::string a = realf(d1, 5, 5), b = realf(d2, 5, 5), c = realf(d3, 5, 5);
  putlin(2, "Delta:" + a + " " + b + " " + c);
  double total = 0.0, prev = 1.0;
  for (int i = 1; i <= telvadata.npeaks; ++i) {
    if (prev < 0.0 || prev > 1.0) util_assertions::assertion_fail(50);
    double p = calcpeakresolved(i, d1, d2, d3, paircycles);
    double q = scoreoverlapmc::calcpeakresolvedmc(i, d1, d2, d3, peakcycles, 0, true);
    std::string sp = realf(p, 5, 5), sq = realf(q, 5, 5);
    putlin(2, "Ana: " + sp + " MC:" + sq);
    total += p;
    prev = p;
  }
  putlin(2, "Number of not-resolved peaks: " + realp(total, 2));
  // total sums the overlap chances, so the rest is the expected number of resolved peaks: 3 peaks
  // with 0.6, 0.6 and 0 give 1.8.
  return telvadata.npeaks - total;
}

}  // namespace scoreoverlap

void scorepeakspg(Words& par, int& count, int) {
  params(par, count, "dimto1=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto2=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto3=" + quantity::optionreal(quantity::kTolerance) + "=0.4 perpeak");
  if (haverr()) return;
  Delta delta = overlap::option_tolerances();
  // The Monte Carlo companions use the Gaussian kernel.
  if (!overlap::tolerances_ok(delta, true)) return;
  double score = scoreoverlap::scoreoverlappg(delta(1), delta(2), delta(3));
  putlin(2, "Overlapscore: " + realp(score, 5));
}
