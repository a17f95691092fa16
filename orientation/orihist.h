// Axial and rhombic components of each alignment tensor from the distribution
// of its RDCs alone: the broadened rhombic powder pattern fitted by grid
// search or downhill simplex.
#pragma once
#include <string>

#include "model/array.h"

namespace ori_histogram {

// Module state: the RDCs of the orientation being fitted, the trial tensor,
// the Gaussian width and normalisation, the coupling being evaluated.
extern DArr<int> ori_indexes;
extern double dx, rx, sigma, fac, d_val;
// One-entry cache of the pattern's integral for (dxsav, rxsav).
extern double dxsav, rxsav, aa;
// Work counters: trials scored, trials with another (Da, R) than the one
// before, pattern integrals computed, and pattern values evaluated.
extern long ntrials, nchanged, nintegrals, npatterns;

// Both searches refuse (error, no orientation changed) a non-positive
// hn_max and an orientation whose couplings are all zero; couplings without
// tolerance are broadened by 0.001 Hz.
void fit_dxrx_grid();
void fit_dxrx_ameba();
// Prints the components of every orientation; method 1 simplex, 2 grid.
void printfit(int method);
// Objective of the simplex at p = (rhombicity, axial): 1 / score.
double getsum(const double* p);
// Mean tolerance of the RDCs in ori_indexes, normalised.
double getsigma();
// Start estimates of Da (normalised) and R from the extreme couplings.
void getmindxrx(double& da, double& rh);
// Pattern density at d for (dx, rx); its broadening integrand; the
// broadened, normalised density.
double powpat(double d);
double powgas(double d);
double powcon(double d);

}  // namespace ori_histogram
