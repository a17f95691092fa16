// Test-driver commands that print what the peak-list and shift-list readers stored.
#pragma once
#include "mervol/words.h"

void peakdump(Words& par, int& count, int len);
// Test-driver command that prints shift column N (default 1) and the single values.
void shiftdump(Words& par, int& count, int len);
