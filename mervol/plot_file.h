// The plot-file reader, run by the interpreter after every plot command that
// ended without an error.
#pragma once
#include <string>

#include "mervol/words.h"

// Runs the open plot file, if any: command lines go to the plot command,
// blocks of number lines fill the data table. The file is closed afterwards.
void getgrf(Words& words, int& count, int len);
// True, with the nested-file error, while a line of a plot file is being run:
// a plot file may not open another one (whatever form the command took).
bool nested_plot_file();

// Splits a plot-file line into words: blanks and control characters
// separate, double quotes group (and are removed), a backslash is removed and
// keeps a following double quote as a plain character. false when the line
// has more than maxn words (words then holds the first maxn).
bool grfwords(const std::string& line, Words& words, int& count, int maxn);
// A number of a data line, read from the whole word.
bool grfnumber(const std::string& word, double& value);
