// Actions of the atoms command that live in files of their own.
#pragma once
#include "mervol/words.h"

// `atoms set`: per-atom properties of the selected atoms.
void atomset(Words& par, int& count);
