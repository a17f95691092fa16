// Test-driver words of the overlap scores: the self-tests with divided cycle
// counts, and the timings of the benchmark.
#pragma once
#include "mervol/words.h"

// overlaptests first=1 last=7 divide=1: runs the self-tests first..last with
// every Monte Carlo cycle count divided by `divide`.
void overlaptests(Words& par, int& count, int len);
// overlapbench deviates=N cycles=N peak=1: deviates per second of single
// gasdev calls and of the block generator, and cycles per second of
// calcpeakresolvedmc and of its straightforward form, with their results.
void overlapbench(Words& par, int& count, int len);
