// Test-driver command that sets the peak selection flags.
#pragma once
#include "mervol/words.h"

// "peaksel all", "peaksel none" or "peaksel I J ...": selects all peak
// records, none, or exactly the records I, J, ...
void peaksel(Words& par, int& count, int len);
