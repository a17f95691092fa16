// The free angles of a structure rebuilt with the library's geometry fitted
// so that it follows the coordinates of its file along each chain.
#pragma once
#include <vector>

// Free angles turned so that a structure rebuilt with the library's geometry
// follows the file's coordinates `read` (atoms 0 .. na, three each) along
// its whole length; the angles of junctions (flags by angle) are left to
// the fit that places the chains. Only a structure that lies off its file
// by more than `from` (RMSD per chain) is refitted. Expects dval to hold
// the measured angles and the unit frames built (gencor).
void follow_file(const std::vector<double>& read, double from, const std::vector<char>& junction);
