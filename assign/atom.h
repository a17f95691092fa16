// Atoms of the assignment problem (atom_class, allatoms_class): the records
// as far as the problem record uses them.
#pragma once
#include "model/array.h"

struct atom {
  int elemNr = 0;
  int atomTypeNr = 0;
  int resNr = 0;
  int resType = 0;
  int cohId = 0;
};

struct allatoms {
  DArr<atom> atoms;
  int count = 0;
};
