// Optimal rigid superposition of two point sets and the root-mean-square
// deviation after it (least-squares rotation without reflections).
#pragma once

// Coordinates are stored point by point: point k of a set is x[3k], x[3k+1],
// x[3k+2] (k counted from 0).
//
// Returns the RMSD of x onto y after superposition; with fewer than 4 points
// it returns 0 and changes nothing. mode < 0 replaces x by its superimposed
// coordinates, mode 0 only computes, mode > 0 applies the same rotation and
// translation to the m points of z (x itself stays unchanged). A nearly
// singular correlation (coplanar or collinear points) gives the warning
// "Degenerate atom configuration for RMSD calculation." and the result is
// still computed.
double rmsd(double* x, const double* y, int n, int mode, double* z, int m);

// The rigid motion that takes the n points x onto the points y by least
// squares, reflections excluded, as rmsd computes it: y is nearest to
// r x + t (r a rotation by rows). No warning: false when the points x give
// no orientation (fewer than 3, or all on one line).
bool fitmotion(const double* x, const double* y, int n, double r[9], double t[3]);

// The same motion from the sums of the points instead of the points: n
// points, sx and sy the sums of x and of y, sxy[a + 3b] the sum of x_a y_b.
// Expects points x that give an orientation (fitmotion on them true): a
// caller that fits many times against one fixed set checks it once.
void fitmotion_sums(double n, const double sx[3], const double sy[3], const double sxy[9], double r[9], double t[3]);
