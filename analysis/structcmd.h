// The structures command: editing of the structure ensemble (insert, copy,
// select, clear) and the analyses over the selected structures.
#pragma once
#include "mervol/words.h"

// Handler of the command word "structures".
void structcmd(Words& par, int& count, int len);
