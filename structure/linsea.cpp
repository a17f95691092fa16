// Safeguarded line search: an interval of uncertainty around the best step,
// cubic or secant interpolation through the best and one other point, growing
// extrapolation while no upper end is known, and a noise level of the values.
#include <algorithm>
#include <cmath>

#include "structure/minimize.h"

namespace {

constexpr double kRelX = 2.759458171040495e-13;          // relative tolerance on x
constexpr double kSuff = double(1e-4f);                  // sufficient decrease
constexpr double kCurv = double(0.9f);                   // slope reduction
constexpr double kGuard = 1.7320508075688772e-154;       // square-root underflow guard
constexpr int kMaxEval = 15;

inline double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// sqrt(r^2 + z^2) without overflow of the squares.
double hypotenuse(double r, double z) {
  double big = std::max(std::fabs(r), z), small = std::min(std::fabs(r), z);
  if (small < kGuard * big) return big;
  double q = small / big;
  return big * std::sqrt(1.0 + q * q);
}

// State of one search; positions a, b and xw are relative to the best step xm.
struct Search {
  double f0, s0, fe, c1, tb, tn, ta, tc, tol0, tol;
  double xm = 0.0, fm, gm;        // best step, value, slope
  double xw = 0.0, fw = 0.0, gw = 0.0;
  bool wdef = false, same = false, bracket = false, found = false;
  double a = 0.0, b = 0.0, factor = 5.0;
  int nlo = 0, nup = 0, neval = 0;

  // Bookkeeping of the trial step u = xm + h with value fu and slope gu.
  // Returns whether u became the best point; equal tells whether the value
  // matched the old best within the noise.
  bool record(double h, double u, double fu, double gu, bool& equal) {
    ++neval, ++nlo, ++nup;
    if (!bracket) {
      tol0 = tb * kRelX + ta;
      b = tb - xm + tol0;
    }
    double d1 = fu - f0;
    if (u > tc) d1 -= c1 * u;
    equal = std::fabs(fu - fm) <= fe;
    bool better = d1 <= fe && (fu - fm <= -fe || (equal && std::fabs(gu) <= std::fabs(gm)));
    if (better) {
      fw = fm, gw = gm, xw = -h;
      a -= h, b -= h;
      found = wdef = true;
      same = (xw > 0.0 && gu > 0.0) || (xw < 0.0 && gu < 0.0);
      xm = u, fm = fu, gm = gu;
      if (gu > 0.0) {
        b = 0.0, nup = 0, bracket = true;
      } else {
        a = 0.0, nlo = 0;
      }
    } else {
      if (h > 0.0) {
        b = h, nup = 0, bracket = true;
      } else {
        a = h, nlo = 0;
      }
      if (!wdef || fu <= fw + fe || !same) {
        fw = fu, gw = gu, xw = h;
        wdef = true, same = false;
      }
    }
    return better;
  }

  // The next step from the best point.
  double next(bool equal) {
    double h = 0.5 * (a + b);
    double pp = 0.0, q = 0.0;
    if (equal) {
      pp = gm, q = gm - gw;
    } else {
      double r = 3.0 * (fm - fw) / xw + gm + gw;
      double z = std::sqrt(std::fabs(gm)) * std::sqrt(std::fabs(gw));
      double s = std::fabs(r);
      bool cubic = true;
      if (z > kGuard) {
        if ((gm < 0.0) != (gw < 0.0))
          s = hypotenuse(r, z);
        else if (std::fabs(r) < z)
          cubic = false;
        else
          s = std::sqrt(std::fabs(r) + z) * std::sqrt(std::fabs(r) - z);
      }
      if (cubic) {
        if (xw < 0.0) s = -s;
        pp = gm - r - s;
        q = gm - gw - 2.0 * s;
      }
    }
    double lo = a, hi;
    if (!bracket) {
      h = -xw * factor;
      hi = h;
      if (xm + h < tb) factor *= 5.0;
    } else {
      hi = b;
      if (!same) {
        if (nlo < 3 && nup < 3) {
          factor = 1.0;
        } else {
          factor /= 5.0;
          pp *= factor;
        }
      } else {
        double len = b - a;
        double ax = std::fabs(xw);
        len = ax < len ? 0.5 * std::sqrt(ax * len) : 5.0 * len * (len / ax + 0.1) / 11.0;
        h = xw > 0.0 ? -len : len;
        if (h > 0.0)
          hi = h;
        else
          lo = h;
      }
    }
    if (q != 0.0) {
      if (q < 0.0) q = -q, pp = -pp;
      double v = pp * xw;
      if (lo * q <= v && v <= hi * q) h = std::fabs(v) < tol * q ? 0.0 : xw * pp / q;
    }
    return h;
  }

