// The write command.
#pragma once
#include <string>

#include "mervol/words.h"

// Writes the file kind named by the action word or the file's extension;
// `version` is the program version for the headers of coordinate files.
void writef(Words& par, int& count, const std::string& version);
