// Numeric helpers of the drawing layer: autoscaling of an axis range, tick
// spacing, cubic-spline interpolation and the thinning of sampled curves.
#pragma once

// The range [lo, hi] for the values of ncol columns (rows 1..n, columns
// stored one after another ld apart) of table; exact takes the bare extremes,
// otherwise a margin of 5 % is added and ranges near zero are stretched to it.
void autos(const double* table, int ld, int n, int ncol, double& lo, double& hi, bool exact);
// Ticks for the range between a and b (given either way round) lie at
// i * step for i = i1..i2; the step is 1, 2 or 5 times a power of ten. An
// empty or unbounded range gives no ticks (i1 > i2, step 0).
void ticpts(double a, double b, long long& i1, long long& i2, double& step);
// Second derivatives y2 of the cubic spline through the n points (x
// increasing); an end slope above 0.99e30 asks for a natural end.
void spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
// The value at t of the spline from `spline`.
double splint(const double* x, const double* y, const double* y2, int n, double t);
// Drops, in place, the points (user units) that lie within half a point of
// the chord of their neighbours on the page and are no extreme in y; n
// becomes the number kept.
void redpts(double* x, double* y, int& n);
