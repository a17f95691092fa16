// Minimisation in torsion-angle space: the conjugate-gradient minimiser of the
// minimize command, a second minimiser with BFGS updates and its line search.
#pragma once

#include <string>

#include "mervol/words.h"

// Function value f and gradient g[0..n-1] at x[0..n-1]. The caller sets mode
// to 2 before each call; a negative mode on return aborts a minimisation.
using Evaluator = void (*)(int& mode, int n, const double* x, double& f, double* g);

// Puts v[0..ndfree-1] into the free torsion angles dval(1..ndfree).
void setdva(const double* v);
// The target function as an evaluator: setdva, conditional steric-list
// update, fcn, grad. Ignores mode and n and never aborts.
void fungrd(int& mode, int n, const double* x, double& f, double* g);

// Restarted conjugate gradients: minimises from x (with f and g there) using
// at most maxfn evaluations, the start counting as the first. dfpred is the
// expected decrease of the first line search, flat the window of the
// flatness test; restart re-evaluates f and g at x first. Returns the best
// point in x, f, g and the stop mode 0..6 in mode; an evaluator that
// returns a negative mode ends it with that mode, and x, f and g then hold
// the best point evaluated before (x unchanged, f and g the evaluator's,
// when there was none).
void cgmin(int n, double* x, double* g, double& f, int maxfn, double dfpred, int flat, bool restart, int& mode,
           Evaluator ev = fungrd);

// Safeguarded line search from x0 along p (at most 15 evaluations): t is the
// first trial step on entry and the accepted step on return; f and gp (g.p)
// are the value and slope at x0 on entry and at the best point on return;
// gbest receives the best gradient and x the best point (gbest is left as it
// was when no evaluated point is better than x0). code 1..7, or the negative
// mode of an aborting evaluator; nfev counts the evaluations; gw is work.
void linsea(Evaluator ev, int n, double stptol, double tb, double eta, double pnorm, double xnorm, const double* p,
            double& t, double& f, double& gp, double* gbest, double* x, int& code, int& nfev, double* gw,
            const double* x0);

// Quasi-Newton conjugate gradients with a diagonal scaling and two BFGS
// updates: minimises from x to the accuracy acc in at most maxit iterations.
// status 0 converged, 3 iteration limit, 8 zero gradient at the start, 4, 6,
// 7 line-search failure, negative the evaluator's abort mode.
void congrd(int n, Evaluator ev, double acc, int maxit, int& it, double& f, double* g, double* x, int& status);

// out = product with v of the BFGS update of gamma*H by the pair (s, y),
// given hv = H v, hy = H y and the inner products ys, yhy, vs, vhy. out may
// be hv.
void bfgs(int n, double gamma, const double* s, const double* hv, const double* hy, double ys, double yhy, double vs,
          double vhy, double* out);

// Diagonal of the BFGS update of the Hessian approximation dold by the step
// t*p and the gradient change y (dold times the step taken as -t*gprev),
// keeping the ratio of the largest to the smallest entry bounded. dnew may
// be dold.
void upscal(int n, double* dnew, const double* dold, double t, const double* p, const double* y,
            const double* gprev);

// The command minimize.
void minim(Words& par, int& count, int len);

// A value of the minimize summary line in 7 characters: "      0", "      <"
// for values below 1e-9, F7.2 from 0.1 to 999.99, otherwise a one-digit
// mantissa and exponent (" 1.2E+3"); a longer exponent fills the field or
// outgrows it ("1.0E+10"), so the line's columns are joined with addcol.
std::string minval(double v);
