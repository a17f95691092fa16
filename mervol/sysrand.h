// The process-wide uniform generator of the standard library: one
// std::mt19937, shared by the labelling engine and the resonance assignment.
#pragma once
#include <random>

#include "mervol/numutil.h"

// The generator itself (default seed until someone seeds it).
std::mt19937& sysgen();
// A deviate in [0, 1) from 32 bits of the generator.
double urand2();
// A single-precision deviate in [0, 1) from 24 bits, so that the value
// never rounds up to 1.0.
float urand24();
// Restarts the generator at its default seed, the state of a new process.
void urand2_restart();

// For its lifetime, ran1 (with gasdev's saved deviate) and the uniform
// generator stand at the state a new process begins with; the state they
// had before comes back when it ends. A run that holds one depends on its
// own seed only, whatever ran before it, and leaves the random sequence of
// everything else as it would have been without the run.
class FreshRandom {
 public:
  FreshRandom();
  ~FreshRandom();
  FreshRandom(const FreshRandom&) = delete;
  FreshRandom& operator=(const FreshRandom&) = delete;

 private:
  Ran1State ran1_;
  std::mt19937 gen_;
};
