// The score command (reads an assignment file, rebuilds and scores it on a
// freshly built problem) and the optimisation run that fills, evolves and
// writes a population of assignments.
#include <algorithm>
#include <iostream>

#include "assign/control.h"
#include "assign/datastruct.h"
#include "assign/freeline.h"
#include "assign/score.h"
#include "files/textio.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace {

// File names are blank-padded to 80 characters (as the step lines show
// them) and taken whole when longer.
constexpr size_t kNameLen = 80;
const std::string kSuffix = "_s.txt";

// The handler's problem and file names live for the whole program run.
datastruct DATA;
std::string FILENAM;
std::string SCORENAM;

void score_steps(Words& par, int& count, int len);
void run_steps(Words& par, int& count, int len, const runsize& size);

}  // namespace

std::string score_name(const std::string& filenam) {
  const std::string name = textio::rtrim(filenam);
  const size_t dot = name.find('.');
  std::string prefix = dot == std::string::npos ? name : name.substr(0, dot);
  return prefix + kSuffix;
}

void scorefunction(Words& par, int& count, int len) {
  // A failure of a step (no peak list, no expected peaks, an assignment file
  // that cannot be read) refuses the command; the session goes on.
  error_class::Recover recover;
  try {
    score_steps(par, count, len);
  } catch (const error_class::assign_error&) {
  }
}

namespace {

void score_steps(Words& par, int& count, int) {
  using namespace control_class;
  params(par, count, "file=*=");
  if (haverr()) return;
  FILENAM = textio::rtrim(getpar("file"));
  if (FILENAM.empty()) FILENAM = "ass.txt";
  if (FILENAM.size() < kNameLen) FILENAM.resize(kNameLen, ' ');
  // Safe mode: both names are checked before anything is read or written.
  chknam(FILENAM);
  chknam(score_name(FILENAM));
  datastruct_class::init_datastruct(DATA);
  load_spectra(DATA);
  load_atoms(DATA);
  load_res(DATA);
  make_coh(DATA);
  load_exppeaks(DATA);
  init_score(DATA);
  std::cout << " Scoring... " << FILENAM << '\n';
  load_assignment(DATA, FILENAM);
  rebuild_assignment(DATA);
  score_assignment(DATA);
  SCORENAM = score_name(FILENAM);
  if (SCORENAM.size() < kNameLen) SCORENAM.resize(kNameLen, ' ');
  write_localscore(DATA, textio::rtrim(SCORENAM));
}

}  // namespace

namespace {

constexpr double kStartBest = -100000.0;
constexpr double kLevelEnd = 10.0;

// The run's problem and names live for the whole program run.
datastruct RUNDATA;
std::string RUNNAM;
std::string SHIFTS;

void score_lines(double s, double avg, double oldavg, double best) {
  using textio::fmtf;
  std::cout << "Score " << fmtf(s, 7, 3) << '\n';
  std::cout << "avgScore  " << fmtf(avg, 7, 3) << "    oldavg " << fmtf(oldavg, 7, 3) << "    max "
            << fmtf(best, 7, 3) << '\n';
}

// Fills the first half by local optimisation, then evolves generation by
// generation until the level passes its end; returns the best score.
double evolve(datastruct& d, const runsize& z) {
  using namespace control_class;
  const int pop = z.pop, half = pop / 2;
  double best = kStartBest, lastScore = kStartBest;
  for (int i = 1; i <= half; ++i) {
    run_localopt(d, z.localSteps);
    double s = 0.0, avg = 0.0;
    copy_assignment(d, i, s, avg);
  }
  make_statistics(d);
  double t = 0.0, oldavg = 0.0;
  int k = 1, c = 0;
  do {
    const int lo = ((c % pop) / half) * half + 1;
    const int hi = std::min(pop, lo - 1 + half);
    if (k % half == 1) {
      score_population(d, lo, hi);
      print_statistics2(d, half);
    }
    freeline::Line().s("Score from ").i(lo).s(" to ").i(hi).put();
    const double x = run_exponent(t);
    select_activeass(d, z.parents, lo, hi, z.f);
    run_evolopt(d, z.evolSteps, x);
    const int j = child_index(k, half, pop);
    double s = 0.0, avg = 0.0;
    copy_assignment(d, j, s, avg);
    lastScore = s;
    score_lines(s, avg, oldavg, best);
    if (is_better(s, best)) {
      best = s;
      save_best(d);
    }
    if (k % half == 0) {
      if (level_rises(avg, oldavg)) {
        t += 0.5;
        print_statistics1(d);
      }
      oldavg = avg;
    }
    ++c;
    ++k;
    std::cout << "j " << textio::fmti(k, 5) << " i " << textio::fmtf(t, 4, 1) << '\n';
  } while (!(t > kLevelEnd));
  datastruct_class::end_statistics();
  keep_last_child(d, best, lastScore);
  return best;
}

}  // namespace

bool keep_last_child(datastruct& d, double& best, double last) {
  if (d.ass.allocated()) return false;
  freeline::line("*** WARNING: no child scored above the start value, the last child is saved");
  control_class::save_best(d);
  best = last;
  return true;
}

double run_exponent(double t) {
  if (t <= 1.0) return 2.0;
  if (t <= 2.0) return 1.2;
  if (t <= 8.0) return 1.0 - (t - 2.0) / 6.0;
  return 0.0;
}

int child_index(int k, int half, int pop) { return ((k + half - 1) % pop) + 1; }

void testfunction(Words& par, int& count, int len) { testfunction(par, count, len, runsize{}); }

void testfunction(Words& par, int& count, int len, const runsize& size) {
  error_class::Recover recover;
  try {
    run_steps(par, count, len, size);
  } catch (const error_class::assign_error&) {
    datastruct_class::drop_statistics();
  }
}

namespace {

void run_steps(Words& par, int& count, int, const runsize& size) {
  using namespace control_class;
  params(par, count, "seed=@i=1 outname=*= shifts=*= fix");
  // An option that cannot be read refuses the run.
  if (haverr()) {
    freeline::line("error");
    return;
  }
  RUNNAM = textio::rtrim(getpar("outname"));
  if (RUNNAM.empty()) RUNNAM = "ass";
  SHIFTS = textio::rtrim(getpar("shifts"));
  const int seed = iparam("seed");
  const bool fix = option("fix");
  // Safe mode: every name the run reads or writes is checked before the
  // long run starts.
  chknam(RUNNAM + ".txt");
  chknam(RUNNAM + ".prot");
  if (!SHIFTS.empty()) chknam(SHIFTS);
  set_randseed(seed);
  freeline::Line().s("Automated assignment of the peak lists:").i(telvadata.npkl).put();
  datastruct& d = RUNDATA;
  datastruct_class::init_datastruct(d);
  load_spectra(d);
  load_atoms(d);
  load_res(d);
  make_coh(d);
  load_exppeaks(d);
  make_equivpeaks(d);
  init_score(d);
  init_population(d, size.pop);
  if (!SHIFTS.empty()) load_fixedshifts(d, SHIFTS, fix);
  const double best = evolve(d, size);
  rebuild_assignment(d);
  write_protfile(d, RUNNAM);
  write_assignment(d, RUNNAM);
  write_globalscorelist(best, RUNNAM);
}

}  // namespace
