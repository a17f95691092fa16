// The global data model of the molecule, the library and all data lists.
#pragma once
#include <string>

struct Telvadata {
  std::string libdir;  // library directory (TELVALIB), at most 120 characters
  int nr = 0;          // number of residues of the molecule
};
extern Telvadata telvadata;

// Marks every data array empty.
void nulify();
