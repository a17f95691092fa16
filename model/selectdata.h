// Saved named atom and torsion-angle selections.
#pragma once
#include <string>

#include "model/array.h"

struct Selectdata {
  int nasl = 0;
  DArr<std::string> aslnam;  // names, at most 20 characters
  DArr<bool> asl;            // (na, nasl)
  int ndsl = 0;
  DArr<std::string> dslnam;
  DArr<bool> dsl;            // (nd, ndsl)
  bool slinit = true;
};
extern Selectdata selectdata;

// Mode 0 empties the store, 1 saves an atom selection (na entries of mask,
// 1-based), 2 a torsion-angle selection (nd entries).
void savsel(const std::string& name, const DArr<bool>& mask, int mode);
// Copies the saved mask of that name into mask; error true when none.
void recsel(const std::string& name, DArr<bool>& mask, int mode, bool& error);
