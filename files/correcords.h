// Records of the coordinate reader: the line layouts of the own format and
// of PDB files, and the reading of the records of one structure into the
// current structure (slot 0).
#pragma once
#include <istream>
#include <string>
#include <vector>

#include "files/corchains.h"

namespace correcords {

// What lives from one call of the reader to the next for one file.
struct FileState {
  std::string line;          // first record of the next structure
  int nstruct = 0;           // number of the structure within the file
  bool digits = false;       // the file announced extra coordinate digits
  std::vector<double> tfs;   // target-function values by structure number, -1 unset
  bool hydrogens_told = false;  // a flexible structure's far hydrogens were told
  corchains::FileChains chains;
};

// Reads the records of one structure into slot 0, whose atoms the caller
// marked missing. `next` as for getcor; `cont` when the call continues the
// file with the record kept in `file.line`. Returns the number of records
// that gave an atom its coordinates, -1 after an error (message given).
int read_structure(std::istream& in, int& format, const std::string& chains, double& tf, int& next, bool cont,
                   int mode, FileState& file);

}  // namespace correcords
