// Driver words of the plot layer: plotsetting (a setting operation by kind,
// name and value), plotopen (opening a document with any orientation), and
// plottext, plotlabel and plotmark (texts with "=" that the option parser of
// plot would take as options, and mark types plot never passes).
#pragma once
#include "mervol/words.h"

void plotsetting(Words& par, int& count, int len);
void plotopen(Words& par, int& count, int len);
void plottext(Words& par, int& count, int len);
void plotlabel(Words& par, int& count, int len);
void plotmark(Words& par, int& count, int len);
