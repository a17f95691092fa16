// The structure kinds of the read command: torsion-angle files (`ang`), own
// coordinate files (`cor`) and PDB files (`pdb`).
#pragma once
#include <istream>
#include <string>

// Reads the structures of the open file into the ensemble after the kind's
// options were parsed; takes the sequence from the file first when none is
// loaded or the option `new` is given.
void read_structures(std::istream& in, const std::string& file, const std::string& action, int mode);
