// Driver words of the plot layer: plotsetting (a setting operation by kind,
// name and value) and plotopen (opening a document with any orientation).
#pragma once
#include "mervol/words.h"

void plotsetting(Words& par, int& count, int len);
void plotopen(Words& par, int& count, int len);
