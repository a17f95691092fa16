// NOE calibration constant from sorted normalised peak volumes: the windows
// of peaks tried and the choice of the constant.
#pragma once
#include <vector>

struct CalWindow {
  int s;  // first volume (1-based)
  int m;  // number of volumes
};

// The windows tried for n sorted volumes, in the order they are tried:
// starts 1, 1+step, ..., lengths n/2+1, n/2+1+step, ..., with step n/200+1.
std::vector<CalWindow> calwindows(int n);

// The constant C for the ascending volumes w (at least one): the window whose
// distances (w/C)^(-1/6) in [lo, hi] average closest to dref among windows
// with half of the peaks in range. `inrange` is false when no window has that
// many; C then comes from the window closest by mean alone.
double calfit(const std::vector<double>& w, double dref, double lo, double hi, bool& inrange);
