// The per-residue target function and the torsion-angle statistics of
// well-fitting residues (command `angstat`).
#pragma once
#include "mervol/words.h"

// Target-function types that have a per-residue form (1 to 4).
bool tfmodeok(int t);
// Histogram bin 1..36 of a torsion angle v (radians); bin 1 starts at -180
// degrees, and +180 degrees falls into bin 1 again.
int anglebin(double v);
// tres[0..nr-1]: the violation terms of the last target-function evaluation
// credited to the residues of their atoms. Fatal for a type outside 1..4.
void gettfr(double* tres);
// Handler of the command word "angstat".
void acostt(Words& par, int& count, int len);
// Offers `tfres` to expressions.
void regacostt();
