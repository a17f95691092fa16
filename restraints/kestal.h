// NOE distance calibration: the limit look-up in a calibration table and the
// scale search of the expression function `calscale`.
#pragma once
#include <string>

#include "mervol/words.h"

// Index j (1..n) of the first entry of the non-increasing table[0..n-1] that
// is at most x: n when every entry is above x, 1 when table[0] <= x.
int limidx(double x, const double* table, int n);
// Scale of the calibration function `fn` (in `d`) for which the selected
// peaks of volume above vmin give the mean distance r; flag 0 on success,
// -1 after an error message (result 0).
double calsca(const std::string& fn, double r, double vmin, int& flag);
// Handler of the command word "calibrate".
void kestal(Words& par, int& count, int len);
// Offers `calscale` to expressions.
void regkestal();
