// Expected peaks of the assignment problem (exppeak_class,
// allexppeaks_class): the records as far as the problem record uses them.
#pragma once
#include "model/array.h"

struct exppeak {
  int id = 0;
  int ndim = 0;
  int spec = 0;        // spectrum of the peak, from 1
  double existProb = 0.0;
  int measPeak = 0;    // assigned measured peak of its spectrum, 0 = none
  int state = 0;       // 1 assigned, 2 free, 3 rejected, 0 set by no move
};

struct allexppeaks {
  DArr<exppeak> peaks;
  int nrpeaks = 0;
  int itpos = 0;
  DArr<int> specpos;   // specpos(s): number of the last expected peak of spectrum s
};
