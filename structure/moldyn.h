// The command `md`: torsion-angle dynamics of the current structure.
#pragma once
#include "mervol/words.h"

void moldyn(Words& par, int& count, int len);
