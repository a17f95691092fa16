// Numeric kernels of the orientation code: symmetric eigenvalues, Pearson
// correlation with its significance, open Romberg integration, the elliptic
// integral of the first kind and two downhill-simplex minimisers.
#pragma once

// Lightweight non-owning reference to a callable: the integrators and the
// simplex call their function thousands of times, so no std::function.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F>
  FnRef(const F& f)  // NOLINT: implicit by design, like a function pointer
      : obj_(&f), call_([](Target t, A... a) -> R { return (*static_cast<const F*>(t.obj))(a...); }) {}
  FnRef(R (*f)(A...))  // NOLINT
      : call_([](Target t, A... a) -> R { return t.fn(a...); }) {
    obj_.fn = f;
  }
  R operator()(A... a) const { return call_(obj_, a...); }

 private:
  union Target {
    const void* obj;
    R (*fn)(A...);
    Target(const void* o = nullptr) : obj(o) {}
  };
  Target obj_;
  R (*call_)(Target, A...);
};

// These routines keep their own settings (iteration limits, accuracies,
// messages); they are apart from the same-named routines of the plotting
// layer and of the assignment statistics on purpose.
namespace ori_math {

using RealFn = FnRef<double(double)>;
// A function of ndim reals p[0..ndim-1].
using VecFn = FnRef<double(const double*)>;
// One stage routine of qromo (midpnt).
using StageFn = void (*)(RealFn, double, double, double&, int);

// Eigenvalues of the symmetric matrix a (order n, storage np x np, by
// columns) in d, eigenvectors as the columns of v (np x np), nrot rotations.
// The elements of a above the diagonal are destroyed. Fatal after 50 sweeps.
void jacobi(double* a, int n, int np, double* d, double* v, int& nrot);

// Pearson's r of x and y (n values), the two-sided significance prob and
// Fisher's z. Fewer than three points or a constant list give r = 0, prob 1
// and z 0 (no division by zero, no significance computed).
void pearsn(const double* x, const double* y, int n, double& r, double& prob, double& z);
// Regularised incomplete beta function I_x(a, b) and its continued fraction.
double betai(double a, double b, double x);
double betacf(double a, double b, double x);

// Integral of func over (a, b) by Romberg extrapolation of the stage routine
// choose; the ends need not be finite.
void qromo(RealFn func, double a, double b, double& ss, StageFn choose);
// The same integration for a caller that refuses its own work when the
// extrapolation does not settle within the 14 stages: false then (ss holds
// the last estimate) where qromo ends the program.
bool qromo_converged(RealFn func, double a, double b, double& ss, StageFn choose);
// Polynomial through (xa, ya) (n points) evaluated at x; dy error estimate.
void polint(const double* xa, const double* ya, int n, double x, double& y, double& dy);
// Stage n of the extended midpoint rule, refining s in place.
void midpnt(RealFn func, double a, double b, double& s, int n);

// Legendre's F(phi, k) with modulus k, and Carlson's R_F(x, y, z).
double ellf(double phi, double ak);
double rf(double x, double y, double z);

// Nelder-Mead: p holds ndim+1 vertices as rows (storage mp x np, by columns),
// y their values; on return row 1 is the best vertex; iter counts function
// evaluations and stops the search silently at kAmoebaLimit (iter is then at
// least the limit).
constexpr int kAmoebaLimit = 10000;
void amoeba(double* p, double* y, int mp, int np, int ndim, double ftol, VecFn funk, int& iter);
// The same, also ending when the vertices' values differ by less than
// twice accuracy(the best value), the absolute accuracy of a value of funk.
void amoeba(double* p, double* y, int mp, int np, int ndim, double ftol, VecFn funk, int& iter,
            RealFn accuracy);
double amotry(double* p, double* y, double* psum, int mp, int np, int ndim, VecFn funk, int ihi,
              double fac);

// Simplex with thermal fluctuations at temperature temptr; pb, yb the best
// point ever met; iter an evaluation budget counted down.
void amebsa(double* p, double* y, int mp, int np, int ndim, double* pb, double& yb, double ftol,
            VecFn funk, int& iter, double temptr);
double amotsa(double* p, double* y, double* psum, int mp, int np, int ndim, double* pb, double& yb,
              VecFn funk, int ihi, double& yhi, double fac);

// Shared state of the annealing simplex: -temptr and the random seed.
struct AmbsaBlock {
  double tt = 0.0;
  int idum = -1;
};
extern AmbsaBlock ambsa;

}  // namespace ori_math
