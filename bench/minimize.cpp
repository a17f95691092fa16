// Benchmark of the minimisers on ubiquitin with the restraint set of
// bench/target: minimize steps=500 from three random starts with the steric
// lists of the residue-box search against the all-pairs reference (on ubiquitin and
// on its threefold sequence), evaluations per second against the fcn+grad
// rate measured here, the minimiser's own share of the time, and congrd with
// fungrd against cgmin from the same starts.
// See bench/minimize.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ubiset.h"
#include "files/textio.h"
#include "model/hooks.h"
#include "structure/minimize.h"
#include "structure/target.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void command(Handler h, const std::string& words) {
  Words par = textio::split(words, kMaxWords, kWordLen);
  int count = int(par.size());
  par.resize(kMaxWords);
  h(par, count, kWordLen);
}

// Best time of one fcn+grad over five repeats of n evaluations.
double evaltime(int n) {
  std::vector<double> g(std::size_t(T().ndfree));
  double f = 0.0, best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) fcn(f), grad(g.data());
    best = std::min(best, since(t0));
  }
  return best / n;
}

// fungrd with the time spent in it (steric lists apart), and an abort after
// a budget of calls.
double evalsec = 0.0, listsec = 0.0;
bool fixedlist = false;
int evalcalls = 0, budget = 0;
void timed(int& mode, int, const double* x, double& f, double* g) {
  auto t0 = Clock::now();
  setdva(x);
  if (!fixedlist) updvdw(1);
  auto t1 = Clock::now();
  fcn(f);
  grad(g);
  listsec += std::chrono::duration<double>(t1 - t0).count();
  evalsec += since(t0);
  if (++evalcalls >= budget) mode = -1;
}

// minimize's runs of cgmin with the timed evaluator: call limit, expected
// decrease, restart flag and forced steric rebuild as the command has them.
void runs(int steps, std::vector<double>& x, std::vector<double>& g, double& f) {
  Telvadata& t = T();
  double prev = 0.0, expect = 1e10;
  int mode = 0, stuck = 0;
  for (;;) {
    int limit = t.nfcn == 1 ? steps - 1 : steps - t.nfcn - 1;
    if (t.nfcn > 1) t.nvfcn = -t.nvrep;
    expect = std::min(prev > f ? prev - f : expect, double(0.2f) * f);
    int before = t.nfcn;
    double fb = f;
    cgmin(t.ndfree, x.data(), g.data(), f, limit, expect, 100, t.nfcn > 1, mode, timed);
    prev = fb;
    if (t.nfcn >= steps - 1 || (mode != 2 && mode != 3 && mode != 4)) return;
    if (f < prev) {
      stuck = 0;
      continue;
    }
    if (before + 1 >= t.nvfcn || stuck > 2) return;
    ++stuck;
  }
}

// The settings that minimize leaves for its defaults.
void defaults() {
  T().minrep = 2, T().ddev = 10.0 / 57.29577951308232, T().nvrep = 100;
}

