// The torsion angles of a structure read from coordinates and the choice
// between a flexible structure, rebuilt from them with the library's
// geometry, and a rigid one, kept as read.
#pragma once
#include <string>
#include <vector>

namespace corfit {

// Free angles that the coordinates need not define (flags by angle 1 ..
// ndfree): every atom read off the angle's axis lies on one side of it, and
// the other side holds no heavy atom either.
std::vector<char> idle_angles();
// Torsion angles from the coordinates of slot 0; returns the number of free
// ones defined.
int torsions_from_coordinates(const std::vector<char>& junction, const std::vector<char>& idle);
// Warns of free angles the coordinates do not define.
void tell_undefined(int n, const std::vector<char>& junction, const std::vector<char>& idle);
// Fits the linker angles so that each chain lands where the file puts it;
// false (told) when a chain cannot.
bool place_chains(const std::vector<char>& junction);
// The coordinates of slot 0, atom by atom (0 .. na).
std::vector<double> held_coordinates();
// RMSD after superposition of the generated coordinates on those read.
double deviation_from_read(const std::vector<double>& read, int& np, bool quiet = false);
// The automatic choice between flexible and rigid.
void decide_flexible(int format);

}  // namespace corfit
