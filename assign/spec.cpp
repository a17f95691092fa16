// Measured spectra: the expected-peak count and the index sort.
#include "assign/spec.h"

#include <utility>

namespace spec_class {

void set_exppeaknr(spec& s, int n) { s.expPeakNr = n; }

void quicksort2(const double* keys, int* idx, int left, int right) {
  // The two parts of a partition are disjoint, so sorting the smaller one by
  // recursion and the larger one in the loop gives the same order as sorting
  // them one after the other, with a stack depth of at most log2 n.
  while (left < right) {
    int i = left, j = right;
    const double pivot = keys[idx[(left + right) / 2 - 1] - 1];
    while (i <= j) {
      while (keys[idx[i - 1] - 1] < pivot) ++i;
      while (keys[idx[j - 1] - 1] > pivot) --j;
      if (i <= j) {
        std::swap(idx[i - 1], idx[j - 1]);
        ++i;
        --j;
      }
    }
    if (j - left < right - i) {
      if (left < j) quicksort2(keys, idx, left, j);
      left = i;
    } else {
      if (i < right) quicksort2(keys, idx, i, right);
      right = j;
    }
  }
}

}  // namespace spec_class
