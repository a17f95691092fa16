// Coherences of the assignment problem (coh_class, allcohs_class): the
// records as far as the problem record uses them.
#pragma once
#include "model/array.h"

struct coh {
  int atomNr = 0;       // the coherence's atom in the atom set
  int cohId = 0;
  bool active = false;  // has at least one expected peak
};

struct allcohs {
  DArr<coh> cohs;
  int nCohs = 0;
};
