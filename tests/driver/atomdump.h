// Test-driver command that prints the per-list atom settings of the atoms command.
#pragma once
#include "mervol/words.h"

// Per peak list: its name, the number of observable atoms and the first
// calibration constant set.
void obsdump(Words& par, int& count, int len);
