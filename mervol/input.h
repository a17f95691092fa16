// Terminal input (the prompt and one line from standard input) and the
// history of statements typed at the terminal with its recall forms.
#pragma once
#include <string>

// Writes the prompt and reads one line; the end of the input is fatal.
void getlin(std::string& line);
// The same read, false at the end of the input instead of ending the program.
bool getlin_or_end(std::string& line);
// Keeps the statement in the history or replaces a recall form ("!prefix",
// "!!", "^old^new") by the statement it names. Errors leave the line alone.
void recall(std::string& line);
