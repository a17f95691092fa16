// Alignment-tensor fit by singular value decomposition: the traceless tensor
// of one orientation fitted to one structure, its axial and rhombic
// components, the back-calculated couplings and the agreement factors.
#pragma once
#include <vector>
#include "model/array.h"

namespace ori_svd {

// Arrays of the orientation fitted last: cmatrix, dmatrix and multipliers
// hold a row for each RDC with coordinates (in record order), tmatrix one for
// each RDC of the orientation.
extern DArr<double> cmatrix;      // (n, 5) direction terms
extern DArr<double> dmatrix;      // (n) normalised observed couplings
extern DArr<double> multipliers;  // (n) dmax * dsign of the type / hn_max
extern DArr<double> tmatrix;      // (n) back-calculated couplings, Hz
// Per record of the last fitted orientation (in record order, like tmatrix):
// 1 when its atoms have coordinates and it took part in the fit.
extern std::vector<char> fitted;

// Saved values of the last fit.
extern double tensor[5];    // Syy, Szz, Sxy, Sxz, Syz
extern double v[25];        // right singular vectors, 5 x 5 by columns
extern double rotmat[9];    // the symmetric 3 x 3 tensor, by columns
extern double eigenval[3];
extern double rotated[9];   // eigenvectors as columns
extern double vector[3];    // unit vector of the last row built

// Fits orientation iori to structure istr (0: the current one). A positive
// istr feeds the statistics of an open series; iopt 1 lets a fit whose
// correlation beats opt_treshold replace the orientation's Da and R.
void dipolesvd(int iori, int istr, int iopt);
// Rows of the n RDC records in list (1-based record numbers) for structure istr.
void preparematrixes(const int* list, int n, int istr);
// Least-squares tensor from cmatrix and dmatrix after editing the singular values.
void dip_svd(double* t);
// Da, R and the eigenvalues ordered by magnitude (sxx smallest, szz largest).
void axialcomponents(const double* t, double& da, double& rh, double& sxx, double& syy, double& szz);
// Correlation, Q and tensor-normalised Q of dcalc against dmatrix.
void calculateqcorr(const double* dcalc, int n, double da, double rh, double& corr, double& q, double& qn);

}  // namespace ori_svd
