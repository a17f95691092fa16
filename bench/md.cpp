// Benchmark of torsion-angle dynamics: `md steps=1000` on ubiquitin with the
// generated upper limits of bench/target.cpp, then on the sequence three times
// over; steps per second, the share of accel in a step, accel against one
// fcn+grad, and the growth of the time per step. See bench/md.sh.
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
#include "structure/mdkern.h"
#include "structure/moldyn.h"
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
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    t.dval(0) = 1.0;
    for (int k = -6; k <= -1; ++k) t.dval(k) = 0.0;
    randomangles(3771);
    t.iseed = 5;
    w.resize(4);
    count = 4;
    auto t0 = Clock::now();
    moldyn(w, count, kWordLen);
    best = std::min(best, since(t0));
  }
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
  double step = best / 1000.0;
  std::printf("%4d residues, %4d free torsions: %7.0f steps/s; accel %.1f us = %.0f%% of a step, "
              "%.2f of one fcn+grad; veloc %.1f us\n",
              t.nr, nf, 1.0 / step, ta * 1e6, 100.0 * ta / step, ta / tf, tv * 1e6);
  return {t.nr, step};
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
  std::printf("time per step from %d to %d residues: %.2f-fold\n", a.nr, b.nr, b.step / a.step);
}
