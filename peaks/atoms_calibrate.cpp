// The action calibrate of the atoms command: an NOE calibration constant from
// the volumes of assigned peaks, or a given one, stored per atom and list.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"
#include "peaks/calibrate.h"

namespace {

// Distances and volumes relate by d = V^(-1/6), the exponent in single precision.
const double kExp = double(-1.0f / 6.0f);

struct Candidate {
  double mean = -1.0;
  double c = 0.0;
};

// Normalised volumes of the accepted assignment lines; `peaks` counts the
// peaks they belong to.
std::vector<double> volumes(const LArr& mask, double cut, int& peaks) {
  const Telvadata& d = telvadata;
  std::vector<double> w;
  peaks = 0;
  int last = 0;
  for (int p = 1; p <= d.npeaks; ++p) {
    for (int k = p; k <= p + d.inpk(p) - 1; ++k) {
      int a = d.ipa(1, k), b = d.ipa(2, k);
      if (a <= 0 || b <= 0 || a == b || !mask(a) || !mask(b)) continue;
      if (!d.psel(k) || d.vol(p) <= 0.0 || d.volcon(k) < cut) continue;
      peaks += last != p;
      last = p;
      w.push_back(d.vol(p) * d.volcon(k) / double(d.numpro(a) * d.numpro(b)));
    }
  }
  return w;
}

// Per-list arrays for one list when no peak list exists yet.
void onelist() {
  Telvadata& d = telvadata;
  if (d.npkl != 0) return;
  d.npkl = 1;
  alopkl();
  d.npkl = 0;
  for (int a = 1; a <= d.na; ++a) d.acal(a, 1) = 0.0;
}

}  // namespace

std::vector<CalWindow> calwindows(int n) {
  std::vector<CalWindow> v;
  const int step = n / 200 + 1, half = n / 2;
  for (int s = 1; s + half <= n; s += step)
    for (int m = half + 1; s + m - 1 <= n; m += step) v.push_back({s, m});
  return v;
}

double calfit(const std::vector<double>& w, double dref, double lo, double hi, bool& inrange) {
  const int n = int(w.size()), half = n / 2;
  // w^e once, with prefix sums for the window sums; (w/C)^e = w^e * C^-e.
  std::vector<double> we(n), pre(n + 1, 0.0);
  for (int i = 0; i < n; ++i) {
    we[i] = std::pow(w[i], kExp);
    pre[i + 1] = pre[i] + we[i];
  }
  Candidate best, alt;
  for (const CalWindow& win : calwindows(n)) {
    double c = win.m * dref / (pre[win.s + win.m - 1] - pre[win.s - 1]);
    double c2 = c * c;
    double cc = c2 * c2 * c2;
    double f = std::pow(cc, -kExp), sum = 0.0;
    int q = 0;
    for (int i = 0; i < n; ++i) {
      double di = we[i] * f;
      if (di >= lo && di <= hi) sum += di, ++q;
    }
    double mean = sum / std::max(q, 1);
    if (q >= half && std::abs(mean - dref) < std::abs(best.mean - dref))
      best = {mean, cc};
    else if (std::abs(mean - dref) < std::abs(alt.mean - dref))
      alt = {mean, cc};
  }
  inrange = best.mean >= 1.0;
  return inrange ? best.c : alt.c;
}

void atomcalibrate(Words& par, int& count) {
  params(par, count, "selection=*= peaklists=@ii=1..1 constant=@r=-1.0 dref=@r=3.4 volcut=@r=0.66");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  Telvadata& d = telvadata;
  int first = 1, last = 1;
  irange("peaklists", first, last);
  double c;
  if (havpar("constant")) {
    c = rparam("constant");
  } else {
    int peaks;
    std::vector<double> w = volumes(mask, rparam("volcut"), peaks);
    if (peaks < 4) {
      errmsg("At least four peaks should be selected.");
      return;
    }
    std::sort(w.begin(), w.end());
    bool inrange;
    double lo = d.nuv >= 1 ? d.uplval(1) : 1.0, hi = d.nuv >= 1 ? d.uplval(d.nuv) : 0.0;
    c = calfit(w, rparam("dref"), lo, hi, inrange);
    if (!inrange) wrnmsg("Less than half of the peaks in range.");
  }
  d.calcon = c;
  onelist();
  if (d.npkl >= 1 && (d.acal.extent(1) < d.na || d.acal.extent(2) < d.npkl)) alopkl();
  first = std::max(first, 1);
  last = std::min(last, std::max(d.npkl, 1));
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a)) continue;
    ++n;
    for (int j = first; j <= last; ++j) d.acal(a, j) = c;
  }
  putlin(2, "Calibration constant " + reale(c, 0, 2) + " set for " + plural(n, "atom") + ".");
}
