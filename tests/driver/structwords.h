// Driver word for the Ramachandran statistics, which the angles command
// (not built yet) reaches in the program.
#pragma once
#include "mervol/words.h"

// "ramachandran [selection]": the statistics over the torsion angles of the
// selection (torsion-angle mode), or of the selection in force without words.
void ramachandran(Words& par, int& count, int len);
