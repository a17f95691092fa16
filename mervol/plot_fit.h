// Linear least-squares fit by singular value decomposition, and the gamma
// functions behind its goodness-of-fit probability (also used elsewhere).
#pragma once

// Fits y (n rows, standard deviations sig) by the m basis columns of f
// (leading dimension ldf): coefficients a, standard errors da, chi-square
// and the probability q. Weights come from sig when sig[0] > 0, otherwise
// the fit is unweighted and the errors are scaled by the scatter. A zero
// standard deviation in a weighted fit, a decomposition that does not
// converge and data that give no finite solution are refused with an error
// (outputs untouched); false then. A degenerate basis is warned of and fitted.
bool gfit(const double* x, const double* y, const double* sig, int n, const double* f, int ldf,
          int m, double* a, double* da, double& chisq, double& q);
// Regularised upper incomplete gamma function Q(a, x), its series for
// P = 1 - Q and its continued fraction for Q; invalid arguments are fatal.
double gammq(double a, double x);
double gser(double a, double x);
double gcf(double a, double x);
// ln Gamma(x) for x > 0.
double gammln(double x);
