// Optimal-range overlay of the selected structures (`ovrlay`), its clustering
// variant (`olyclu`) and the clustering routines `clustr` and `upgma`.
#pragma once
#include <string>
#include <vector>

#include "model/telvadata.h"

// Narrows asel, pass by pass, to the residue range over which the selected
// structures agree best; residues flagged in keep (1..nr) are never removed.
void ovrlay(const LArr& keep, double gap, double decrease);

// Groups the residues by the ensemble RMSD of every residue pair and prints
// one "Optimal range" line per group; asel stays. The pair values go to the
// diagnostic pair file (olypairFile).
void olyclu(const LArr& keep, double gap, double decrease);

// Name of the diagnostic pair file of olyclu: replaced by the first call of a
// program run, extended by later calls of the same run.
extern const char* const olypairFile;

// Single-linkage grouping under a geometrically growing threshold over the
// entries d(i, j), i < j, of an n x n matrix (negative = no value); cl(i) is
// the cluster number of item i, 0 when it joined nothing.
void clustr(const DArr<double>& d, int n, IArr& cl);

// Average-linkage agglomeration over a symmetric n x n matrix; order(i) = i.
void upgma(const DArr<double>& d, int n, IArr& order);
