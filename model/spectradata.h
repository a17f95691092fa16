// Spectrum types of the residue library and the per-atom observation data of
// the expected peaks.
#pragma once
#include <string>
#include <vector>

#include "model/array.h"

// One transfer path of a spectrum type: its probability, the atom-type
// patterns of its successive atoms and the "+" mark.
struct specpath {
  double prob = 0.0;
  int ntyp = 0;
  bool plus = false;
  std::vector<std::string> typ;
};

struct specrec {
  std::string name;  // at most 20 characters
  int ndim = 0;
  int npath = 0;
  std::vector<specpath> path;
};

struct Spectradata {
  int nspec = 0;
  DArr<specrec> spec;
  DArr<double> pobs;  // per atom: observation probability
  DArr<bool> qasel;   // per atom: observable
};
extern Spectradata spectradata;
