// Test-driver command that prints what the peak-list reader stored.
#pragma once
#include "mervol/words.h"

void peakdump(Words& par, int& count, int len);
