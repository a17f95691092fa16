// Residue types of the assignment problem (reslib_class): the record as far
// as the problem record uses it.
#pragma once
#include <string>

#include "model/array.h"

struct reslib {
  DArr<std::string> resName;  // residue-type names in library order
  DArr<int> equivId;          // spin-system class of each type
};
