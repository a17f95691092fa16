// Scalar-coupling restraint files: the vicinal-pair test `coupld`, the
// reader `getcco` and the writer `putcco`.
#pragma once
#include <istream>
#include <ostream>

// True when atoms a and b are three bonds apart across the torsion angle
// that moves the later of them.
bool coupld(int a, int b);
// Appends the restraints of a coupling file after `ncco`; on an error
// `ncco` is unchanged and the error flag is set.
void getcco(std::istream& in, int mode);
// Writes the selected coupling restraints; `karplus` adds weight and Karplus
// coefficients to every line. Returns the number written.
int putcco(std::ostream& out, bool karplus);
