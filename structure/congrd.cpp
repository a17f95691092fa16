// Quasi-Newton conjugate-gradient minimiser: directions from a diagonal
// scaling and at most two BFGS updates (no stored matrix), steps from the
// safeguarded line search; with the BFGS product and the diagonal update.
#include <algorithm>
#include <cmath>
#include <vector>

#include "structure/minimize.h"

namespace {

// Minimises f without storing a matrix. congrd negates p, lets linsea move x along it, tests for
// convergence, then has upscal refresh the diagonal dg and bfgs build the next direction from it.
// s1 and y1 hold the step and gradient change summed since the last restart, so they are reset
// together with fr and k. A status of 0 means that a convergence test was met.
constexpr double kEps = 7.428949001185403e-15;     // relative precision of the values
constexpr double kThird = double(1.0f / 3.0f);
constexpr double kStepBound = double(9.9999e9f);  // bound of t*|p|
constexpr double kTiny = double(2e-16f);

inline double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

inline double norm(const double* a, int n) { return std::sqrt(dot(a, a, n)); }

}  // namespace

// Multiplies the BFGS-updated inverse Hessian by a vector v, given only hv = Hv, hy = Hy and
// scalar products. ys must not be 0. For v = y the terms in hy cancel and out is s, as the secant
// condition demands.
void bfgs(int n, double gamma, const double* s, const double* hv, const double* hy, double ys, double yhy, double vs,
          double vhy, double* out) {
  double delta = (1.0 + gamma * yhy / ys) * vs / ys - gamma * vhy / ys;
  double beta = -gamma * vs / ys;
  for (int i = 0; i < n; ++i) out[i] = gamma * hv[i] + delta * s[i] + beta * hy[i];
}

// Updates the diagonal of the Hessian estimate. b is negative along a descent direction, so the
// gprev term subtracts; an entry that would turn negative keeps its old value. dnew and dold may
// be the same array, as in congrd.
void upscal(int n, double* dnew, const double* dold, double t, const double* p, const double* y,
            const double* gprev) {
  const double limit = double(0.01f) / (std::sqrt(double(n)) * kTiny);
  double a = t * dot(y, p, n), b = dot(gprev, p, n);
  double big = 0.0, small = limit;
  for (int i = 0; i < n; ++i) {
    double v = y[i] * y[i] / a + gprev[i] * gprev[i] / b + dold[i];
    dnew[i] = v >= 0.0 ? v : dold[i];
    big = std::max(big, dnew[i]);
    small = std::min(small, dnew[i]);
  }
  double floor = big * kTiny;
  if (floor >= small)
    for (int i = 0; i < n; ++i) dnew[i] = std::max(dnew[i], floor);
  // Compresses too wide a spread by a common power. If big / small is limit squared, e is 0.5 and
  // each entry becomes its square root.
  if (big / small > limit) {
    double e = std::log(limit) / std::log(big / small);
    for (int i = 0; i < n; ++i) dnew[i] = std::pow(dnew[i], e);
  }
}

