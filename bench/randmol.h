// A benchmark molecule: n residues drawn from the twenty standard amino acids
// by a fixed generator, built with the residue library file `lib`.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "files/library.h"
#include "files/sequence.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

inline void random_molecule(const std::string& lib, int n) {
  std::ifstream in(lib);
  Telvadata& t = telvadata;
  t.naa = t.nattyp = t.maxdih = t.maxat = 0;
  spectradata.nspec = 0;
  getlib(in, 0);
  const char* aa[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                      "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  std::ostringstream s;
  unsigned x = 7;
  for (int r = 0; r < n; ++r) x = x * 1103515245u + 12345u, s << aa[(x >> 16) % 20] << '\n';
  std::istringstream seq(s.str());
  getseq(seq);
  iniseq();
}
