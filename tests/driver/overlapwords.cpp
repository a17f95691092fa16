// Test-driver words of the overlap scores.
#include "tests/driver/overlapwords.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "labelling/overlap.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "tests/driver/overlapref.h"
#include "model/quantities.h"

namespace {

// Runs the overlap self-tests, or times the fast routines against plain counterparts. Each timed
// pair starts from the same seed or input, so the results can be compared for exact equality as
// well as speed; the elapsed times come from seconds_since.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

void overlaptests(Words& par, int& count, int) {
  params(par, count, "first=@i=1 last=@i=7 divide=@i=1");
  if (haverr()) return;
  score_test::run(iparam("first"), iparam("last"), score_test::Cycles().divided(iparam("divide")));
}

void overlapbench(Words& par, int& count, int) {
  // Zero is excluded for cycles because the reference form divides its sums by that count.
  params(par, count, "deviates=0<@i<=10000000=10000000 cycles=0<@i<=100000=100000 peak=@i=1");
  if (haverr()) return;
  int n = iparam("deviates"), cycles = iparam("cycles"), peak = iparam("peak");
  std::vector<double> one(n), block(n);
  auto t0 = std::chrono::steady_clock::now();
  int seed = -7;
  for (int k = 0; k < n; ++k) one[k] = gasdev(seed);
  double t1 = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  // The loop above has used up the seed, so it is set back to make both runs start the same
  // sequence.
  seed = -7;
  gasdev_fill(seed, block.data(), n);
  double t2 = seconds_since(t0);
  // The ratio is single time over block time: 2 s against 0.5 s prints 4.00, and above 1 means
  // blocks are faster.
  std::printf("gasdev: %.3g deviates/s single calls, %.3g deviates/s in blocks, ratio %.2f, %s\n", n / t1,
              n / t2, t1 / t2, one == block ? "identical" : "DIFFERENT");
  // A peak number outside the current records ends the word here, after the deviates were
  // reported.
  if (peak < 1 || peak > telvadata.npeaks) return;
  Delta delta(single(0.4), single(0.4), single(0.4));
  t0 = std::chrono::steady_clock::now();
  double fast = scoreoverlapmc::calcpeakresolvedmc(peak, delta(1), delta(2), delta(3), cycles, 0, true);
  t1 = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  double slow = reference_peakresolvedmc(peak, delta, cycles, 0, true);
  t2 = seconds_since(t0);
  std::printf("calcpeakresolvedmc: %d atoms, %d peaks, %.3g cycles/s, straightforward %.3g cycles/s, "
              "ratio %.2f, %s\n", telvadata.na, telvadata.npeaks, cycles / t1, cycles / t2, t2 / t1,
              fast == slow ? "identical" : "DIFFERENT");
  std::fflush(stdout);
}
