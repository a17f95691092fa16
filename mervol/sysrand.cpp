// The process-wide std::mt19937 and its fixed conversions to [0, 1): the
// results are the same with every standard library.
#include "mervol/sysrand.h"

std::mt19937& sysgen() {
  static std::mt19937 g;
  return g;
}

double urand2() { return sysgen()() * (1.0 / 4294967296.0); }
float urand24() { return static_cast<float>(sysgen()() >> 8) * (1.0f / 16777216.0f); }
void urand2_restart() { sysgen().seed(std::mt19937::default_seed); }

FreshRandom::FreshRandom() : ran1_(ran1_state()), gen_(sysgen()) {
  ran1_setstate(ran1_start());
  urand2_restart();
}

FreshRandom::~FreshRandom() {
  ran1_setstate(ran1_);
  sysgen() = gen_;
}
