// Least-squares fit over user-supplied basis columns, incomplete gamma
// function and log-gamma.
#include "mervol/plot_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"

namespace {

const double kEps = static_cast<double>(3e-7f);
constexpr int kMaxIter = 100;

// The series and the continued fraction need some sqrt(a) terms where x is
// near a, as for a weighted fit of many points (a is half the degrees of
// freedom): the bound grows with a so that such a fit converges.
int maxiter(double a) { return kMaxIter + int(10.0 * std::ceil(std::sqrt(std::max(a, 0.0)))); }

}  // namespace

namespace {

// One solution of the weighted system: coefficients, their errors, chi^2
// and the number of singular values kept; false when the decomposition did
// not converge.
struct Solution {
  std::vector<double> coef, err, cov;  // cov: m x m, column after column
  double chi2 = 0.0;
  int rank = 0;
};

// chi^2 of coefficients a over the basis columns f as given.
double chi2of(const std::vector<double>& a, const double* y, const std::vector<double>& w, int n,
              const double* f, int ldf, int m) {
  double chi2 = 0.0;
  for (int i = 0; i < n; ++i) {
    double fit = 0.0;
    for (int k = 0; k < m; ++k) fit += a[size_t(k)] * f[size_t(i) + size_t(k) * ldf];
    const double r = (y[i] - fit) * w[size_t(i)];
    chi2 += r * r;
  }
  return chi2;
}

// Solves the weighted system by singular value decomposition, zeroing the
// singular values below cut times the largest. With `scale`, each column is
// first scaled by a power of two to a largest value in [0.5, 1): a basis of
// values near 1e160 or 1e-160 would otherwise overflow or vanish in the
// squares of the decomposition, and the cut would measure the columns'
// units, not their dependence. The powers are exact; the coefficients and
// their errors are scaled back after the solution.
bool solve(const double* y, const std::vector<double>& w, int n, const double* f, int ldf, int m,
           bool scale, double cut, Solution& out) {
  // Zero rows up to m rows leave the solution alone and keep the
  // decomposition in its tall form.
  const int rows = std::max(n, m);
  const size_t mm = size_t(std::max(m, 1));
  std::vector<double> u(size_t(rows) * mm, 0.0), b(size_t(rows), 0.0);
  for (int i = 0; i < n; ++i) {
    b[size_t(i)] = y[i] * w[size_t(i)];
    for (int k = 0; k < m; ++k) u[size_t(i) + size_t(k) * rows] = f[size_t(i) + size_t(k) * ldf] * w[size_t(i)];
  }
  std::vector<int> expo(mm, 0);
  for (int k = 0; scale && k < m; ++k) {
    double big = 0.0;
    for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(u[size_t(i) + size_t(k) * rows]));
    if (!(big > 0.0) || !std::isfinite(big)) continue;
    std::frexp(big, &expo[size_t(k)]);
    for (int i = 0; i < n; ++i) {
      double& e = u[size_t(i) + size_t(k) * rows];
      e = std::ldexp(e, -expo[size_t(k)]);
    }
  }
  std::vector<double> s(mm, 0.0), v(mm * mm, 0.0);
  if (m > 0 && !svd(u.data(), rows, m, rows, m, s.data(), v.data())) return false;
  double smax = -std::numeric_limits<double>::max();
  for (int k = 0; k < m; ++k) smax = std::max(smax, s[size_t(k)]);
  out.rank = 0;
  for (int k = 0; k < m; ++k) {
    if (!(s[size_t(k)] >= cut * smax) || s[size_t(k)] <= 0.0) s[size_t(k)] = 0.0;
    else ++out.rank;
  }
  out.coef.assign(mm, 0.0);
  out.err.assign(mm, 0.0);
  if (m > 0) svdbs(u.data(), s.data(), v.data(), rows, m, rows, m, b.data(), out.coef.data());
  for (int k = 0; k < m; ++k) out.coef[size_t(k)] = std::ldexp(out.coef[size_t(k)], -expo[size_t(k)]);
  out.chi2 = chi2of(out.coef, y, w, n, f, ldf, m);
  for (int k = 0; k < m; ++k) s[size_t(k)] = s[size_t(k)] != 0.0 ? 1.0 / (s[size_t(k)] * s[size_t(k)]) : 0.0;
  out.cov.assign(mm * mm, 0.0);
  for (int j = 0; j < m; ++j)
    for (int l = 0; l < m; ++l) {
      double sum = 0.0;
      for (int k = 0; k < m; ++k) sum += v[size_t(j) + size_t(k) * m] * v[size_t(l) + size_t(k) * m] * s[size_t(k)];
      out.cov[size_t(j) + size_t(l) * m] = std::ldexp(std::ldexp(sum, -expo[size_t(j)]), -expo[size_t(l)]);
    }
  for (int j = 0; j < m; ++j) {
    double sum = 0.0;
    for (int k = 0; k < m; ++k) {
      const double vjk = v[size_t(j) + size_t(k) * m];
      sum += vjk * vjk * s[size_t(k)];
    }
    out.err[size_t(j)] = std::ldexp(std::sqrt(sum), -expo[size_t(j)]);
  }
  return true;
}

