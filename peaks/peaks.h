// The peaks command and the routines behind its actions: calibration of peak
// volumes into upper limits and the overlap probabilities of assigned peaks.
#pragma once
#include <string>

#include "model/array.h"
#include "mervol/words.h"

// Handler of the command word "peaks".
void peaks(Words& par, int& count, int len);

// Upper-limit restraints from the selected peaks (`peaks calibrate`).
void pikcal(double weight, bool append, bool simple, const DArr<bool>& mask);
// Calibration constant per peak list and upper limits (`peaks simplecal`).
void simcal(double dref, double constant, double exponent, const DArr<bool>& mask);
// Calibrated distance of peak record i; -1 when it cannot be computed.
double pdist(int i);
// Upper limit of the peak headed by record i; -1 when it cannot be computed.
double pdists(int i);
// An r^-6 sum of distances moved onto the upper-limit classes uplval(1..nuv):
// with more than two classes up to the next class above (a value on a class
// moves one up), then clamped to the lowest and highest class.
double uplclass(double u, const double* uplval, int nuv);

// Drops insignificant assignment possibilities (restraints/dsplit.cpp).
void psplit(const DArr<bool>& mask, double keep, double exponent, double extension);

namespace overlap {
// Pair factor of atoms i and j with shift tolerance t.
double pdeg(int i, int j, double t);
// Product of the pair factors of two atom lists of length n.
double pdeg2(const int* l1, const int* l2, int n, double tolh, double tolx);
// Overlap probability of peak p over n dimensions with the other selected
// peaks of its list.
double pdegn(int p, int n, double tolh, double tolx);
// Lists the overlap probabilities of the selected peaks (method "pdeg").
void ovrlap(const std::string& method, double tolh, double tolx);
}  // namespace overlap
