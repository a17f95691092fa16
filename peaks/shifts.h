// The shift-list command, reached through the action `shifts` of `atoms`.
#pragma once
#include "mervol/words.h"

void shifts(Words& par, int& count, int len);