// A column with the same non-zero value on every row (the constant of a
// polynomial), or -1 when there is none.
int constant_column(int n, const double* f, int ldf, int m) {
  for (int k = 0; k < m && n > 1; ++k) {
    const double* c = f + size_t(k) * ldf;
    bool same = c[0] != 0.0 && std::isfinite(c[0]);
    for (int i = 1; i < n && same; ++i) same = c[i] == c[0];
    if (same) return k;
  }
  return -1;
}

// The fit over the other columns centred on their means, which leaves the
// space of the basis as it was since it holds the constant column c: the
// columns of a polynomial over an offset range then lose the large common
// part that makes them nearly parallel. The coefficients are taken back to
// the basis as given (only the constant's changes) with their errors, and
// chi^2 is that of the basis as given.
bool solve_centred(const double* y, const std::vector<double>& w, int n, const double* f, int ldf,
                   int m, int c, double cut, Solution& out) {
  std::vector<double> g(size_t(n) * size_t(m)), mu(size_t(m), 0.0);
  for (int k = 0; k < m; ++k) {
    const double* col = f + size_t(k) * ldf;
    if (k != c) {
      for (int i = 0; i < n; ++i) mu[size_t(k)] += col[i];
      mu[size_t(k)] /= n;
    }
    for (int i = 0; i < n; ++i) g[size_t(i) + size_t(k) * n] = col[i] - mu[size_t(k)];
  }
  if (!solve(y, w, n, g.data(), n, m, true, cut, out)) return false;
  // a_c = b_c - sum_k b_k mu_k / value of column c; its variance from the
  // covariance of b.
  std::vector<double> t(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) t[size_t(k)] = k == c ? 1.0 : -mu[size_t(k)] / f[size_t(c) * ldf];
  double ac = 0.0, var = 0.0;
  for (int k = 0; k < m; ++k) {
    ac += t[size_t(k)] * out.coef[size_t(k)];
    for (int l = 0; l < m; ++l) var += t[size_t(k)] * t[size_t(l)] * out.cov[size_t(k) + size_t(l) * m];
  }
  out.coef[size_t(c)] = ac;
  out.err[size_t(c)] = std::sqrt(std::max(var, 0.0));
  out.chi2 = chi2of(out.coef, y, w, n, f, ldf, m);
  return true;
}

// Values beyond the reals give no solution: coefficients that are not
// finite, or a chi^2 or an error that is not a number (a chi^2 or an error
// that overflows to infinity is still a result).
bool defined(const Solution& x, int m) {
  bool ok = !std::isnan(x.chi2);
  for (int k = 0; k < m; ++k) ok = ok && std::isfinite(x.coef[size_t(k)]) && !std::isnan(x.err[size_t(k)]);
  return ok;
}

}  // namespace

