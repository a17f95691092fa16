// The built-in commands `print` and `error`.
#pragma once
#include <string>

#include "mervol/words.h"

// `print [words] [level=minimal|normal|full|debug]`, `print file=name` and
// `error [words]`: the words joined by blanks, printed unindented at the level
// (print) or as an error message that sets the error flag (error).
void cmdpri(const std::string& cmd, Words& par, int& count);
