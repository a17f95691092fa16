// Benchmark of the grid search on a four-torsion backbone fragment of
// ubiquitin (PHI/PSI of residues 10 and 11) with the restraint set of
// bench/target, nstep 36: nodes per second with a large cut-off and with 0,
// against rebuilding all fragment layers and evaluating every pair at each
// node, measured in the same run (best of a few repeats of each).
// See bench/grid.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ubiset.h"
#include "model/lookup.h"
#include "structure/grisearch.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds per node when every node rebuilds all layers and tests all pairs
// (stopping where the search stops: beyond tfcut, or at the first violation).
double naive(int nodes, double tfcut) {
  auto& d = T();
  auto& g = griddata;
  IArr idep, lupl, llol, lvdw, iord;
  sortdd(idep);
  lupl.allocb(0, 1), llol.allocb(0, 1), lvdw.allocb(0, 1), iord.alloc(std::max(d.nvdw, 1));
  lupl(1) = 0, lupl(0) = d.nupl, llol(1) = d.nupl, llol(0) = d.nlol, lvdw(1) = d.nlol, lvdw(0) = d.nvdw;
  for (int r = 1; r <= d.nvdw; ++r) iord(r) = r;
  RArr x;
  x.alloc(3, g.nfa, g.nfd + 1);
  for (int a = 1; a <= g.nfa; ++a)
    for (int k = 1; k <= 3; ++k) x(k, a, g.nfd + 1) = d.coo(k, g.ifa(a));
  const double step = 2.0 * M_PI / g.ngstep;
  double sum = 0.0;
  auto t0 = Clock::now();
  for (int n = 0; n < nodes; ++n) {
    int c = n;
    for (int k = g.nfd; k >= 1; --k, c /= g.ngstep) rotat(k, x, (c % g.ngstep) * step);
    double tf = 0.0;
    tfadd(1, x, 1, lupl, llol, lvdw, iord, tfcut, tf);
    sum += tf;
  }
  double t = since(t0) / nodes;
  if (sum < 0.0) std::printf("%g\n", sum);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  load(src, ubiquitin(src));
  limits();
  auto& d = T();
  auto& g = griddata;
  d.nactyp = 1, d.modetf = 2, d.nvpowr = 2, d.wupl = d.wlol = d.wvdw = 1.0;
  g.ngstep = 36, g.gritim = 0.0, g.gripts = 1e20;
  g.soft[0] = g.soft[1] = g.soft[2] = 0.1, g.soft[3] = 5.0, g.soft[4] = 0.5;
  g.allow.alloc(kGridN, d.ndfree);
  LArr mask;
  mask.alloc(d.nd);
  for (const char* n : {"PHI", "PSI"})
    for (int r : {10, 11}) mask(iangle(n, r, 0)) = true;
  const int repeats = 5;
  for (double cut : {1e6, 0.0}) {
    // Best of the repeats: the search in the processor's widest lanes and in
    // the portable two, and the rebuild of every layer at every node.
    double t = 1e30, t2 = 1e30, tn = 1e30;
    for (int r = 0; r < repeats; ++r)
      for (int lanes : {0, 2}) {
        g.allow.fill(true);
        grifra(mask);
        grilanes = lanes;
        auto t0 = Clock::now();
        grisea(cut, false);
        (lanes == 0 ? t : t2) = std::min(lanes == 0 ? t : t2, since(t0));
        grilanes = 0;
        if (lanes == 0) tn = std::min(tn, naive(200000, cut));
      }
    std::printf("tfcut %-8g: %lld nodes, %d conformations, %d pairs, %d atoms\n", cut, grinodes,
                g.nconf, d.nvdw, g.nfa);
    std::printf("  search           : %.4f s, %.3g nodes/s\n", t, grinodes / t);
    std::printf("  search, 2 lanes  : %.4f s, %.3g nodes/s\n", t2, grinodes / t2);
    std::printf("  rebuild-all      : %.3g nodes/s\n", 1.0 / tn);
    std::printf("  ratio per node: %.1f (2 lanes: %.1f)\n", tn / (t / grinodes), tn / (t2 / grinodes));
  }
  return 0;
}
