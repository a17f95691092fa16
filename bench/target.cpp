// Benchmark of the target function: ubiquitin with about 1500 generated upper
// limits and the steric pairs of a random start, then the sequence three times
// over; evaluations per second of fcn and fcn+grad, list sizes and memory, and
// the agreement of grad with central differences. See bench/target.sh.
#include <algorithm>
#include <chrono>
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
#include "structure/target.h"
#include "bench/ubiset.h"

namespace {

double seconds(int n, bool withgrad) {
  Telvadata& t = T();
  std::vector<double> g(t.ndfree);
  double f = 0.0, best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      fcn(f);
      if (withgrad) grad(g.data());
    }
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best / n;
}

double agreement() {
  Telvadata& t = T();
  std::vector<double> g(t.ndfree);
  double f = 0.0, fp = 0.0, fm = 0.0, h = 1e-6, gmax = 0.0, dev = 0.0;
  fcn(f);
  grad(g.data());
  for (double x : g) gmax = std::max(gmax, std::fabs(x));
  for (int k = 1; k <= t.ndfree; ++k) {
    double v = t.dval(k);
    t.dval(k) = v + h;
    fcn(fp);
    t.dval(k) = v - h;
    fcn(fm);
    t.dval(k) = v;
    dev = std::max(dev, std::fabs((fp - fm) / (2 * h) - g[k - 1]));
  }
  fcn(f);
  return dev / gmax;
}

struct Row {
  int nr;
  double tf, tg;
};

Row run(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  load(src, seq);
  limits();
  t.level = t.nr;
  randomangles(3771);
  inifcn(1);
  double f = 0.0;
  fcn(f);
  int n = std::max(20, 40000 / t.nr);
  Row r{t.nr, seconds(n, false), seconds(n, true)};
  std::size_t bytes = std::size_t(t.nvdw) * (2 * sizeof(int) + 2 * sizeof(double)) +
                      std::size_t(t.nlol) * (2 * sizeof(int) + sizeof(double)) +
                      std::size_t(t.nvdw) * 6 * sizeof(double);
  std::printf("%4d residues: %5d restraint lines, %6d list entries (%d restraint, %d special "
              "steric, %d regular steric), %.2f MB with the work arrays; %d violated items, tf %.1f\n",
              t.nr, t.ndco, t.nvdw, t.nlol, t.nvdws - t.nlol, t.nvdw - t.nvdws, double(bytes) / 1048576.0,
              t.jvdw, f);
  std::printf("      fcn %8.0f /s   fcn+grad %8.0f /s   grad/fcn %.2f   grad vs central differences: "
              "largest relative deviation %.1e\n",
              1.0 / r.tf, 1.0 / r.tg, (r.tg - r.tf) / r.tf, agreement());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  modelhooks().setsvw = setsvw;
  std::string seq = ubiquitin(src);
  Row a = run(src, seq);
  Row b = run(src, seq + seq + seq);
  std::printf("time per evaluation from %d to %d residues: fcn %.2f-fold, fcn+grad %.2f-fold\n", a.nr, b.nr,
              b.tf / a.tf, b.tg / a.tg);
}
