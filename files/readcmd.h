// The read command.
#pragma once
#include <istream>
#include <string>
#include <vector>

#include "mervol/words.h"

void readf(Words& par, int& count, int len);

// Readers of the file kinds that later subsystems own (rdc, pcs), registered
// at start-up. A reader gets the open file, its name and the mode of
// `unknown` (0 error, 1 warning, 2 skip) after the kind's options were
// parsed; it empties old data unless `append` is given and prints its report.
using KindReader = void (*)(std::istream& in, const std::string& file, int mode);
void regreadkind(const std::string& action, KindReader reader);
// The file kinds of the command, as its action words.
std::vector<std::string> readkinds();
