// Gaussian-density peak score (scoregauss): every selected peak collects from
// every other peak a Gaussian weight of their distance in ppm; the command
// scorepeaksel.
#include <cmath>

#include "labelling/cstat.h"
#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace scoregauss {

float absval(double x) { return float(x > 0.0 ? x : 0.0 - x); }

double gaussdichte(double x) { return 200.0 * std::exp(-x * x / 2.0); }

// An unassigned atom counts as not selected.
bool checkatomselection(int p) {
  const Telvadata& t = telvadata;
  if (p < 1 || p > t.npeaks) return false;
  for (int k = 1; k <= 2; ++k) {
    int a = t.ipa(k, p);
    if (a < 1 || a > t.na || !t.asel(a)) return false;
  }
  return true;
}

double scoregaussian() {
  const Telvadata& t = telvadata;
  int n = overlap::listdims(1);
  double total = 0.0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!checkatomselection(i) || !t.psel(i)) continue;
    for (int j = 1; j <= t.npeaks; ++j) {
      if (j == i) continue;
      double dsq = 0.0;
      for (int d = 1; d <= n; ++d) {
        double x = t.ppm(d, i), y = t.ppm(d, j);
        if (x <= 990.0 && y <= 990.0) dsq += (x - y) * (x - y);
      }
      float r = std::sqrt(float(std::fabs(dsq)));
      total += absval(gaussdichte(r));
    }
  }
  return total;
}

}  // namespace scoregauss

void scorepeaksel(Words&, int&, int) {
  double score = scoregauss::scoregaussian();
  putlin(2, "Total Score :" + realp(score, 2));
}
