// The built-in command plot: sub-commands, the echo into the document, and
// the document and settings sub-commands.
#pragma once
#include "mervol/words.h"

// Runs one plot command given by the words after the word plot (also each
// command line of a plot file). Errors are reported; the error flag tells.
void cmdplo(Words& words, int& count, int len);
