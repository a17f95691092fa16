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

namespace {

Telvadata& T() { return telvadata; }

void load(const std::string& src, const std::string& seq) {
  Telvadata& t = T();
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  std::ifstream lib(src + "/lib/standard.lib");
  getlib(lib, 0);
  std::istringstream in(seq);
  getseq(in);
  iniseq();
  int nr = t.nr;
  inisettings();
  t.nr = nr;
}

void randomangles(int seed) {
  Telvadata& t = T();
  int s = -seed;
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 6.283185307179586 * ran1(s) - 3.141592653589793;
  gener();
}

double dist(int a, int b) {
  double s = 0.0;
  for (int m = 1; m <= 3; ++m) s += std::pow(T().coo(m, a) - T().coo(m, b), 2);
  return std::sqrt(s);
}

// About 20 upper limits per residue between protons at most 8 residues apart,
// set 0.5 A above their distance in a reference structure; every tenth
// restraint has a second assignment.
void limits() {
  Telvadata& t = T();
  std::vector<int> h;
  for (int a = 1; a <= t.na; ++a)
    if (t.anam(a)[0] == 'H') h.push_back(a);
  randomangles(17);
  int want = 20 * t.nr, s = -99;
  t.ndco = 0;
  alodco(want + want / 5, 0);
  for (int n = 0; n < want;) {
    int a = h[std::size_t(ran1(s) * double(h.size()))], b = h[std::size_t(ran1(s) * double(h.size()))];
    if (a == b || std::abs(t.iar(a) - t.iar(b)) > 8) continue;
    ++n;
    int k = ++t.ndco;
    inidco(k);
    t.idcoa(1, k) = std::min(a, b), t.idcoa(2, k) = std::max(a, b);
    t.dco(k) = dist(a, b) + 0.5;
    if (n % 10 == 0) {
      t.indco(k) = 2;
      int k2 = ++t.ndco;
      inidco(k2);
      t.idcoa(1, k2) = t.idcoa(1, k), t.idcoa(2, k2) = t.idcoa(2, k) - 1;
      t.dco(k2) = 0.0, t.indco(k2) = -1;
    }
  }
}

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
  std::ifstream in(src + "/examples/ubiquitin.seq");
  std::string line, seq;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') seq += line.substr(0, line.find_first_of(" \t")) + "\n";
  Row a = run(src, seq);
  Row b = run(src, seq + seq + seq);
  std::printf("time per evaluation from %d to %d residues: fcn %.2f-fold, fcn+grad %.2f-fold\n", a.nr, b.nr,
              b.tf / a.tf, b.tg / a.tg);
}
