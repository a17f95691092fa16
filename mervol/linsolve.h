// Small dense solvers: LU decomposition with partial pivoting (the 6 x 6
// momentum system of the dynamics) and Cholesky factorisation (the base
// inertia; the damped least-squares steps of the coordinate fits).
#pragma once
#include <vector>

// A system the solvers cannot factor (a singular or not positive definite
// matrix, as masses of zero or below give): thrown with its message, so that
// the dynamics can refuse its command and put the structure back.
struct SingularSystem {
  const char* message;
};

// Matrices are column-major with leading dimension np; a(i,j) = a[(j-1)*np + i-1].
// Replaces a by the LU decomposition of a row permutation of itself; indx[0..n-1]
// records the interchanges (1-based rows), d is +1 or -1 by their parity.
void ludcmp(double* a, int n, int np, int* indx, double& d);
// Solves A x = b with the factors of ludcmp; b is replaced by x.
void lubksb(const double* a, int n, int np, const int* indx, double* b);
// Cholesky factor L of the symmetric a (upper triangle read): below the
// diagonal of a, diagonal into p.
void choldc(double* a, int n, int np, double* p);
// Solves A x = b with the factor of choldc.
void cholsl(const double* a, int n, int np, const double* p, const double* b, double* x);
// Solves a x = b for a symmetric positive definite a of b.size() rows
// (stored whole, n x n) by choldc and cholsl; false, x untouched, when a is
// not positive definite.
bool solvespd(std::vector<double> a, const std::vector<double>& b, std::vector<double>& x);
