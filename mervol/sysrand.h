// The process-wide uniform generator of the standard library: one
// std::mt19937, shared by the labelling engine and the resonance assignment.
#pragma once
#include <random>

// The generator itself (default seed until someone seeds it).
std::mt19937& sysgen();
// A deviate in [0, 1) from 32 bits of the generator.
double urand2();
// A single-precision deviate in [0, 1) from 24 bits, so that the value
// never rounds up to 1.0.
float urand24();
// Restarts the generator at its default seed (tests only).
void urand2_restart();
