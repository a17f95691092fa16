// Test helper: files of the source tree and the standard residue library
// read afresh into an emptied data model.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/library.h"
#include "files/sequence.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

// A path below the source tree (DUOMARK_SOURCE, else the parent directory).
inline std::string source_path(const std::string& rel) {
  const char* src = std::getenv("DUOMARK_SOURCE");
  return std::string(src ? src : "..") + "/" + rel;
}

// Forgets every residue type and spectrum and clears the error flag.
inline void empty_library() {
  Telvadata& t = telvadata;
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  clrerr();
}

// The standard library and a molecule of the sequence (three-letter names),
// without coordinates; the error flag tells whether it worked.
inline void standard_molecule(const std::string& sequence) {
  std::ifstream lib(source_path("lib/standard.lib"));
  empty_library();
  getlib(lib, 0);
  std::istringstream seq(sequence + "\n");
  getseq(seq);
  iniseq();
}
