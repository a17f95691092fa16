// Benchmark of the NOE assignment: a synthetic 100-residue protein with 20
// structures, a proton list and 2D peak lists of 3000 and 6000 peaks from
// proton pairs closer than 5 A with shift noise. Prints the times of the
// short distances, and of the whole command split into the possibilities,
// the duplicate-peak search, the path search, the iterations and the final
// stage with the report. Figures only.
//   usage: bench_noeassign LIBFILE WORKDIR
#include <unistd.h>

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
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/words.h"
#include "model/molecule.h"
#include "model/pikpoi.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"
#include "bench/randmol.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

unsigned rng = 12345u;
double uni() {
  rng = rng * 1103515245u + 12345u;
  return double((rng >> 8) % 100000) / 100000.0;
}

void molecule(const std::string& lib, int n, int nstr) {
  random_molecule(lib, n);
  Telvadata& t = telvadata;
  for (int a = 1; a <= t.na; ++a)
    if (t.ias(a) == 0) t.ias(a) = a;
  // A compact-ish chain: helix-like backbone angles with noise per structure.
  std::vector<double> base(std::size_t(t.ndfree + 1));
  for (int k = 1; k <= t.ndfree; ++k) base[std::size_t(k)] = -1.0 + 0.6 * uni();
  for (int s = 1; s <= nstr; ++s) {
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = base[std::size_t(k)] + 0.3 * (uni() - 0.5);
    gener();
    copstr(0, s);
  }
  t.nsstr = nstr;
  t.tolppm[0] = t.tolppm[1] = 0.02, t.tolppm[2] = t.tolppm[3] = 0.4;
  for (int s = 1; s <= nstr; ++s) t.isstr(s) = s;
  t.npkl = 1;
  alopkl();
  t.ndim(1) = 2, t.ipel(1, 1) = t.ipel(2, 1) = 1, t.pklnam(1) = "bench";
  for (int a = 1; a <= t.na; ++a) {
    const bool h = t.iael(a) == 1;
    t.iprot(a, 1) = h ? a : -999999;
    t.shift(a, 1) = h ? 0.5 + 9.5 * uni() : 999.0;
    t.dshift(a, 1) = 0.02;
    t.aobs(a, 1) = h;
  }
}

// Peak list of up to n peaks from proton pairs closer than 5 A in structure 1.
int peaks(int n) {
  Telvadata& t = telvadata;
  std::vector<std::pair<int, int>> close;
  for (int a = 1; a <= t.na; ++a) {
    if (t.iael(a) != 1) continue;
    for (int b = a + 1; b <= t.na; ++b) {
      if (t.iael(b) != 1) continue;
      double d2 = 0;
      for (int c = 1; c <= 3; ++c) {
        double x = t.coo(c, a + t.na) - t.coo(c, b + t.na);
        d2 += x * x;
      }
      if (d2 < 25.0) close.emplace_back(a, b);
    }
  }
  for (std::size_t i = close.size(); i > 1; --i) std::swap(close[i - 1], close[std::size_t(uni() * double(i))]);
  n = std::min<int>(n, int(close.size()));
  t.npeaks = 0;
  alopik(n, 0);
  for (int p = 1; p <= n; ++p) {
    inipik(p);
    auto [a, b] = close[std::size_t(p - 1)];
    t.npk(p) = p, t.ipkl(p) = 1, t.psel(p) = true, t.pupl(p) = 5.0, t.vol(p) = 1.0;
    t.ppm(1, p) = t.shift(a, 1) + 0.02 * (uni() - 0.5);
    t.ppm(2, p) = t.shift(b, 1) + 0.02 * (uni() - 0.5);
    t.ipa(1, p) = t.ipa(2, p) = 0;
  }
  t.npeaks = n;
  pikpoi();
  return n;
}

// Best of three runs of the whole command on the same peak list; returns the
// command's time.
double run(int n, const char* opts) {
  Telvadata& t = telvadata;
  const unsigned seed = rng;
  int np = peaks(n);
  LArr mask;
  mask.alloc(t.na);
  for (int a = 1; a <= t.na; ++a) mask(a) = t.iael(a) == 1;
  IArr pairs;
  RArr dist;
  int ns = 0;
  auto c = Clock::now();
  shodis(mask, 9.0, pairs, dist, ns);
  double tsho = since(c);
  int nstr = 0;
  c = Clock::now();
  strdis(mask, 9.0, 9.0, pairs, dist, nstr);
  double tstr = since(c);
  double tall = 1e30;
  noework::Times best;
  best.phase1 = best.dupass = best.paths = best.iterations = best.final = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    rng = seed;
    peaks(n);
    Words w = {opts};
    int count = 1;
    c = Clock::now();
    assnoe(w, count, kWordLen);
    tall = std::min(tall, since(c));
    const noework::Times& z = noework::times;
    best.phase1 = std::min(best.phase1, z.phase1), best.dupass = std::min(best.dupass, z.dupass);
    best.paths = std::min(best.paths, z.paths), best.iterations = std::min(best.iterations, z.iterations);
    best.final = std::min(best.final, z.final);
  }
  std::printf("%5d peaks, %4d protons, %s: shodis %.3f s (%d pairs), strdis %.3f s (%d pairs)\n"
              "    assign %.3f s: possibilities %.3f, dupass %.3f, paths %.3f, iterations %.3f,"
              " final with report %.3f; %d lines, %d supports\n",
              np, int(std::count(&t.iael(1), &t.iael(1) + t.na, 1)), opts, tsho, ns, tstr, nstr, tall, best.phase1,
              best.dupass, best.paths, best.iterations, best.final, t.npeaks, noework::times.supports);
  std::fflush(stdout);
  return tall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_noeassign LIBFILE WORKDIR\n");
    return 2;
  }
  const std::string lib = argv[1];
  if (chdir(argv[2]) != 0) return 2;
  mervoldata.infos = mervoldata.infos2 = 0;
  molecule(lib, 100, 20);
  // The report runs as at the default information level; nothing is shown.
  mervoldata.infof = 3;
  for (const char* o : {"violation=-1.0", "violation=0.5"}) {
    double t3 = run(3000, o), t6 = run(6000, o);
    std::printf("    ratio 6000/3000 peaks: %.2f\n", t6 / t3);
  }
}
