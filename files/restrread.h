// The read command's restraint kinds: distance limits (`upl`, `lol`), angle
// restraints (`aco`), couplings (`cco`) and XPLOR tables (`xplor`). Each is
// called after the kind's options are parsed, with the open file, its name
// and the look-up mode, and reports its summary.
#pragma once
#include <istream>
#include <string>

void read_distances(std::istream& in, const std::string& file, int mode, bool upper);
void read_angles(std::istream& in, const std::string& file, int mode);
void read_couplings(std::istream& in, const std::string& file, int mode);
void read_xplor(std::istream& in, const std::string& file, int mode);
