// Test-driver command `shiftatoms`: the list-1 entry of each selected atom.
#pragma once
#include "mervol/words.h"

void shiftatoms(Words& par, int& count, int len);
