// The score command of the resonance assignment.
#pragma once
#include "mervol/words.h"

void scorefunction(Words& par, int& count, int len);
