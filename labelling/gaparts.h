// Pieces shared by the straightforward and the fast form of the flag genetic
// algorithm: start and end of a run, member set-up and evaluation, parent choice.
#pragma once
#include "mervol/outfile.h"
#include <vector>
#include "labelling/uniquepairs_search.h"

namespace uniquepairs {
namespace garun {
// The run log the genetic algorithms append to, in the working directory.
inline constexpr char kRunLog[] = "gaopout5";
// Opens the run log (appended to, put in place when the run ends), then the
// pair list, the printed argument, the display text lines and the log header.
// A log that cannot be written and, with needpairs, a pair list without
// pairs refuse the run with an error before anything else (false).
bool startrun(selection& pairs, occmat& uniqs, int printed, int seed, int popsize, int steps,
              double elite, double mutation, OutFile& log, bool needpairs = false);
// Result line of the log, the schedule evaluated last and its pairs; the log
// is put in place (false, with an error, when that fails).
bool endrun(OutFile& log, int n, int best, double mutation, int popsize, int steps,
            schedule& sch, const occmat& uniqs);
void loadallowed(dupesmat& allowed);
// Random flags for every member (second uniform generator), each converted,
// coded and checked once.
void initflagmembers(const selection& pairs, const occmat& uniqs, const dupesmat& allowed,
                     std::vector<flagrecord>& members, schedule& sch);
// Fitness of one flag record: the schedule score per clashing pair (the
// smallest integer when nothing clashes); lowers best to the largest code.
int evaluateflags(const flagrecord& member, schedule& sch, const occmat& uniqs,
                  const dupesmat& allowed, int& best);
// When set, both forms leave their final gene population here (tests).
extern lab_ga::population* lastpopulation;
}  // namespace garun

// The flag genetic algorithm with cheaper generations: the same random draws,
// population and output as low_level_ga.
bool low_level_ga_fast(int seed, int printed, int popsize, int evosteps, double elite,
                       double mutation);
}  // namespace uniquepairs

namespace lab_ga {
// Rank-weighted choice of one of n sorted members (1 = best); r is the scaled draw.
int rankchoice(int n, int& seed, double& r);
}  // namespace lab_ga
