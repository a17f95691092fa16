// The score command of the resonance assignment.
#pragma once
#include <string>

#include "assign/datastruct.h"
#include "mervol/words.h"

void scorefunction(Words& par, int& count, int len);

// Sizes of an optimisation run; the defaults are the full run.
struct runsize {
  int pop = 100;           // population members
  int localSteps = 30000;  // steps of each local optimisation
  int evolSteps = 15000;   // steps of each evolutionary optimisation
  int parents = 30;        // active members of each evolutionary pass
  double f = 2.0;          // selection exponent of the parents
};

// The optimisation run: options "seed=@i=1 outname=*= shifts=*= fix".
void testfunction(Words& par, int& count, int len);
void testfunction(Words& par, int& count, int len, const runsize& size);
// Exponent of the evolutionary draws at level t.
double run_exponent(double t);
// The member that iteration k's child replaces: the other half.
int child_index(int k, int half, int pop);
// When no child was ever saved as the best (scores that never beat the start
// value, such as NaN), saves the current assignment, the last child, with a
// warning line and makes its score the best; true when it did.
bool keep_last_child(datastruct& d, double& best, double last);
// Whether a generation that ends at average avg raises the level: the
// average did not grow. A NaN average counts as not grown, so that a run of
// NaN scores still ends.
inline bool level_rises(double avg, double oldavg) { return !(avg > oldavg); }
// Whether a child's score s replaces the best so far.
inline bool is_better(double s, double best) { return s > best; }

// The score-file name of an assignment file: the text before the first "."
// followed by "_s.txt"; a name without "." gets "_s.txt" appended. The
// name is taken whole, and the result always ends in "_s.txt".
std::string score_name(const std::string& filenam);
