// The coupling-restraint command and the parser of Karplus curves.
#pragma once
#include <string>

#include "mervol/words.h"

// Handler of the command word "couplings".
void jcoupl(Words& par, int& count, int len);
// Coefficients A, B, C of J = A + B cos t + C cos^2 t from a curve written as
// an expression in cos(name); an error (flag set) when the text has no
// cos(...) or is not of that form.
void karpar(const std::string& text, double abc[3]);