void congrd(int n, Evaluator ev, double acc, int maxit, int& it, double& f, double* g, double* x, int& status) {
  std::vector<double> work(std::size_t(14 * std::max(n, 0)), 0.0);
  double* v = work.data();
  auto take = [&v, n] {
    double* r = v;
    v += n;
    return r;
  };
  double *dg = take(), *s1 = take(), *y1 = take(), *p = take(), *gprev = take(), *xprev = take();
  double *s = take(), *y = take(), *h1g = take(), *h1y = take(), *y1d = take(), *gd = take(), *yd = take();
  double* glin = take();
  std::fill(dg, dg + n, 1.0);
  it = 0;
  int mode = 2;
  ev(mode, n, x, f, g);
  if (mode < 0) {
    status = mode;
    return;
  }
  double q = dot(g, g, n), fr = f;
  const double e = std::max(acc, kEps), rte = std::sqrt(e), cbe = std::pow(e, kThird);
  if ((1.0 + std::fabs(f)) * kEps > q) {
    status = 8;
    return;
  }
  status = 0;
  // p is kept with the sign of +g because the loop negates it on entry; for the same reason slope
  // is set to minus the product of g and p.
  std::copy(g, g + n, p);
  double t = 1.0, slope = -q, c = double(0.05f), dprev = 0.0;
  // Forces a restart on the first pass, when s1 and y1 hold nothing yet.
  int k = n - 1;
  for (;;) {
    if (it >= maxit) {
      status = 3;
      return;
    }
    for (int i = 0; i < n; ++i) p[i] = -p[i];
    double f0 = f;
    std::copy(g, g + n, gprev);
    std::copy(x, x + n, xprev);
    double xn = norm(x, n), pn = norm(p, n), tb = kStepBound / pn;
    int code = 0, nfev = 0;
    // The line search leaves g alone unless it finds a better point, so g
    // is the gradient at x whatever the outcome.
    linsea(ev, n, tb, tb, kEps, pn, xn, p, t, f, slope, g, x, code, nfev, glin, xprev);
    ++it;
    if (code < 0 || code > 3) {
      status = code;
      return;
    }
    status = 0;
    double gn = norm(g, n);
    xn = norm(x, n);
    double fa = 1.0 + std::fabs(f);
    if (fa * kEps > gn) return;
    // All three tests must hold: small decrease, small step and small gradient. With acc = 1e-6
    // the relative bounds are 1e-6, 1e-3 and about 1e-2.
    if (f0 - f < e * fa && t * pn < rte * (1.0 + xn) && gn <= cbe * fa) return;
    double dnow = f0 - f;
    if (k == 1) {
      if (dnow > 2.0 * dprev) c *= 2.0;
      if (dnow < 0.5 * dprev) c *= 0.5;
    }
    dprev = dnow;
    for (int i = 0; i < n; ++i) y[i] = g[i] - gprev[i], s[i] = t * p[i];
    upscal(n, dg, dg, t, p, y, gprev);
    // Restarts after n - 1 iterations, on nonpositive curvature in the summed pair, or when
    // progress fades: with c = 0.05 and a total decrease of 100 since fr, a step gaining less than
    // 5 restarts.
    bool restart = k == n - 1 || dnow < c * (fr - f) || dot(s1, y1, n) <= 0.0;
    if (!restart) {
      for (int i = 0; i < n; ++i) gd[i] = g[i] / dg[i], yd[i] = y[i] / dg[i], y1d[i] = y1[i] / dg[i];
      double s1y1 = dot(s1, y1, n), y1hy1 = dot(y1, y1d, n);
      // The first two calls apply the summed pair s1, y1 to the inverse diagonal, giving products
      // with g and y; the third applies the newest pair s, y on top. s1 and y1 may grow only after
      // that.
      bfgs(n, 1.0, s1, gd, y1d, s1y1, y1hy1, dot(g, s1, n), dot(g, y1d, n), h1g);
      bfgs(n, 1.0, s1, yd, y1d, s1y1, y1hy1, dot(y, s1, n), dot(y, y1d, n), h1y);
      bfgs(n, 1.0, s, h1g, h1y, dot(y, s, n), dot(y, h1y, n), dot(g, s, n), dot(g, h1y, n), p);
      slope = -dot(g, p, n);
      for (int i = 0; i < n; ++i) s1[i] += s[i], y1[i] += y[i];
      ++k;
    } else {
      for (int i = 0; i < n; ++i) gd[i] = g[i] / dg[i], yd[i] = y[i] / dg[i];
      bfgs(n, 1.0, s, gd, yd, dot(y, s, n), dot(y, yd, n), dot(g, s, n), dot(g, yd, n), p);
      slope = -dot(g, p, n);
      std::copy(s, s + n, s1);
      std::copy(y, y + n, y1);
      fr = f;
      k = 1;
    }
  }
}
