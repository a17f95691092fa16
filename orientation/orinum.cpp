// Numeric kernels of the orientation code (textbook algorithms with the
// constants, limits and messages the tensor and histogram fits rely on).
#include "orientation/orinum.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/plot_fit.h"

namespace ori_math {

// One instance for the whole program: amebsa sets tt on entry, and amotsa reads it for its own
// fluctuation. idum is handed to ran1 at every draw and is not reset here, so successive annealing
// calls share one random sequence.
AmbsaBlock ambsa;

namespace {

// Single-precision constants of the original settings, widened exactly.
constexpr double kJacobiFrac = static_cast<double>(0.2f);
constexpr double kQromoEps = static_cast<double>(1.0e-7f);
constexpr double kRfErrtol = static_cast<double>(0.08f);
// Lower bound for the sum of any two arguments of rf, which lets one argument be zero but not two.
constexpr double kRfTiny = static_cast<double>(1.5e-38f);
constexpr double kRfBig = static_cast<double>(3.0e37f);
constexpr double kRfC2 = static_cast<double>(0.1f);

// Storage p(i, j) of an mp-row matrix kept by columns.
inline double& at(double* p, int mp, int i, int j) { return p[(i - 1) + static_cast<long>(j - 1) * mp]; }

// Applies x' = c*g - s*h and y' = s*g + c*h, written as corrections to the old values with tau = s
// / (1 + c) to limit rounding. Both elements are read before either is written, since each result
// needs both old values.
inline void rotate(double* a, int np, int i, int j, int k, int l, double s, double tau) {
  double& x = at(a, np, i, j);
  double& y = at(a, np, k, l);
  const double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

void jacobi(double* a, int n, int np, double* d_, double* v, int& nrot) {
  auto A = [&](int i, int j) -> double& { return at(a, np, i, j); };
  auto d = [&](int i) -> double& { return d_[i - 1]; };
  // b holds the diagonal as it stood at the start of the sweep and z gathers the sweep's changes.
  // d is rebuilt from them after each sweep, so the rounding errors of many small updates do not
  // pile up in it.
  std::vector<double> b(n + 1), z(n + 1, 0.0);
  for (int ip = 1; ip <= n; ++ip) {
    for (int iq = 1; iq <= n; ++iq) at(v, np, ip, iq) = 0.0;
    at(v, np, ip, ip) = 1.0;
    b[ip] = d(ip) = A(ip, ip);
  }
  nrot = 0;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double sm = 0.0;
    for (int ip = 1; ip < n; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) sm += std::fabs(A(ip, iq));
    if (sm == 0.0) return;
    // The first three sweeps skip small elements and spend rotations on the large ones: for n = 3
    // and sm = 0.9 the threshold is about 0.02. Later sweeps rotate every element that is not zero
    // or negligible.
    const double tresh = sweep < 4 ? kJacobiFrac * sm / (double(n) * n) : 0.0;
    for (int ip = 1; ip < n; ++ip) {
      for (int iq = ip + 1; iq <= n; ++iq) {
        const double g = 100.0 * std::fabs(A(ip, iq));
        // After four sweeps, an element so small that even 100 times its size leaves both
        // eigenvalues unchanged is set to zero without a rotation. This lets sm reach exactly
        // zero, which is the condition for returning.
        if (sweep > 4 && std::fabs(d(ip)) + g == std::fabs(d(ip)) &&
            std::fabs(d(iq)) + g == std::fabs(d(iq))) {
          A(ip, iq) = 0.0;
        } else if (std::fabs(A(ip, iq)) > tresh) {
          double h = d(iq) - d(ip), t;
          // When the element is negligible beside the difference h, t = A / h replaces the full
          // formula, whose theta squared could overflow. Otherwise the smaller root is taken,
          // which keeps the rotation within 45 degrees. Equal diagonals 2, 2 with element 1 give
          // theta = 0, t = 1 and new diagonals 1 and 3.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = A(ip, iq) / h;
          } else {
            const double theta = 0.5 * h / A(ip, iq);
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c, tau = s / (1.0 + c);
          h = t * A(ip, iq);
          z[ip] -= h, z[iq] += h, d(ip) -= h, d(iq) += h;
          A(ip, iq) = 0.0;
          // The three loops swap index order around ip and iq so that every touched element stays
          // above the diagonal. The lower triangle and the diagonal of a are left as they came; v
          // is rotated over full columns.
          for (int j = 1; j < ip; ++j) rotate(a, np, j, ip, j, iq, s, tau);
          for (int j = ip + 1; j < iq; ++j) rotate(a, np, ip, j, j, iq, s, tau);
          for (int j = iq + 1; j <= n; ++j) rotate(a, np, ip, j, iq, j, s, tau);
          for (int j = 1; j <= n; ++j) rotate(v, np, j, ip, j, iq, s, tau);
          ++nrot;
        }
      }
    }
    for (int ip = 1; ip <= n; ++ip) {
      b[ip] += z[ip];
      d(ip) = b[ip];
      z[ip] = 0.0;
    }
  }
  fatmsg("No convergence in Jacobi decomposition.");
}

void pearsn(const double* x, const double* y, int n, double& r, double& prob, double& z) {
  r = 0.0, prob = 1.0, z = 0.0;
  if (n < 3) return;
  double ax = 0.0, ay = 0.0;
  for (int j = 0; j < n; ++j) ax += x[j], ay += y[j];
  ax /= n, ay /= n;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (int j = 0; j < n; ++j) {
    const double xt = x[j] - ax, yt = y[j] - ay;
    sxx += xt * xt, syy += yt * yt, sxy += xt * yt;
  }
  // A constant list has no spread to divide by; the results set at the top then stand.
  if (sxx == 0.0 || syy == 0.0) return;
  r = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);  // rounding may pass 1
  z = 0.5 * std::log((1.0 + r) / (1.0 - r));
  // Student's t with n - 2 degrees of freedom gives the significance. For r = 0.6 and n = 18, df =
  // 16, t = 3 and the argument is 16 / 25 = 0.64, which is 1 - r * r.
  const double df = n - 2;
  const double t = r * std::sqrt(df / ((1.0 - r) * (1.0 + r)));
  // Rounding may carry |r| a hair above 1: the significance is then 0.
  const double arg = std::isfinite(t) ? df / (df + t * t) : 0.0;
  prob = betai(0.5 * df, 0.5, std::clamp(arg, 0.0, 1.0));
}

double betai(double a, double b, double x) {
  if (x < 0.0 || x > 1.0) fatmsg("Argument out of range in betai.");
  // The prefactor stays zero at both ends, where the logarithms would diverge; the result is then
  // exactly 0 for x = 0 and 1 for x = 1.
  double bt = 0.0;
  if (x != 0.0 && x != 1.0)
    bt = std::exp(::gammln(a + b) - ::gammln(a) - ::gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
  // The continued fraction converges quickly below this limit. Above it the symmetry I_x(a, b) = 1
  // - I_(1-x)(b, a) moves the argument to the fast side.
  if (x < (a + 1.0) / (a + b + 2.0)) return bt * betacf(a, b, x) / a;
  return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

double betacf(double a, double b, double x) {
  constexpr int kMaxIt = 100;
  constexpr double kEps = 3.0e-7, kFpMin = 1.0e-30;
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  // Modified Lentz evaluation: a denominator or ratio that comes close to zero is replaced by a
  // tiny number, so the next division stays finite.
  auto guard = [](double v) { return std::fabs(v) < kFpMin ? kFpMin : v; };
  double c = 1.0, d = 1.0 / guard(1.0 - qab * x / qap), h = d;
  for (int m = 1; m <= kMaxIt; ++m) {
    const int m2 = 2 * m;
    // Each pass applies two terms of the fraction, the even one here and the odd one below.
    // Convergence is judged on the factor of the odd term.
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 / guard(1.0 + aa * d);
    c = guard(1.0 + aa / c);
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 / guard(1.0 + aa * d);
    c = guard(1.0 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < kEps) return h;
  }
  fatmsg("No convergence in betacf.");
}

void qromo(RealFn func, double a, double b, double& ss, StageFn choose) {
  if (!qromo_converged(func, a, b, ss, choose)) fatmsg("Too many steps in qromo.");
}

bool qromo_converged(RealFn func, double a, double b, double& ss, StageFn choose) {
  constexpr int kJmax = 14, kK = 5;
  // Both arrays are used from index 1, and the last stage still stores its successor at kJmax + 1,
  // hence the two extra places.
  double h[kJmax + 2], s[kJmax + 2];
  h[1] = 1.0;
  for (int j = 1; j <= kJmax; ++j) {
    choose(func, a, b, s[j], j);
    if (j >= kK) {
      double dss;
      // The last five stages are extrapolated to step zero, so stage 5 is the earliest that can
      // return. The test below uses <= so that an integral of exactly zero, with zero error, also
      // counts as settled.
      polint(&h[j - kK + 1], &s[j - kK + 1], kK, 0.0, ss, dss);
      if (std::fabs(dss) <= kQromoEps * std::fabs(ss)) return true;
    }
    // The stage routine refines its previous value in place, so the next slot has to start from
    // this one.
    s[j + 1] = s[j];
    // h stands for the squared step: tripling the points divides the step by 3 and its square by
    // 9. Extrapolating in the square suits the midpoint rule, whose error has even powers of the
    // step only.
    h[j + 1] = h[j] / 9.0;
  }
  return false;
}

void polint(const double* xa, const double* ya, int n, double x, double& y, double& dy) {
  // c and d are the upward and downward corrections of Neville's scheme; copies leave the caller's
  // ya untouched.
  std::vector<double> c(ya, ya + n), d(ya, ya + n);
  int ns = 0;
  double dif = std::fabs(x - xa[0]);
  for (int i = 1; i < n; ++i) {
    const double dift = std::fabs(x - xa[i]);
    if (dift < dif) ns = i, dif = dift;
  }
  y = ya[ns];
  --ns;  // 0-based position of the last point used; -1 before the first
  dy = 0.0;
  for (int m = 1; m < n; ++m) {
    for (int i = 0; i < n - m; ++i) {
      const double ho = xa[i] - x, hp = xa[i + m] - x, w = c[i + 1] - d[i];
      double den = ho - hp;
      // Two equal abscissas make the denominator zero.
      if (den == 0.0) fatmsg("Failure in polint.");
      den = w / den;
      d[i] = hp * den;
      c[i] = ho * den;
    }
    // 1-based: 2*ns1 < n - m with ns1 = ns + 1 takes the upper path.
    if (2 * (ns + 1) < n - m) {
      dy = c[ns + 1];
    } else {
      // In qromo the point nearest to zero is the last of five, so ns starts at 3 and this path is
      // taken four times, with d[3], d[2], d[1] and d[0]. The last correction added remains as the
      // error estimate.
      dy = d[ns];
      --ns;
    }
    y += dy;
  }
}

// Stages must run in order from n = 1 with the same s, because a later stage adds just its new
// points to the old sum. The interval ends are not evaluated.
void midpnt(RealFn func, double a, double b, double& s, int n) {
  if (n == 1) {
    s = (b - a) * func(0.5 * (a + b));
    return;
  }
  long it = 1;
  for (int j = 2; j < n; ++j) it *= 3;
  const double tnm = static_cast<double>(it);
  // The steps alternate between del and 2 * del to jump over the points already used. On (0, 1),
  // stage 2 adds 1/6 and 5/6 to the midpoint 1/2 of stage 1.
  const double del = (b - a) / (3.0 * tnm), ddel = del + del;
  double x = a + 0.5 * del, sum = 0.0;
  for (long j = 1; j <= it; ++j) {
    sum += func(x);
    x += ddel;
    sum += func(x);
    x += del;
  }
  s = (s + (b - a) * sum / tnm) / 3.0;
}

double rf(double x, double y, double z) {
  constexpr double kThird = 1.0 / 3.0, kC1 = 1.0 / 24.0, kC3 = 3.0 / 44.0, kC4 = 1.0 / 14.0;
  if (std::min({x, y, z}) < 0.0 || std::min({x + y, x + z, y + z}) < kRfTiny ||
      std::max({x, y, z}) > kRfBig)
    fatmsg("Invalid arguments in rf.");
  double xt = x, yt = y, zt = z, ave, delx, dely, delz;
  // Carlson's duplication step leaves the integral unchanged while it draws the three arguments
  // together. Once their relative deviations from the mean are within the tolerance, a short
  // series in e2 and e3 finishes the value.
  do {
    const double sx = std::sqrt(xt), sy = std::sqrt(yt), sz = std::sqrt(zt);
    const double alamb = sx * (sy + sz) + sy * sz;
    xt = 0.25 * (xt + alamb);
    yt = 0.25 * (yt + alamb);
    zt = 0.25 * (zt + alamb);
    ave = kThird * (xt + yt + zt);
    delx = (ave - xt) / ave;
    dely = (ave - yt) / ave;
    delz = (ave - zt) / ave;
  } while (std::max({std::fabs(delx), std::fabs(dely), std::fabs(delz)}) > kRfErrtol);
  const double e2 = delx * dely - delz * delz, e3 = delx * dely * delz;
  return (1.0 + (kC1 * e2 - kRfC2 - kC3 * e3) * e2 + kC4 * e3) / std::sqrt(ave);
}

// phi has to lie within -pi/2 to pi/2, since sine and squared cosine cannot tell phi from pi -
// phi. The product form of 1 - (s * ak)^2 keeps precision near 1; if |s * ak| exceeds 1 it turns
// negative and rf ends fatally.
double ellf(double phi, double ak) {
  const double s = std::sin(phi), c = std::cos(phi);
  return s * rf(c * c, (1.0 - s * ak) * (1.0 + s * ak), 1.0);
}

namespace {

void vertexsums(const double* p, int mp, int ndim, double* psum) {
  for (int n = 1; n <= ndim; ++n) {
    double sum = 0.0;
    for (int m = 1; m <= ndim + 1; ++m) sum += p[(m - 1) + static_cast<long>(n - 1) * mp];
    psum[n - 1] = sum;
  }
}

// Moves vertex ilo to row 1.
void bestfirst(double* p, double* y, int mp, int ndim, int ilo) {
  // A swap rather than a copy keeps all vertices paired with their values.
  std::swap(y[0], y[ilo - 1]);
  for (int n = 1; n <= ndim; ++n) std::swap(at(p, mp, 1, n), at(p, mp, ilo, n));
}

// Every vertex but ilo moves halfway towards it, its value recomputed.
void shrink(double* p, double* y, double* psum, int mp, int ndim, int ilo, VecFn funk) {
  for (int i = 1; i <= ndim + 1; ++i) {
    if (i == ilo) continue;
    for (int j = 1; j <= ndim; ++j) {
      // psum serves as scratch space for the new vertex, so the column sums are invalid afterwards
      // and the caller has to run vertexsums again.
      psum[j - 1] = 0.5 * (at(p, mp, i, j) + at(p, mp, ilo, j));
      at(p, mp, i, j) = psum[j - 1];
    }
    y[i - 1] = funk(psum);
  }
}

}  // namespace

void amoeba(double* p, double* y, int mp, int np, int ndim, double ftol, VecFn funk, int& iter) {
  // With an accuracy of zero the spread test cannot succeed, leaving ftol and the evaluation limit
  // to end the search. The lambda lives until the call returns, as the non-owning reference
  // requires.
  amoeba(p, y, mp, np, ndim, ftol, funk, iter, [](double) { return 0.0; });
}

void amoeba(double* p, double* y, int mp, int /*np*/, int ndim, double ftol, VecFn funk, int& iter,
            RealFn accuracy) {
  const int mpts = ndim + 1;
  std::vector<double> psum(ndim);
  iter = 0;
  vertexsums(p, mp, ndim, psum.data());
  for (;;) {
    int ilo = 1, ihi, inhi;
    if (y[0] > y[1]) {
      ihi = 1, inhi = 2;
    } else {
      ihi = 2, inhi = 1;
    }
    for (int i = 1; i <= mpts; ++i) {
      if (y[i - 1] <= y[ilo - 1]) ilo = i;
      if (y[i - 1] > y[ihi - 1]) {
        inhi = ihi;
        ihi = i;
      } else if (y[i - 1] > y[inhi - 1] && i != ihi) {
        inhi = i;
      }
    }
    const double spread = std::fabs(y[ihi - 1] - y[ilo - 1]);
    const double rtol = 2.0 * spread / (std::fabs(y[ihi - 1]) + std::fabs(y[ilo - 1]));
    // Vertices whose values differ by less than the values' accuracy
    // cannot be ranked any further.
    if (rtol < ftol || spread < 2.0 * accuracy(y[ilo - 1]) || iter >= kAmoebaLimit) {
      bestfirst(p, y, mp, ndim, ilo);
      return;
    }
    // Two evaluations are booked in advance; a pass that needs the reflection alone gives one back
    // below. The limit is tested once per pass, so iter may end somewhat above it.
    iter += 2;
    double ytry = amotry(p, y, psum.data(), mp, 0, ndim, funk, ihi, -1.0);
    // A reflection that is the new best is stretched to twice its distance. One no better than the
    // second worst leads to a contraction, and if that fails too, to a shrink towards the best
    // vertex.
    if (ytry <= y[ilo - 1]) {
      amotry(p, y, psum.data(), mp, 0, ndim, funk, ihi, 2.0);
    } else if (ytry >= y[inhi - 1]) {
      // The reflected point may already have replaced the worst vertex, so the contraction is
      // measured against the value now stored.
      const double ysave = y[ihi - 1];
      ytry = amotry(p, y, psum.data(), mp, 0, ndim, funk, ihi, 0.5);
      if (ytry >= ysave) {
        shrink(p, y, psum.data(), mp, ndim, ilo, funk);
        iter += ndim;
        vertexsums(p, mp, ndim, psum.data());
      }
    } else {
      --iter;
    }
  }
}

double amotry(double* p, double* y, double* psum, int mp, int /*np*/, int ndim, VecFn funk, int ihi,
              double fac) {
  std::vector<double> ptry(ndim);
  // psum includes the vertex being moved, and these factors remove it from the centroid. With ndim
  // = 2 and fac = -1 they are 1 and 2, so ptry = psum - 2 * p(ihi), the mirror image through the
  // centre of the other two vertices.
  const double fac1 = (1.0 - fac) / ndim, fac2 = fac1 - fac;
  for (int j = 1; j <= ndim; ++j) ptry[j - 1] = psum[j - 1] * fac1 - at(p, mp, ihi, j) * fac2;
  const double ytry = funk(ptry.data());
  if (ytry < y[ihi - 1]) {
    y[ihi - 1] = ytry;
    for (int j = 1; j <= ndim; ++j) {
      // Updating the sums by the difference saves a pass over all vertices.
      psum[j - 1] += ptry[j - 1] - at(p, mp, ihi, j);
      at(p, mp, ihi, j) = ptry[j - 1];
    }
  }
  return ytry;
}

// The caller has to set yb and pb beforehand, since yb is compared but not initialised here;
// keeping them between calls carries the best point through a cooling schedule.
void amebsa(double* p, double* y, int mp, int /*np*/, int ndim, double* pb, double& yb, double ftol,
            VecFn funk, int& iter, double temptr) {
  const int mpts = ndim + 1;
  std::vector<double> psum(ndim);
  ambsa.tt = -temptr;
  auto flu = [] { return ambsa.tt * std::log(ran1(ambsa.idum)); };
  vertexsums(p, mp, ndim, psum.data());
  for (;;) {
    // Only the fluctuated second-worst value is needed, not its vertex.
    int ilo = 1, ihi = 2;
    // Stored values get a fresh positive fluctuation on every pass, while y itself keeps the true
    // ones. At temperature 2 a draw of 0.5 adds about 1.39; at temperature 0 the plain simplex
    // remains.
    double ylo = y[0] + flu(), ynhi = ylo, yhi = y[1] + flu();
    if (ylo > yhi) {
      ihi = 1, ilo = 2;
      ynhi = yhi, yhi = ylo, ylo = ynhi;
    }
    for (int i = 3; i <= mpts; ++i) {
      const double yt = y[i - 1] + flu();
      if (yt <= ylo) ilo = i, ylo = yt;
      if (yt > yhi) {
        ynhi = yhi, ihi = i, yhi = yt;
      } else if (yt > ynhi) {
        ynhi = yt;
      }
    }
    const double rtol = 2.0 * std::fabs(yhi - ylo) / (std::fabs(yhi) + std::fabs(ylo));
    // A budget of exactly zero still allows a pass. Row 1 receives the vertex with the lowest
    // fluctuated value, which need not have the lowest true one.
    if (rtol < ftol || iter < 0) {
      bestfirst(p, y, mp, ndim, ilo);
      return;
    }
    iter -= 2;
    double ytry = amotsa(p, y, psum.data(), mp, 0, ndim, pb, yb, funk, ihi, yhi, -1.0);
    if (ytry <= ylo) {
      amotsa(p, y, psum.data(), mp, 0, ndim, pb, yb, funk, ihi, yhi, 2.0);
    } else if (ytry >= ynhi) {
      const double ysave = yhi;
      ytry = amotsa(p, y, psum.data(), mp, 0, ndim, pb, yb, funk, ihi, yhi, 0.5);
      if (ytry >= ysave) {
        shrink(p, y, psum.data(), mp, ndim, ilo, funk);
        iter -= ndim;
        vertexsums(p, mp, ndim, psum.data());
      }
    } else {
      ++iter;
    }
  }
}

double amotsa(double* p, double* y, double* psum, int mp, int /*np*/, int ndim, double* pb, double& yb,
              VecFn funk, int ihi, double& yhi, double fac) {
  std::vector<double> ptry(ndim);
  const double fac1 = (1.0 - fac) / ndim, fac2 = fac1 - fac;
  for (int j = 1; j <= ndim; ++j) ptry[j - 1] = psum[j - 1] * fac1 - at(p, mp, ihi, j) * fac2;
  const double ytry = funk(ptry.data());
  // The record uses the true value, before the fluctuation, and is kept even when the move is
  // rejected below.
  if (ytry <= yb) {
    for (int j = 0; j < ndim; ++j) pb[j] = ptry[j];
    yb = ytry;
  }
  // The fluctuation is subtracted from a trial but added to stored vertices, so an uphill move can
  // be accepted, more readily at higher temperature. y receives the true value and yhi the
  // fluctuated one, for the comparisons that follow in amebsa.
  const double yflu = ytry - ambsa.tt * std::log(ran1(ambsa.idum));
  if (yflu < yhi) {
    y[ihi - 1] = ytry;
    yhi = yflu;
    for (int j = 1; j <= ndim; ++j) {
      psum[j - 1] += ptry[j - 1] - at(p, mp, ihi, j);
      at(p, mp, ihi, j) = ptry[j - 1];
    }
  }
  return yflu;
}

}  // namespace ori_math
