// The fastsched command: the bit-represented genetic algorithm with fixed
// settings, after which the program ends.
#include "labelling/commands.h"
#include "labelling/gaparts.h"
#include "mervol/sysos.h"

namespace {
constexpr int kSeed = 102342;
constexpr int kPrinted = 0;          // shown by the algorithm when it starts
constexpr int kPopulation = 10;
constexpr int kSteps = 10000000;
constexpr double kElite = 1.0;
constexpr double kMutation = 0.1;    // the mutation rate the other GA commands default to
}  // namespace

// DUOMARK_STRAIGHTFORWARD=1 runs the straightforward form of the algorithm
// (for comparison; both give the same output). The program ends either way;
// its status says whether the run and its log succeeded.
void fastsched(Words&, int&, int) {
  bool done = ugtenv("DUOMARK_STRAIGHTFORWARD") == "1"
                  ? uniquepairs::low_level_ga(kSeed, kPrinted, kPopulation, kSteps, kElite, kMutation)
                  : uniquepairs::low_level_ga_fast(kSeed, kPrinted, kPopulation, kSteps, kElite, kMutation);
  stopit(done ? 0 : 1);
}
