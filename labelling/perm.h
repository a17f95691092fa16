// Random permutations, lexicographic successors with operation counters and
// arrays of uniform deviates; the engine's second uniform generator (urand2)
// is the process-wide one of mervol/sysrand.h.
#pragma once
#include "mervol/sysrand.h"

// Arrays are passed as a pointer to entry 1 (a[0] is entry 1).

// a(1..n) = a random permutation of 1..n, drawn from ran1 in blocks of 100.
void rperm(int* a, int n);
// a(1..n) becomes its lexicographic successor; more = 0 when a was the last.
void lpg(int n, int* a, int& more);
// u(1..n) = uniform deviates from ran1 (single precision).
void rand(float* u, int n);
// iu(1..n) = uniform integers in lo..hi.
void irand(int* iu, int n, int lo, int hi);
// Exhaustive successor test writing "LPGTES.LIS".
void testpermutations();
// Interactive permutation printer; ends the program.
[[noreturn]] void byterandtest();

// Counter blocks of lpg: C1, C2 and S1..S14 (entry 0 unused).
struct LpgCounters {
  int c[3] = {0, 0, 0};
  int s[15] = {};
};
extern LpgCounters lpg_counters;
