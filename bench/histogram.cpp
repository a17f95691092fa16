// Benchmark of the tensor fit to the RDC histogram: rdc fittensor with the
// grid search and the simplex on 100 synthetic N-H couplings of a tensor with
// |Da| 20 Hz and R 0.3; seconds, trials, trials with a new (Da, R) and pattern
// integrals computed, the fitted components. See bench/histogram.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "mervol/numutil.h"
#include "orientation/oridata.h"
#include "orientation/orihist.h"
#include "orientation/rdcfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// 100 couplings of uniformly distributed N-H directions, tolerance 1 Hz.
void couplings() {
  OriData& o = ori_data;
  ori_readrdc::clearrdc();
  if (o.n_dtypes == 0) ori_readrdc::newdipoletype("N", "H", 0, 0, 1.04, 1.0);
  o.hn_max = std::fabs(o.dtypes(1).dmax), o.dtypes(1).dmax = o.hn_max, o.dtypes(1).dsign = 1.0;
  const int n = 100;
  ori_readrdc::initialize_rdcs(n, 1, 0);
  o.n_orientations = 1;
  int seed = -2024;
  const double da = 20.0, r = 0.3;
  for (int k = 1; k <= n; ++k) {
    const double z = 2.0 * ran1(seed) - 1.0, ph = 6.283185307179586 * ran1(seed), s = std::sqrt(1.0 - z * z);
    const double x = s * std::cos(ph), y = s * std::sin(ph);
    rdc_record& rec = o.rdc_in(k);
    rec.iori = 1, rec.itype = 1, rec.tolerance = 1.0, rec.weight = 1.0;
    rec.value = da * (3.0 * z * z - 1.0 + 1.5 * r * (x * x - y * y));
  }
  o.rdc_ori(1).nrdc = n;
  ori_readrdc::normalizedipoles();
}

void run(const char* name, void (*fit)()) {
  using namespace ori_histogram;
  couplings();
  ntrials = nchanged = nintegrals = 0;
  const auto t0 = Clock::now();
  fit();  // prints the fitted components
  const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto& ori = ori_data.rdc_ori(1);
  std::printf("%-11s %8.2f s  %7ld trials  %7ld with a new (Da, R)  %7ld pattern integrals  "
              "(%.3f per new trial)   Da %8.3f Hz  R %.3f\n",
              name, sec, ntrials, nchanged, nintegrals, nchanged ? double(nintegrals) / nchanged : 0.0,
              ori.axial * ori_data.hn_max, ori.rhombic);
}

}  // namespace

int main() {
  std::printf("rdc fittensor on 100 N-H couplings of Da 20 Hz, R 0.3 (tolerance 1 Hz); each method's\n"
              "printed block comes before its line:\n");
  run("grid search", ori_histogram::fit_dxrx_grid);
  run("simplex", ori_histogram::fit_dxrx_ameba);
}
