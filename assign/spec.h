// Measured spectra of the assignment problem (spec_class, allspectra_class):
// the spectrum record as far as the problem record uses it, and the index
// sort shared by the spectra and the problem record.
#pragma once
#include <string>

#include "model/array.h"

struct spec {
  int id = 0;           // number of the peak list the spectrum came from
  std::string name;     // at most 20 characters
  int ndim = 0;
  int npeaks = 0;
  int expPeakNr = 0;    // number of expected peaks of the spectrum
};

struct allspectra {
  DArr<spec> specs;
  int nSpecs = 0;
  int peakNr = 0;
};

namespace spec_class {

void set_exppeaknr(spec& s, int n);
// Sorts idx(left..right) so that keys(idx(k)) does not decrease; keys(i) is
// keys[i - 1] and idx(k) is idx[k - 1]. Middle pivot, strict comparisons:
// equal keys keep no particular order.
void quicksort2(const double* keys, int* idx, int left, int right);

}  // namespace spec_class
