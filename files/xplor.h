// XPLOR restraint files: "assign" and "or" statements with distance and
// dihedral-angle restraints.
#pragma once
#include <istream>
#include <string>
#include <vector>

// Reads an XPLOR restraint file. Without `append` the new records replace
// the old ones of each kind the file holds; with it they follow them. Returns
// the distance-restraint records (lower-limit copies included) and the angle
// restraints read. On an error nothing of the file is kept.
void getxpl(std::istream& in, bool append, int mode, const std::vector<std::string>& segids,
            const std::vector<int>& segoff, int nseg, int& ndist, int& nang);
