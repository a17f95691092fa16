// Torsion-angle files: the reader `getang`, the writer `putang` and `gettf`,
// the target-function value of a header line.
#pragma once
#include <istream>
#include <ostream>
#include <string>

// Reads one structure of torsion angles (degrees) into the current structure
// and generates its coordinates. `nline` is 0 before the first structure of a
// file; on return it is -1 when the file ended, otherwise the line number of
// the header that opens the next structure (kept for the next call). `mode`
// is the look-up mode (0 error, 1 warning, 2 skip). tf receives the header's
// target-function value, 0 without one. Returns 0 when the structure set no
// angle of the molecule (then nothing is generated, for the caller to
// refuse), else a positive number.
int getang(std::istream& in, double& tf, int& nline, int mode);
// Target-function value after "f=" (or else "f =") in a line; 0 when absent or
// unreadable.
double gettf(const std::string& line);
// Writes the current structure: the header (unless blank), then per residue
// its torsion angles, all of them with `all`, else the free ones and the
// fixed ones that a molecule made anew would not start with (a peptide bond
// off 180 degrees or of a residue marked cis, an angle fixed by the user), so
// that the file gives the structure back.
void putang(std::ostream& out, const std::string& header, bool all);
// The value of a torsion angle as written: degrees in [-180, 180).
double angle_degrees(double rad);
