// Benchmark of torsion-angle dynamics: `md steps=1000` on ubiquitin with the
// generated upper limits of bench/target.cpp, then on the sequence three times
// over; steps per second with the steric lists of the residue-box search against the
// all-pairs scan (DUOMARK_STRAIGHTFORWARD=1), the share of accel in a step,
// accel against one fcn+grad, and the growth of the time per step. See
// bench/md.sh.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/hooks.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "structure/mdkern.h"
#include "structure/moldyn.h"
#include "structure/target.h"

#include "bench/ubiset.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Best time per call of f over a few repeats of n calls.
template <class F>
double percall(int n, F f) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) f();
    best = std::min(best, since(t0));
  }
  return best / n;
}

struct Row {
  int nr;
  double step;
};

Row run(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq);
  limits();
  t.level = t.nr;
  randomangles(3771);
  Words w = {"steps=1000", "tau=10", "temperature=1.0", "accuracy=0.001"};
  int count = int(w.size());
  // The steric lists by the residue-box search, then by the all-pairs scan.
  double best[2] = {1e30, 1e30}, final[2] = {0.0, 0.0};
  int builds[2] = {0, 0};
  for (int mode = 0; mode < 2; ++mode) {
    if (mode == 1) setenv("DUOMARK_STRAIGHTFORWARD", "1", 1);
    for (int rep = 0; rep < 3; ++rep) {
      t.dval(0) = 1.0;
      for (int k = -6; k <= -1; ++k) t.dval(k) = 0.0;
      randomangles(3771);
      t.iseed = 5;
      w.resize(4);
      count = 4;
      auto t0 = Clock::now();
      moldyn(w, count, kWordLen);
      best[mode] = std::min(best[mode], since(t0));
    }
    final[mode] = t.tf, builds[mode] = t.nlvw;
    unsetenv("DUOMARK_STRAIGHTFORWARD");
  }
  std::printf("%4d residues, %d steric atoms: %7.0f steps/s with the residue-box search, %7.0f with all pairs: "
              "%.1f-fold; %d list builds; same result: %s\n",
              t.nr, t.navdw, 1000.0 / best[0], 1000.0 / best[1], best[1] / best[0], builds[0],
              final[0] == final[1] && builds[0] == builds[1] ? "yes" : "NO");
  int nf = t.ndfree, n = std::max(50, 20000 / t.nr);
  std::vector<double> vel(std::size_t(nf + 7), 0.0), acc(vel), g(std::size_t(nf), 0.0);
  int s = -7;
  for (int k = 1; k <= nf; ++k) vel[std::size_t(k + 6)] = 0.01 * (ran1(s) - 0.5), g[std::size_t(k - 1)] = ran1(s) - 0.5;
  veloc(vel.data());
  double ta = percall(n, [&] { accel(g.data(), vel.data(), acc.data()); });
  double tv = percall(n, [&] { veloc(vel.data()); });
  double f = 0.0;
  double tf = percall(n, [&] {
    fcn(f);
    grad(g.data());
  });
  double step = best[0] / 1000.0;
  std::printf("%4d residues, %4d free torsions: %7.0f steps/s; accel %.1f us = %.0f%% of a step, "
              "%.2f of one fcn+grad; veloc %.1f us\n",
              t.nr, nf, 1.0 / step, ta * 1e6, 100.0 * ta / step, ta / tf, tv * 1e6);
  return {t.nr, step};
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  modelhooks().setsvw = setsvw;
  std::string seq = ubiquitin(src);
  Row a = run(src, seq);
  Row b = run(src, seq + seq + seq);
  std::printf("time per step from %d to %d residues: %.2f-fold\n", a.nr, b.nr, b.step / a.step);
}
