// The score command of the resonance assignment.
#pragma once
#include <string>

#include "mervol/words.h"

void scorefunction(Words& par, int& count, int len);

// The score-file name of an assignment file: the text before the first "."
// followed by "_s.txt"; a name without "." gets "_s.txt" appended. The
// result fits in 80 characters and always ends in "_s.txt".
std::string score_name(const std::string& filenam);