// minimize steps=500 from the three starts with the steric lists of the cell
// search and of the all-pairs scan (DUOMARK_STRAIGHTFORWARD=1): evaluations
// per second of each (best of three runs) and whether the results agree.
void against_reference(const int* seeds, int nseeds) {
  Telvadata& t = T();
  double sec[2] = {0.0, 0.0};
  long evals[2] = {0, 0}, builds[2] = {0, 0};
  std::vector<double> tf[2];
  for (int mode = 0; mode < 2; ++mode) {
    if (mode == 1) setenv("DUOMARK_STRAIGHTFORWARD", "1", 1);
    for (int i = 0; i < nseeds; ++i) {
      double best = 1e30;
      for (int rep = 0; rep < 3; ++rep) {
        command(ranstr, "seed=" + std::to_string(seeds[i]));
        auto t0 = Clock::now();
        command(minim, "steps=500");
        best = std::min(best, since(t0));
      }
      sec[mode] += best, evals[mode] += t.nfcn, builds[mode] += t.nlvw;
      tf[mode].push_back(t.tf);
    }
    unsetenv("DUOMARK_STRAIGHTFORWARD");
  }
  std::printf("  %d residues, %d steric atoms: %.0f evaluations/s with the residue-box search, %.0f with all pairs: "
              "%.1f-fold; %ld evaluations, %ld list builds; same results: %s\n",
              t.nr, t.navdw, evals[0] / sec[0], evals[1] / sec[1], (evals[0] / sec[0]) / (evals[1] / sec[1]),
              evals[0], builds[0], tf[0] == tf[1] && evals[0] == evals[1] && builds[0] == builds[1] ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  modelhooks().setsvw = setsvw;
  load(src, ubiquitin(src));
  limits();
  Telvadata& t = T();
  t.level = t.nr;
  const int seeds[3] = {3771, 11, 4242};
  std::printf("ubiquitin: %d residues, %d free angles, %d restraint lines\n", t.nr, t.ndfree, t.ndco);
  std::printf("minimize steps=500 from three random starts, steric lists against the all-pairs reference:\n");
  against_reference(seeds, 3);
  std::printf("minimize steps=500 (summary line of each run above its figures; fcn+grad rate on the\n"
              "same random start, measured between the repeats, best of each):\n");
  for (int seed : seeds) {
    double best = 1e30, tau = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
      command(ranstr, "seed=" + std::to_string(seed));
      inifcn(1);
      tau = std::min(tau, evaltime(100));
      auto t0 = Clock::now();
      command(minim, "steps=500");
      best = std::min(best, since(t0));
    }
    std::printf("  seed %5d: %d evaluations, %d steric-list rebuilds, %.3f s, %.0f evaluations/s against "
                "fcn+grad %.0f /s, final value %.2f\n",
                seed, t.nfcn, t.nlvw, best, t.nfcn / best, 1.0 / tau, t.tf);
  }
  std::printf("own work of cgmin beside its evaluations (the runs of minimize steps=500, evaluator timed):\n");
  for (int seed : seeds) {
    command(ranstr, "seed=" + std::to_string(seed));
    defaults();
    int n = t.ndfree;
    std::vector<double> x(static_cast<std::size_t>(n)), g(x.size());
    for (int k = 1; k <= n; ++k) x[std::size_t(k - 1)] = t.dval(k);
    t.nvfcn = 0;
    inifcn(1);
    double f = 0.0;
    fcn(f);
    grad(g.data());
    evalsec = listsec = 0.0, evalcalls = 0, budget = 1 << 30;
    auto t0 = Clock::now();
    runs(500, x, g, f);
    double total = since(t0);
    std::printf("  seed %5d: %d evaluations in %.4f s: fcn+grad %.4f s, steric lists %.4f s, minimiser's own "
                "work %.5f s = %.2f %% of the fcn+grad time; best value %.2f\n",
                seed, evalcalls, total, evalsec - listsec, listsec, total - evalsec,
                100.0 * (total - evalsec) / (evalsec - listsec), f);
  }
  std::printf("congrd with fungrd against cgmin (minimize) from the same start, 500 evaluations each\n"
              "(congrd ends early when its line search fails: status 4, 6 or 7):\n");
  for (int seed : seeds) {
    command(ranstr, "seed=" + std::to_string(seed));
    command(minim, "steps=500");
    double fcg = t.tf;
    int ncg = t.nfcn;
    std::printf("  seed %5d: cgmin %8.2f after %d evaluations\n", seed, fcg, ncg);
    for (bool fixed : {false, true}) {
      command(ranstr, "seed=" + std::to_string(seed));
      defaults();
      int n = t.ndfree;
      std::vector<double> x(static_cast<std::size_t>(n)), g(x.size());
      for (int k = 1; k <= n; ++k) x[std::size_t(k - 1)] = t.dval(k);
      t.nvfcn = 0;
      inifcn(1);
      evalsec = listsec = 0.0, evalcalls = 0, budget = 499, fixedlist = fixed;
      int it = 0, status = 0;
      double f = 0.0;
      auto t0 = Clock::now();
      congrd(n, timed, 1e-10, 1 << 30, it, f, g.data(), x.data(), status);
      double total = since(t0);
      // As minimize does: the result with fresh steric pairs.
      setdva(x.data());
      updvdw(0);
      fcn(f);
      std::printf("              congrd %8.2f after %d evaluations (%d iterations, status %d, own work %.2f %% of "
                  "fcn+grad)%s\n",
                  f, t.nfcn, it, status, 100.0 * (total - evalsec) / (evalsec - listsec),
                  fixed ? ", steric list of the start kept fixed during the run" : "");
    }
  }
  std::string seq = ubiquitin(src);
  load(src, seq + seq + seq);
  limits();
  t.level = t.nr;
  std::printf("the threefold sequence, minimize steps=500 against the all-pairs reference:\n");
  against_reference(seeds, 3);
}
