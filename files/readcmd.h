// The read command.
#pragma once
#include "mervol/words.h"

void readf(Words& par, int& count, int len);
