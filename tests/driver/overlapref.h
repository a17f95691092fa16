// Straightforward form of the per-peak Monte Carlo overlap: one gasdev call
// per atom and cycle and the pair kernel looked up afresh each cycle. The
// unit tests and the benchmark compare the scoring routine with it.
#pragma once
#include <vector>

#include "labelling/overlap.h"
#include "mervol/numutil.h"

inline double reference_pair(int i, int j, const Delta& delta, const std::vector<double>& w, int modus) {
  if (i == j) return 0.0;
  double p = 1.0;
  for (int d = 1; d <= overlap::listdims(1); ++d) {
    int a = overlap::dimatom(d, i), b = overlap::dimatom(d, j);
    if (a == 0 || b == 0) return 0.0;
    if (a != b) p *= scoreoverlapmc::ovonedim(std::fabs(w[a] - w[b]), delta(d), modus);
  }
  return p;
}

inline double reference_peakresolvedmc(int i, const Delta& delta, int cycles, int modus, bool random) {
  const Telvadata& t = telvadata;
  if (!overlap::admitted(i)) return 0.0;
  int init = -scoreoverlapmc::kPeakSeed, seed = scoreoverlapmc::kPeakSeed;
  gasdev(init);
  std::vector<double> w(t.na + 1), sum(t.npeaks + 1, 0.0);
  for (int a = 1; a <= t.na; ++a) w[a] = overlap::listshift(a, 1);
  for (int c = 1; c <= cycles; ++c) {
    if (random)
      for (int a = 1; a <= t.na; ++a) w[a] = t.cstat(1, a) + gasdev(seed) * t.cstat(2, a);
    for (int j = 1; j <= t.npeaks; ++j) sum[j] += reference_pair(i, j, delta, w, modus);
  }
  double none = 1.0;
  for (int j = 1; j <= t.npeaks; ++j) none *= 1.0 - sum[j] / cycles;
  return 1.0 - none;
}
