// Services of the torsion-angle structure calculation that the structure
// analysis and the system functions call. The structure code stands on this
// folder, so it registers them at start-up; while unregistered, the functions
// that need them decline and the actions that need them do nothing.
#pragma once
#include <utility>
#include <vector>

#include "model/telvadata.h"

struct TfHooks {
  // Target function and stereospecific swapping.
  void (*swapup)() = nullptr;                // swap state of every selected structure
  void (*inifcn)(int mode) = nullptr;        // prepares a series of evaluations
  void (*fcn)(double& value) = nullptr;      // target function of the current structure
  void (*seliap)(LArr& flags) = nullptr;     // selection made pairwise
  void (*swacon)(const LArr& flags) = nullptr;  // exchange of flagged pairs in the data

  // Grid search: its results and the allowed grid points (180, ndfree),
  // which do not exist before the grid search has prepared them.
  const int* nconf = nullptr;
  const double* ftfmin = nullptr;
  const double* ftfmax = nullptr;
  const LArr* allow = nullptr;
  // Intervals (lower, upper bound, radians) of the allowed points of a grid
  // of n angles; returns their count (-1: every angle allowed).
  int (*grtoin)(const double* t, const bool* flags, int n, double gap, double margin,
                std::vector<std::pair<double, double>>& iv) = nullptr;
  // The diastereotopic atoms of the grid-search fragment that occur in restraints.
  void (*spairs)(std::vector<int>& atoms) = nullptr;
};
TfHooks& tfhooks();
