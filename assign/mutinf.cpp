// Population statistics: scores per member and item, significance weights
// from a Student's t-test, and the incomplete beta function it uses.
#include "assign/mutinf.h"

#include <algorithm>
#include <cmath>

namespace mutinf_class {

void init_mutinf(mutinf& m, int nItems, int nMembers) {
  const int n = std::max(nItems, 0), k = std::max(nMembers, 0);
  m.nItems = nItems;
  m.nMembers = nMembers;
  for (DArr<double>* a : {&m.batchSum, &m.histSum, &m.batchSq, &m.histSq, &m.histWeight}) a->alloc(n);
  m.batchCount.alloc(n);
  m.signif.alloc(n);
  // With weights of 1, get_score gives the plain sum of a member's scores until calc_signif
  // changes them.
  m.signif.fill(1.0);
  m.scores.alloc(k, n);
}

void del_mutinf(mutinf& m) {
  if (!m.signif.allocated()) return;
  for (DArr<double>* a : {&m.batchSum, &m.histSum, &m.batchSq, &m.histSq, &m.histWeight, &m.signif, &m.scores})
    a->release();
  m.batchCount.release();
}

void add_mutinf2(mutinf& m, double score, int item, int member) {
  m.batchSum(item) += score;
  m.batchSq(item) += score * score;
  m.batchCount(item) += 1;
  m.scores(member, item) = score;
}

void calc_signif(mutinf& m) {
  // The single-precision 0.9 is about 0.899999976 in double, so writing 0.9 here would change the
  // history sums.
  constexpr double kDecay = double(0.9f);
  for (int j = 1; j <= m.nItems; ++j) {
    const int n1 = m.batchCount(j);
    const double n2 = m.histWeight(j);
    double m1 = 0.0, s1 = 0.0, m2 = 0.0, s2 = 0.0;
    if (n1 > 0) {
      m1 = m.batchSum(j) / n1;
      // Mean of the squares minus the squared mean; rounding can push it slightly below 0, hence
      // the clamp.
      s1 = std::max(m.batchSq(j) / n1 - m1 * m1, 0.0);
    }
    if (n2 > 0.0) {
      m2 = m.histSum(j) / n2;
      s2 = std::max(m.histSq(j) / n2 - m2 * m2, 0.0);
    }
    // When this fails, as it does while the history is empty, the item keeps its earlier weight.
    // The conditions hold df above 1 and svar above 0, so the divisions below are defined.
    if (n1 > 1 && n2 > 1.0 && s1 > 0.0 && s2 > 0.0) {
      const double df = n1 + n2 - 2.0;
      const double svar = ((n1 - 1) * s1 + (n2 - 1.0) * s2) / df;
      const double t = (m1 - m2) / std::sqrt((1.0 / n1 + 1.0 / n2) * svar);
      // Two-sided probability of such a t if the means were equal. At t = 0 the argument and p are
      // both 1, so the weight is 0; a large t brings it near 1.
      const double p = betai(0.5 * df, 0.5, df / (df + t * t));
      m.signif(j) = 1.0 - p;
    }
    // Folded in only after the test, so a batch is not compared with itself. From an empty
    // history, batches of 10 scores give weights of about 10, 19 and 27.1, approaching 100.
    m.histSum(j) = kDecay * m.histSum(j) + m.batchSum(j);
    m.histSq(j) = kDecay * m.histSq(j) + m.batchSq(j);
    m.histWeight(j) = kDecay * m.histWeight(j) + n1;
    m.batchSum(j) = 0.0;
    m.batchSq(j) = 0.0;
    m.batchCount(j) = 0;
  }
}

void get_score(const mutinf& m, int first, int last, double* result) {
  for (int a = first; a <= last; ++a) {
    double sum = 0.0;
    for (int j = 1; j <= m.nItems; ++j) sum += m.signif(j) * m.scores(a, j);
    result[a - first] = sum;
  }
}

const DArr<double>& get_sig(const mutinf& m) { return m.signif; }

// Logarithm of the gamma function by a Lanczos series, for x above 0; x = 5 gives ln 24, about
// 3.178.
double gammln(double x) {
  static const double kCof[6] = {76.18009172947146,     -86.50532032941677,    24.01409824083091,
                                 -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};
  constexpr double kStp = 2.5066282746310005;
  double tmp = x + 5.5;
  tmp = (x + 0.5) * std::log(tmp) - tmp;
  double ser = 1.000000000190015;
  double y = x;
  for (double c : kCof) {
    y += 1.0;
    ser += c / y;
  }
  return tmp + std::log(kStp * ser / x);
}

// Evaluates the continued fraction by Lentz's method, two steps per pass. kFpMin replaces values
// too close to 0 to divide by; after 100 passes h is returned as it stands.
double betacf(double a, double b, double x) {
  constexpr int kMaxIt = 100;
  constexpr double kEps = 2.220446049250313e-16;
  constexpr double kFpMin = 1.0020841800044864e-292;
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kFpMin) d = kFpMin;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= kMaxIt; ++m) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kFpMin) d = kFpMin;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kFpMin) c = kFpMin;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kFpMin) d = kFpMin;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kFpMin) c = kFpMin;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) <= kEps) break;
  }
  return h;
}

double betai(double a, double b, double x) {
  double bt = 0.0;
  // At both ends the factor is 0, and skipping the formula avoids the logarithm of 0.
  if (x != 0.0 && x != 1.0)
    bt = std::exp(gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
  // Below this bound the fraction converges fast; otherwise the symmetry of the function is used,
  // with a and b swapped and x replaced by 1 - x.
  if (x < (a + 1.0) / (a + b + 2.0)) return bt * betacf(a, b, x) / a;
  return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

std::vector<double> arth(double first, double increment, int n) {
  constexpr int kNpar = 16, kNpar2 = 8;
  std::vector<double> r(std::max(n, 0));
  if (n <= 0) return r;
  r[0] = first;
  if (n <= kNpar) {
    for (int k = 1; k < n; ++k) r[k] = r[k - 1] + increment;
    return r;
  }
  for (int k = 1; k < kNpar2; ++k) r[k] = r[k - 1] + increment;
  // Each round copies the filled part shifted by temp, then doubles both. For n = 20, entries 0 to
  // 7 give 8 to 15, then 0 to 3 give 16 to 19.
  double temp = increment * kNpar2;
  int k = kNpar2;
  while (k < n) {
    const int len = std::min(k, n - k);
    for (int i = 0; i < len; ++i) r[k + i] = temp + r[i];
    temp += temp;
    k += k;
  }
  return r;
}

}  // namespace mutinf_class
