// Benchmark of the assignment search: ubiquitin backbone with N15H1, HNCA and
// CBCANH lists simulated from their expected peaks, built with the driver's
// handlers; prints coherence-score calls per second and improvement steps
// per second of one local pass of 30000 steps. Figures only.
//   usage: bench_assignpass LIBFILE SEQFILE WORKDIR
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "assign/assignalgo.h"
#include "assign/control.h"
#include "assign/datastruct.h"
#include "assign/scoring.h"
#include "files/library.h"
#include "files/sequence.h"
#include "mervol/mervoldata.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/atoms.h"
#include "peaks/expeaks.h"
#include "peaks/peaks.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The word count is taken before the vector is padded to kMaxWords, since afterwards size() no
// longer tells how many words were given. For {"select", "N H CA C CB"} the handler gets a count
// of 2. w is a copy, so the handler may change the words freely.
void run(Words w, void (*f)(Words&, int&, int)) {
  int count = int(w.size());
  w.resize(kMaxWords);
  f(w, count, kWordLen);
}

void atomsw(Words& w, int& c, int l) { atoms(w, c, l); }

datastruct DATA;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_assignpass LIBFILE SEQFILE WORKDIR\n");
    return 2;
  }
  std::ifstream lib(argv[1]);
  Telvadata& t = telvadata;
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  getlib(lib, 0);
  std::ifstream seq(argv[2]);
  getseq(seq);
  iniseq();
  // The library and sequence files are opened before the directory changes, so their paths are
  // relative to the starting directory, not to WORKDIR.
  if (chdir(argv[3]) != 0) return 2;
  std::streambuf* old = std::cout.rdbuf();
  std::ostringstream sink;
  // std::cout writes into sink until the old buffer is put back. That has to happen before main
  // returns, because sink is destroyed there and std::cout would keep a dangling buffer.
  std::cout.rdbuf(sink.rdbuf());
  run({"select", "N H CA C CB"}, atomsw);
  const char* specs[] = {"N15H1", "HNCA", "CBCANH"};
  for (int k = 0; k < 3; ++k) {
    Words g = {std::string("name=") + specs[k]};
    Words p = {"action=expected", std::string("spectrum=") + specs[k]};
    if (k > 0) g.push_back("append"), p.push_back("append");
    run(g, genpik);
    run(p, peaks);
  }
  using namespace control_class;
  datastruct_class::init_datastruct(DATA);
  load_spectra(DATA);
  load_atoms(DATA);
  load_res(DATA);
  make_coh(DATA);
  load_exppeaks(DATA);
  init_score(DATA);
  score_class::score_ass(DATA, DATA.score);
  const int ncoh = DATA.cohs.nCohs;

  auto t0 = Clock::now();
  long calls = 0;
  // The clock is read only between full sweeps over the coherences, so the loop can run somewhat
  // past one second. The rate below therefore divides by the time really elapsed, not by 1.0.
  while (since(t0) < 1.0)
    for (int c = 1; c <= ncoh; ++c, ++calls) score_class::update_cohscore(DATA, c);
  const double cps = double(calls) / since(t0);

  assign a;
  assign_class::init_assign(a, DATA);
  assign_class::reset_allpeakass(a);
  const int steps = 30000;
  t0 = Clock::now();
  assign_class::run_ass(a, steps);
  const double ts = since(t0);
  // Scoring again comes after ts is taken, so the steps per second cover run_ass alone.
  score_class::score_ass(DATA, DATA.score);
  std::cout.rdbuf(old);
  std::printf("%d residues, %d coherences, %d expected peaks, %d measured peaks\n", t.nr, ncoh,
              DATA.exppeaks.nrpeaks, DATA.spectra.peakNr);
  std::printf("coherence-score calls per second: %.0f\n", cps);
  std::printf("local pass of %d steps: %.3f s, %.0f improvement steps per second; score after %.3f\n", steps, ts,
              steps / ts, DATA.score);
  assign_class::del_assign(a);
  return 0;
}
