// Hydrogen-bond table of the selected structures (`htable`).
#pragma once
#include <string>

// Lists every pair of a polar hydrogen and an acceptor whose geometry lies
// within all given ranges (inclusive; distances in A, angles in degrees) in at
// least `structures` of the selected structures, with one mark per structure.
void htable(int structures, double dha_lo, double dha_hi, double dda_lo, double dda_hi,
            double ahda_lo, double ahda_hi, double adha_lo, double adha_hi, double adab_lo,
            double adab_hi, double e_lo, double e_hi);

// The header line of a table with one mark column per selected structure:
// `lead`, then 1 in 2 + shift characters, 5 in 4, then 10, 15, ... up to n in
// 5 each, so that the number of structure j ends in column lead + shift + 1 + j
// (lead is `lead`'s length). The text grows with n.
std::string markheader(const std::string& lead, int n, int shift);
