// Torsion-angle restraint files: the reader `getaco`, the writer `putaco` in
// its own, XPLOR and statistics forms, and the limit rules they share.
#pragma once
#include <istream>
#include <ostream>

// Degrees per radian, as the files convert.
constexpr double kDeg = 57.29577951308232;

// Appends the restraints of an own-format file after `naco`; `mode` is the
// look-up mode, `type` the default restraint type. On an error `naco` is
// unchanged and the error flag is set.
void getaco(std::istream& in, int mode, int type);

// Rewrites a stored interval (radians, each in [0, 2pi)) as the pair of
// limits that is written: lower below upper, as close to 0 as allowed.
void aconor(double& lower, double& upper);
// Angle in radians reduced to [0, 2pi).
double acomod(double x);
// 2 divided by the width of the arc that the interval from lower upwards to
// upper excludes.
double acowidth(double lower, double upper);
// Whether a stored interval's limits are written alike by the own form (one
// decimal in degrees) and so would read back as equal limits.
bool acoequal(double lower, double upper);

// Writes the angle restraints: the own form (`structures` -1), the XPLOR
// form (`xplor`) or restraints from the angle statistics (`structures` the
// minimal number of structures, `maxwidth` in degrees). Returns the number
// written; an error message (nothing written) for a form that cannot be made.
int putaco(std::ostream& out, bool xplor, int structures, double maxwidth);