// The columns are scaled and only singular values at the rounding level of
// the data are cut, so that a polynomial over an offset range (x of 1000 to
// 1199, degree 6) gets its true least-squares fit; with a constant column
// the fit over the other columns centred is kept where it is better (x near
// 1e5). A basis whose columns
// depend on each other within that level is said to be degenerate; its fit
// is then the better of this one and the fit with the coarser cut of
// 1e-5 over the plain columns, which on a tie is kept (the minimum-norm
// split in the basis's own units).
bool gfit(const double*, const double* y, const double* sig, int n, const double* f, int ldf,
          int m, double* a, double* da, double& chisq, double& q) {
  const bool weighted = n > 0 && sig[0] > 0.0;
  if (weighted)
    for (int i = 0; i < n; ++i)
      if (sig[i] == 0.0) {
        errmsg("Standard deviation 0 in row " + intp(i + 1) + " of the fit.");
        return false;
      }
  std::vector<double> w(size_t(std::max(n, 0)), 1.0);
  if (weighted)
    for (int i = 0; i < n; ++i) w[size_t(i)] = 1.0 / sig[i];
  Solution best;
  const double rounding = std::max(n, m) * std::numeric_limits<double>::epsilon();
  if (!solve(y, w, n, f, ldf, m, true, rounding, best)) {
    errmsg("The fit failed: the decomposition of the basis did not converge.");
    return false;
  }
  // With a constant column, the centred fit is kept where it fits better;
  // the basis as given is still said to be degenerate where it is.
  const int rank = best.rank;
  const int c = constant_column(n, f, ldf, m);
  Solution centred;
  if (c >= 0 && solve_centred(y, w, n, f, ldf, m, c, rounding, centred) && defined(centred, m)) {
    if (centred.chi2 < best.chi2 * (1.0 - 1e-9)) best = std::move(centred);
  }
  if (rank < m) {
    wrnmsg("The basis of the fit is degenerate: only " + intp(rank) + " of its " + intp(m) +
           " columns are independent within the precision of the numbers.");
    Solution coarse;
    if (solve(y, w, n, f, ldf, m, false, static_cast<double>(1e-5f), coarse) && defined(coarse, m) &&
        !(best.chi2 < coarse.chi2 * (1.0 - 1e-9)))
      best = std::move(coarse);
  }
  if (m < n && !weighted) {
    const double scale = std::sqrt(best.chi2 / (n - m));
    for (int j = 0; j < m; ++j) best.err[size_t(j)] *= scale;
  }
  if (!defined(best, m)) {
    errmsg("The fit failed: the data give no finite solution.");
    return false;
  }
  chisq = best.chi2;
  q = m >= n ? 1.0 : gammq(static_cast<double>(0.5f * static_cast<float>(n - m)), 0.5 * best.chi2);
  std::copy(best.coef.begin(), best.coef.begin() + m, a);
  std::copy(best.err.begin(), best.err.begin() + m, da);
  return true;
}

double gammq(double a, double x) {
  // A chi^2 that overflows (values near the largest numbers) has probability
  // 0; one that is not a number has none.
  if (std::isnan(x)) return x;
  if (std::isinf(x) && x > 0.0 && a > 0.0) return 0.0;
  if (x < 0.0 || a <= 0.0) fatmsg("Illegal argument to incomplete gamma function.");
  if (x < a + 1.0) return 1.0 - gser(a, x);
  return gcf(a, x);
}

double gser(double a, double x) {
  if (x < 0.0) fatmsg("Illegal argument to GSER.");
  if (x == 0.0) return 0.0;
  double term = 1.0 / a, sum = term;
  bool converged = false;
  for (int n = 1, nmax = maxiter(a); n <= nmax && !converged; ++n) {
    term *= x / (a + n);
    sum += term;
    converged = std::fabs(term) < std::fabs(sum) * kEps;
  }
  if (!converged) fatmsg("No convergence in GSER.");
  return sum * std::exp(-x + a * std::log(x) - gammln(a));
}

double gcf(double a, double x) {
  // Far in the tail (a chi^2 near 1e155 and beyond, from data of that size)
  // the fraction's terms underflow and it would never meet its test, while
  // the factor in front already makes the result 0.
  const double t = -x + a * std::log(x) - gammln(a);
  if (t < -50.0) return 0.0;
  double a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, f = 1.0, gold = 0.0, g = 0.0;
  bool converged = false;
  for (int n = 1, nmax = maxiter(a); n <= nmax && !converged; ++n) {
    const double an = static_cast<double>(static_cast<float>(n));
    const double d = an - a;
    a0 = (a1 + a0 * d) * f;
    b0 = (b1 + b0 * d) * f;
    const double e = an * f;
    a1 = x * a0 + e * a1;
    b1 = x * b0 + e * b1;
    if (a1 != 0.0) {
      f = 1.0 / a1;
      g = b1 * f;
      converged = std::fabs((g - gold) / g) < kEps;
      gold = g;
    }
  }
  if (!converged) fatmsg("No convergence in GCF.");
  return std::exp(t) * g;
}

double gammln(double x) {
  static const double c[] = {76.18009173,   -86.50532033,    24.01409822,
                             -1.231739516,  0.00120858003, -0.00000536382};
  const double y = x - 1.0;
  double t = y + 5.5;
  t = (y + 0.5) * std::log(t) - t;
  double s = 1.0;
  for (int j = 0; j < 6; ++j) s += c[j] / (y + j + 1);
  return t + std::log(2.50662827465 * s);
}
