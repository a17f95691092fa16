// The plot-file reader, run by the interpreter after every plot command that
// ended without an error.
#pragma once
#include "mervol/words.h"

// Runs the open plot file, if any, through the plot command; the file is
// closed afterwards.
void getgrf(Words& words, int& count, int len);