  // Keeps the trial step inside the bound and away from the interval ends
  // and from the best point itself; sets atbound when the bound is taken.
  double place(double h, bool& atbound) {
    atbound = false;
    if (!bracket && xm + h >= tb - tol0) {
      bracket = atbound = true;
      return tb - xm;
    }
    if (h <= a + tol || h >= b - tol || std::fabs(h) < tol) return 0.5 * (a + b) > 0.0 ? tol : -tol;
    return h;
  }
};

}  // namespace

void linsea(Evaluator ev, int n, double stptol, double tb, double eta, double pnorm, double xnorm, const double* p,
            double& t, double& f, double& gp, double* gbest, double* x, int& code, int& nfev, double* gw,
            const double* x0) {
  Search s;
  s.f0 = f, s.s0 = gp, s.tb = tb;
  s.fe = (1.0 + std::fabs(s.f0)) * eta;
  double tx = xnorm * kRelX + kRelX;
  s.ta = stptol * pnorm <= tx ? tb : tx / pnorm;
  const double ta0 = s.ta;
  double r = 0.0;
  for (int i = 0; i < n; ++i) r = std::max(r, std::fabs(p[i]) / (std::fabs(x0[i]) * kRelX + kRelX));
  s.tn = r * s.ta > 1.0 ? 1.0 / r : s.ta;
  s.c1 = kSuff * s.s0;
  s.fm = s.f0, s.gm = s.s0;
  bool lastbest = false, atbound = false, tests = false;
  if (tb > s.tn && s.s0 < 0.0) {
    s.tol0 = tb * kRelX + s.ta;
    s.b = tb + s.tol0;
    s.tc = std::fabs(s.c1) * tb > 2.0 * s.fe ? 2.0 * s.fe / std::fabs(s.c1) : tb;
    s.tol = s.ta;
    double h = t;
    for (;;) {
      h = s.place(h, atbound);
      double u = s.xm + h;
      if (lastbest) std::copy(gw, gw + n, gbest);
      for (int i = 0; i < n; ++i) x[i] = x0[i] + u * p[i];
      int mode = 2;
      double fu = 0.0;
      ev(mode, n, x, fu, gw);
      ++nfev;
      if (mode < 0) {
        t = u, f = fu, gp = dot(gw, p, n);
        std::copy(gw, gw + n, gbest);
        code = mode;
        return;
      }
      bool equal = false;
      lastbest = s.record(h, u, fu, dot(gw, p, n), equal);
      s.tol = s.xm * kRelX + s.ta;
      double d2 = s.fm - s.f0;
      if (s.xm > s.tc) d2 -= s.c1 * s.xm;
      bool done = s.b - s.a <= 2.0 * s.tol ||
                  (d2 <= s.fe && s.found && std::fabs(s.gm) <= kCurv * std::fabs(s.s0));
      if (done) {
        if (s.found) {
          tests = true;
          break;
        }
        s.ta = s.tol / 10.0;
        if (std::fabs(s.fw - s.f0) <= s.fe || s.ta <= s.tn) {
          tests = true;
          break;
        }
      }
      if (s.neval >= kMaxEval) break;
      h = s.next(equal);
    }
  }
  t = s.xm, f = s.fm, gp = s.gm;
  if (lastbest) {
    std::copy(gw, gw + n, gbest);
  } else {
    for (int i = 0; i < n; ++i) x[i] = x0[i] + s.xm * p[i];
  }
  if (s.found)
    code = tests ? (atbound ? 2 : 1) : 3;
  else if (s.s0 < 0.0 && s.tn <= tb)
    code = tb <= ta0 ? 4 : 6;
  else
    code = 7;
}
