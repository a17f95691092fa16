// Test helper: a small molecule in the data model built from one-letter
// codes, two atoms per residue (N of atom type 11, 18 for proline; C of type 8).
#pragma once
#include <string>
#include "labelling/labeldata.h"
#include "model/telvadata.h"

// 'C' is CYS, 'c' CYSS.
inline int labtype(char c) {
  static const std::string letters = "ARNDCCQEGHILKMFPSTWYV";
  return c == 'C' ? 5 : c == 'c' ? 6 : (int)letters.find(c) + 1;
}

inline void labmolecule(const std::string& seq) {
  static const char* names[21] = {"ALA", "ARG", "ASN", "ASP", "CYS", "CYSS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                  "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  Telvadata& d = telvadata;
  d.naa = 21;
  d.aanam.alloc(21);
  for (int t = 1; t <= 21; ++t) d.aanam(t) = names[t - 1];
  int n = (int)seq.size();
  d.nr = n;
  d.irlib.alloc(n);
  d.rnam.alloc(n);
  d.ifira.alloc(n + 1);
  d.na = 2 * n;
  d.iatyp.alloc(2 * n);
  d.asel.alloc(2 * n);
  d.iar.alloc(2 * n);
  for (int i = 1; i <= n; ++i) {
    int t = labtype(seq[i - 1]);
    d.irlib(i) = t;
    d.rnam(i) = names[t - 1];
    d.ifira(i) = 2 * i - 1;
    d.iatyp(2 * i - 1) = t == 16 ? 18 : 11;
    d.iatyp(2 * i) = 8;
    d.iar(2 * i - 1) = d.iar(2 * i) = i;
    d.asel(2 * i - 1) = d.asel(2 * i) = true;
  }
  d.ifira(n + 1) = 2 * n + 1;
  lab_inilab(d.na);
}
