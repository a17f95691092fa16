// The drawing and data sub-commands of the plot command, with the columns
// that list mode evaluates over the data table.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"

// One column per remaining word of a list-mode command, one row per row of
// the data table; col(k) is the k-th column (1-based), rows stored in order.
struct PlotColumns {
  int rows = 0, ncol = 0;
  std::vector<double> data;
  double* col(int k) { return data.data() + static_cast<size_t>(k - 1) * rows; }
};

// The words joined by single blanks after `first`, cut at 400 characters.
std::string plot_text(const std::string& first, const Words& words, int n);
// True for the sub-commands that evaluate their words over the data table.
bool plot_listsub(const std::string& sub);
// Evaluates the words over the data table (x, y1, y2, ...); arc gets six
// columns. false after "Illegal expression".
bool plot_evaluate(const std::string& sub, const Words& words, int count, PlotColumns& cols);
// Runs a drawing or data sub-command; cols is nullptr when no columns were
// evaluated. For scale, axis and exact come from its own option parse.
void plot_subcommand(const std::string& sub, Words& words, int& count, PlotColumns* cols,
                     const std::string& axis, bool exact);
