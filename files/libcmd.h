// The library command: check, mirror, new, remove, rename and replace on the
// residue library held in memory, and the standard frame of a residue type.
#pragma once
#include "mervol/words.h"

// Handler of the command word `library`.
void libary(Words& par, int& count, int len);
// Puts residue type iaa into its standard frame: atom 1 at the origin, atom 3
// on the positive x axis, atom 2 in the x-z plane (negative z). A type whose
// atoms 1 to 3 define no frame is left unchanged with a warning.
void librot(int iaa);
