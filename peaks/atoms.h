// The atoms command.
#pragma once
#include "mervol/words.h"

void atoms(Words& par, int& count, int len);
