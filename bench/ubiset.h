// The restraint set of the target-function benchmarks: ubiquitin (or a
// longer sequence) with about 20 generated upper limits per residue.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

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

// The residue names of the example sequence, one per line.
std::string ubiquitin(const std::string& src) {
  std::ifstream in(src + "/examples/ubiquitin.seq");
  std::string line, seq;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') seq += line.substr(0, line.find_first_of(" \t")) + "\n";
  return seq;
}

}  // namespace
