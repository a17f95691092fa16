// XPLOR restraint files: "assign" and "or" statements with distance and
// dihedral-angle restraints.
#pragma once
#include <istream>
#include <string>
#include <vector>

// Reads an XPLOR restraint file. Without `append` the new records replace
// the old ones of each kind the file holds; with it they follow them. Returns
// the distance-restraint records (lower-limit copies included) and the angle
// restraints read. On an error nothing of the file is kept. A segid of a
// selection is looked up among `segids`: with `segchain` (one chain letter per
// segid) it names that chain, else its offset is added to the residue number.
// Without segids, on a molecule taken from a PDB file by chains, a segid
// names the chain of its letter and the residue number is the file's.
void getxpl(std::istream& in, bool append, int mode, const std::vector<std::string>& segids,
            const std::vector<int>& segoff, int nseg, int& ndist, int& nang, const std::string& segchain = "");
// Whether a line of the file (read from its start) begins an "assign" or
// "or" statement; `data` tells whether any line holds more than a comment.
bool xplor_statements(std::istream& in, bool& data);
// The chain letters of the molecule in the order of its residues; empty for
// a molecule not taken from a structure file by chains.
std::string xplor_chains();
