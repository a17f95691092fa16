// Kernel benchmark of the residue-type subset scan: optimizelabeling of the
// program (atoms grouped by the names they match, counts summed per subset)
// against the straightforward form (clear the selection, select every
// chosen type, count the selected atoms) on the first 2^14 subsets.
// Built and run by bench/simulate with the library and sequence files.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "labelling/labutil.h"
#include "labelling/patternopt.h"
#include "mervol/mervoldata.h"
#include "model/telvadata.h"

namespace {

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void read(const std::string& kind, const std::string& file) {
  Words par = {kind, file};
  par.resize(kMaxWords);
  int count = 2;
  readf(par, count, kWordLen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  mervoldata.infos = mervoldata.infof = 1;
  std::ostringstream sink;
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  read("lib", argv[1]);
  read("seq", argv[2]);
  std::vector<std::string> names;
  for (int i = 1; i <= telvadata.nr; ++i) {
    std::string n = lab_utils::pad(telvadata.rnam(i), 5);
    bool seen = false;
    for (const auto& m : names) seen = seen || m == n;
    if (!seen) names.push_back(n);
  }
  const int c = int(names.size());
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    Words w(kMaxWords);
    int n = 0;
    optimizelabeling(w, n, kWordLen);
    best = std::min(best, seconds(t0));
  }
  const double fast = best / double((1u << c) - 1);
  const unsigned last = 1u << 14;
  double refbest = 1e30, sum = 0.0;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    sum = 0.0;
    for (unsigned s = 1; s < last; ++s) {
      labsel::reset_selection();
      int t = 0;
      for (int b = 0; b < c; ++b)
        if (s >> b & 1u) lab_utils::select_as(names[size_t(b)]), ++t;
      sum += labsel::normreals(t, telvadata.naa) / (1.0 + labsel::nr_selected_atoms());
    }
    refbest = std::min(refbest, seconds(t0));
  }
  std::cout.rdbuf(out);
  const double ref = refbest / double(last - 1);
  std::printf("subset scan, %d types, %d atoms: %.3g s per subset against %.3g s straightforward "
              "(ratio %.0f; check sum %.6f)\n", c, telvadata.na, fast, ref, ref / fast, sum);
}
