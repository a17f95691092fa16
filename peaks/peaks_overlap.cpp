// Overlap probabilities of assigned peaks from the statistical shift
// distributions of their atoms (`peaks overlap`).
#include <algorithm>
#include <cmath>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "model/pikpoi.h"
#include "model/telvadata.h"
#include "peaks/peaks.h"

namespace {

// The atoms of peak p's n dimensions; false when one of them is missing, so
// that the peak takes no part in the overlap estimate.
bool peakatoms(int p, int n, int* at) {
  const Telvadata& d = telvadata;
  int a1 = d.ipa(1, p), a2 = d.ipa(2, p);
  at[0] = a1, at[1] = a2;
  at[2] = a2 > 0 ? d.iah(a2) : 0;
  at[3] = a1 > 0 ? d.iah(a1) : 0;
  for (int k = 0; k < n; ++k)
    if (at[k] < 1 || at[k] > d.na) return false;
  return true;
}

bool listed(int a) {
  const Telvadata& d = telvadata;
  return d.iprot.allocated() && d.iprot.extent(2) >= 1 && d.iprot(a, 1) >= 1;
}

double tolof(int a, double tolh, double tolx) { return telvadata.iael(a) <= 1 ? tolh : tolx; }

// Product of the pair factors of two peaks over n dimensions, leaving out a
// dimension whose partner atom already occurred in an earlier one.
double pairprod(const int* p, const int* q, int n, double tolh, double tolx) {
  double f = 1.0;
  for (int k = 0; k < n; ++k) {
    bool rep = false;
    for (int j = 0; j < k; ++j) rep = rep || q[j] == q[k];
    if (!rep) f *= overlap::pdeg(p[k], q[k], tolof(p[k], tolh, tolx));
  }
  return f;
}

// The other assignment lines of peak p are the same peak, not one that could
// overlap it.
double probability(int p, int n, const int* ap, double tolh, double tolx) {
  const Telvadata& d = telvadata;
  double prob = 1.0;
  int aq[4];
  const int hp = pikhead(p);
  for (int q = 1; q <= d.npeaks; ++q) {
    if (pikhead(q) == hp || d.ipkl(q) != d.ipkl(p) || !d.psel(q)) continue;
    if (!peakatoms(q, n, aq)) continue;
    prob *= 1.0 - pairprod(ap, aq, n, tolh, tolx);
  }
  return 1.0 - prob;
}

int dims(int p) { return std::min(4, telvadata.ndim(telvadata.ipkl(p))); }

}  // namespace

namespace overlap {

double pdeg(int i, int j, double t) {
  const Telvadata& d = telvadata;
  if (listed(i) || listed(j)) return 1.0;
  double si = d.cstat(2, i), sj = d.cstat(2, j);
  double s = std::sqrt(t * t + si * si + sj * sj);
  if (s <= 0.0) return d.cstat(1, i) == d.cstat(1, j) ? 1.0 : 0.0;
  double z = (d.cstat(1, i) - d.cstat(1, j)) / s;
  return t / s * std::exp(-0.5 * z * z);
}

double pdeg2(const int* l1, const int* l2, int n, double tolh, double tolx) {
  return pairprod(l1, l2, n, tolh, tolx);
}

double pdegn(int p, int n, double tolh, double tolx) {
  if (telvadata.npeaks < 1) return 0.0;
  int ap[4];
  if (!peakatoms(p, n, ap)) return 0.0;
  return probability(p, n, ap, tolh, tolx);
}

void ovrlap(const std::string& method, double tolh, double tolx) {
  if (method != "pdeg") return;
  const Telvadata& d = telvadata;
  int nsel = 0;
  double sum = 0.0;
  int bins[10] = {};
  int ap[4];
  for (int p = 1; p <= d.npeaks; ++p) {
    if (!d.psel(p)) continue;
    int n = dims(p);
    if (!peakatoms(p, n, ap)) continue;
    double prob = probability(p, n, ap, tolh, tolx);
    std::string line = textio::fmti(d.npk(p), 6);
    for (int k = 0; k < n; ++k) {
      int a = ap[k], r = d.iar(a);
      line += "  " + textio::fmta(d.anam(a), 5) + textio::fmta(d.rnam(r), 5) + textio::fmti(d.ir(r), 5);
    }
    line.resize(100, ' ');
    putlin(2, strp(line) + " pdeg=" + realf(prob, 0, 4));
    ++nsel;
    sum += prob;
    bins[std::min(int(10.0 * prob), 9)] += 1;
  }
  if (nsel > 0) {
    double avg = sum / nsel;
    putlin(3, "Average overlap probability " + realf(avg, 0, 3) + " (" + intp(int(std::lround(nsel * avg))) +
                  " out of " + plural(nsel, " peak") + ").");
  }
  putlin(3, "@/Histogram of overlap probabilities:");
  putlin(3, "  Probability p      # of peaks");
  const double step = double(0.1f);
  for (int i = 0; i < 10; ++i)
    putlin(3, realf(i * step, 6, 2) + " < p <=" + realf((i + 1) * step, 5, 2) + intn(bins[i], 11));
}

}  // namespace overlap
