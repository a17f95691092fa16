// Restarted conjugate-gradient minimiser (Powell's conjugate directions with
// Beale-Powell restarts and a quadratic line model), and the evaluator that
// puts a variable vector into the torsion angles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/telvadata.h"
#include "structure/minimize.h"
#include "structure/target.h"

namespace {

// Single-precision constants of the method, widened.
constexpr double kGradTol = double(1e-5f);   // squared gradient norm of convergence
constexpr double kFlat = double(0.01f);      // relative decrease over the flat window
constexpr double kSlope = double(0.2f);      // slope reduction ending a line search
constexpr double kMinStep = double(1e-8f);   // smallest change of a variable
constexpr double kHuge = double(1e15f);      // bound of the curvature correction

inline double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The steps of the method; each ends by naming the next.
enum class Step { E, D, T, B, C, M, X, S, P, L, F, R };

}  // namespace

void setdva(const double* v) {
  auto& d = telvadata;
  double* a = d.dval.data() + (1 - d.dval.lbound());
  std::copy(v, v + std::max(d.ndfree, 0), a);
}

void fungrd(int&, int, const double* x, double& f, double* g) {
  setdva(x);
  updvdw(1);
  fcn(f);
  grad(g);
}

void cgmin(int n, double* x, double* g, double& f, int maxfn, double dfpred, int flat, bool restart, int& mode,
           Evaluator ev) {
  flat = std::max(flat, 1);
  std::vector<double> work(std::size_t(6 * std::max(n, 0) + flat), 0.0);
  double *xb = work.data(), *gb = xb + n, *d = gb + n, *g0 = d + n, *u = g0 + n, *v = u + n, *hist = v + n;
  int k = 0, kb = 0, nit = 0, nid = 0, nir = 0, ks = 0, r = -1;
  double fb = 0.0, qb = 0.0, f0 = 0.0, s0 = 0.0, sb = 0.0, sg = 0.0, ub = 0.0, t = 0.0, h = 0.0, c = 0.0;
  double dp = 0.0, den = 0.0, gn = 0.0, q = 0.0, df = 0.0, beta = 0.0, y = 0.0;
  mode = 0;
  Step st = restart ? Step::E : Step::D;
  k = restart ? 0 : 1;
  for (;;) {
    switch (st) {
      case Step::E: {  // evaluate at x
        ++k;
        int m = 2;
        ev(m, n, x, f, g);
        if (m < 0) {
          // The evaluator ends the minimisation: back to the best point.
          if (kb > 0) {
            f = fb;
            std::copy(xb, xb + n, x);
            std::copy(gb, gb + n, g);
          }
          mode = m;
          return;
        }
        st = k == 1 ? Step::D : Step::T;
        break;
      }
      case Step::D:  // steepest descent
        for (int i = 0; i < n; ++i) d[i] = -g[i];
        nir = 0;
        st = nit > 0 ? Step::L : Step::T;
        break;
      case Step::T:  // test the point
        gn = dot(d, g, n);
        q = dot(g, g, n);
        if (k == 1) {
          st = Step::B;
          break;
        }
        df = f - fb;
        if (df > 0.0)
          st = Step::M;
        else if (df == 0.0)
          st = gn / sg < -1.0 ? Step::C : Step::B;
        else
          st = Step::B;
        break;
      case Step::B:  // record the best point
        fb = f, qb = q, kb = k;
        std::copy(x, x + n, xb);
        std::copy(g, g + n, gb);
        st = Step::C;
        break;
      case Step::C:  // convergence
        if (q <= kGradTol) return;
        st = Step::M;
        break;
      case Step::M: {  // limits and line-search bookkeeping
        if (k >= maxfn) {
          mode = 1, st = Step::F;
          break;
        }
        int j = k % flat;
        if (k > flat && hist[j] - fb < kFlat * fb) {
          mode = 6, st = Step::F;
          break;
        }
        hist[j] = fb;
        if (k <= 1) {
          dp = dfpred;
          sb = dp / qb;
          st = Step::L;
          break;
        }
        double w = 2.0 * df / h - sg - gn;
        c = (gn - sg) / h;
        if (k > kb) {
          ub = t;
        } else {
          if (sg * gn <= 0.0) ub = sb;
          sb = t, sg = gn, h = -h;
        }
        if (df != 0.0 && std::fabs(w) < kHuge && std::fabs(1.0 / h) < kHuge) c += 2.0 * w / h;
        if (sg == 0.0)
          st = Step::F;
        else if (k <= ks + 1)
          st = Step::S;
        else if (std::fabs(sg / s0) <= kSlope)
          st = Step::F;
        else
          st = Step::X;
        break;
      }
      case Step::X:  // line-search limit
        if (k >= kb + 5) {
          mode = 3, st = Step::F;
        } else {
          st = Step::S;
        }
        break;
      case Step::S: {  // next step change: extrapolate, or the zero of the slope model
        h = ub < -0.5 ? 9.0 * sb : 0.5 * (ub - sb);
        double gs = sg + h * c;
        if (sg * gs < 0.0) h = h * sg / (sg - gs);
        st = Step::P;
        break;
      }
      case Step::P: {  // place the trial point
        t = sb + h;
        double w = 0.0;
        for (int i = 0; i < n; ++i) {
          x[i] = xb[i] + h * d[i];
          w = std::max(w, std::fabs(x[i] - xb[i]));
        }
        if (w > kMinStep) {
          st = Step::E;
          break;
        }
        if (k > ks + 1 || std::fabs(sg / s0) > kSlope) mode = 2;
        st = Step::F;
        break;
      }
      case Step::L:  // start a line search
        f0 = f;
        ++nit;
        std::copy(g, g + n, g0);
        s0 = dot(d, g, n);
        if (s0 >= 0.0) {
          mode = 4, st = Step::F;
          break;
        }
        sg = s0, ub = -1.0, ks = k, r = -1;
        h = std::min(sb, std::fabs(dp / s0));
        sb = 0.0;
        st = Step::P;
        break;
      case Step::F: {  // finish a line search, choose the next direction
        if (k != kb) {
          f = fb;
          std::copy(xb, xb + n, x);
          std::copy(gb, gb + n, g);
        }
        if (mode != 0) return;
        y = dot(g, g0, n);
        beta = (qb - y) / (sg - s0);
        if (std::fabs(beta * sg) > kSlope * qb) {
          ++r;
          if (r <= 0) {
            st = Step::X;
            break;
          }
        }
        if (f < f0) nid = nit;
        if (nit >= nid + 2) {
          mode = 5;
          return;
        }
        dp = sb * s0;
        if (r > 0) {
          st = Step::D;
          break;
        }
        if (nir == 0 || nit - nir >= n || std::fabs(y) >= kSlope * qb) {
          st = Step::R;
          break;
        }
        double gam = dot(g, v, n) / den, z = dot(g, u, n);
        if (std::fabs(beta * sg + gam * z) >= kSlope * qb) {
          st = Step::R;
          break;
        }
        for (int i = 0; i < n; ++i) d[i] = -g[i] + beta * d[i] + gam * u[i];
        st = Step::L;
        break;
      }
      case Step::R:  // restart: keep this line search's direction and gradient change
        den = sg - s0;
        for (int i = 0; i < n; ++i) {
          u[i] = d[i];
          v[i] = g[i] - g0[i];
          d[i] = -g[i] + beta * d[i];
        }
        nir = nit;
        st = Step::L;
        break;
    }
  }
}
