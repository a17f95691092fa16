// Test-driver command `testfunction`: the optimisation run of the resonance
// assignment, with a driver-only option that shortens it.
#pragma once
#include "mervol/words.h"

// The run's own options, and "steps=N" (driver only): N steps in each
// evolutionary and 2N in each local optimisation; the population and the
// other sizes stay as in the full run.
void testfunction_driver(Words& par, int& count, int len);
