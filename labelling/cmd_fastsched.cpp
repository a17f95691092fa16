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
// (for comparison; both give the same output).
void fastsched(Words&, int&, int) {
  if (ugtenv("DUOMARK_STRAIGHTFORWARD") == "1")
    uniquepairs::low_level_ga(kSeed, kPrinted, kPopulation, kSteps, kElite, kMutation);
  else
    uniquepairs::low_level_ga_fast(kSeed, kPrinted, kPopulation, kSteps, kElite, kMutation);
  stopit(0);
}
