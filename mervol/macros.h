// Macro levels: starting and ending a level, macro files, and the in-memory
// commands defined with `command` and `subroutine`.
#pragma once
#include <string>

#include "mervol/words.h"

// Opens a new input level with the words as its parameters; false (with
// "Too many open macro files.") when 20 macro levels are open.
bool macbeg(const Words& par, int count);
// Ends the current level, or every macro level when `all`. At the terminal
// level the program ends.
void macend(bool all);
// Runs the word as a macro file found by name or through the variable
// `path`; reports "Illegal command ..." when there is none.
void runfile(const std::string& word, const Words& par, int count);
// The words `command` and `subroutine`.
void cmdsub(const std::string& cmd, const Words& par, int count);
// Stores one line of the definition being read.
void loadln(const std::string& line);
// Runs an in-memory command of that name; false when there is none.
bool runsub(const std::string& word, const Words& par, int count);
