// The minimisers: cgmin and congrd on a quadratic and on the Rosenbrock
// function, their stop modes and status codes, the line search's exit codes
// and bound, the BFGS product, the diagonal update and the summary values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "structure/minimize.h"

namespace {

// Every evaluation is logged so that tests can count them and find the best.
struct Log {
  int calls = 0;
  double fmin = 1e300;
  std::vector<double> xmin, xlast;
  int abortat = 0;  // call number that sets mode -5
  void reset() { *this = Log(); }
  void note(int n, const double* x, double f) {
    ++calls;
    xlast.assign(x, x + n);
    if (f < fmin) fmin = f, xmin = xlast;
  }
};
Log lg;

// Weighted quadratic sum a_i (x_i - c_i)^2 with a_i = i+1, c_i = 0.5*i - 1.
void quad(int& mode, int n, const double* x, double& f, double* g) {
  f = 0.0;
  for (int i = 0; i < n; ++i) {
    double a = i + 1.0, c = 0.5 * i - 1.0;
    f += a * (x[i] - c) * (x[i] - c);
    g[i] = 2.0 * a * (x[i] - c);
  }
  lg.note(n, x, f);
  if (lg.calls == lg.abortat) mode = -5;
}

void rosen(int& mode, int n, const double* x, double& f, double* g) {
  (void)n;
  double a = x[1] - x[0] * x[0], b = 1.0 - x[0];
  f = 100.0 * a * a + b * b;
  g[0] = -400.0 * a * x[0] - 2.0 * b;
  g[1] = 200.0 * a;
  lg.note(2, x, f);
  if (lg.calls == lg.abortat) mode = -5;
}

// f = 0 and g = 0 everywhere.
void flatzero(int&, int n, const double* x, double& f, double* g) {
  f = 0.0;
  std::fill(g, g + n, 0.0);
  lg.note(n, x, f);
}

// Linear descent f = -x along one variable.
void line(int&, int, const double* x, double& f, double* g) {
  f = -x[0];
  g[0] = -1.0;
  lg.note(1, x, f);
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// ---- cgmin ----

TEST(Cgmin, QuadraticConvergesWithGradtl) {
  lg.reset();
  const int n = 6;
  std::vector<double> x(n, 0.0), g(n);
  double f = 0.0;
  int mode = -1, m = 2;
  quad(m, n, x.data(), f, g.data());
  cgmin(n, x.data(), g.data(), f, 500, 0.2 * f, 100, false, mode, quad);
  EXPECT_EQ(mode, 0);
  EXPECT_LE(dot(g, g), 1e-5);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], 0.5 * i - 1.0, 2e-3);
  EXPECT_LT(lg.calls, 60);
  // The best point comes back, with its own value and gradient.
  EXPECT_EQ(f, lg.fmin);
  EXPECT_EQ(x, lg.xmin);
}

// An evaluator that ends the run (a negative mode) at evaluation N gets
// back the best point of the N-1 before it: the point a run limited to N-1
// evaluations returns. At a restart's first evaluation x is left as given.
TEST(Cgmin, AnEvaluatorEndingTheRunLeavesTheBestPointBefore) {
  for (int at : {2, 3, 7, 15}) {
    SCOPED_TRACE(at);
    std::vector<double> x(2, -1.2), g(2), xr(2, -1.2), gr(2);
    double f = 0.0, fr = 0.0;
    int m = 2, mode = 0, moder = 0;
    lg.reset();
    rosen(m, 2, xr.data(), fr, gr.data());
    cgmin(2, xr.data(), gr.data(), fr, at - 1, 0.2 * fr, 100, false, moder, rosen);
    ASSERT_EQ(lg.calls, at - 1);
    lg.reset();
    lg.abortat = at;
    rosen(m, 2, x.data(), f, g.data());
    cgmin(2, x.data(), g.data(), f, 1000, 0.2 * f, 100, false, mode, rosen);
    EXPECT_EQ(mode, -5);
    EXPECT_EQ(lg.calls, at);
    EXPECT_EQ(x, xr);
    EXPECT_EQ(f, fr);
    EXPECT_EQ(g, gr);
  }
  std::vector<double> x = {0.3, 0.4}, g(2);
  double f = 0.0;
  int mode = 0;
  lg.reset();
  lg.abortat = 1;
  cgmin(2, x.data(), g.data(), f, 100, 1.0, 100, true, mode, rosen);
  EXPECT_EQ(mode, -5);
  EXPECT_EQ(x, (std::vector<double>{0.3, 0.4}));
}

TEST(Cgmin, RosenbrockStopModes) {
  struct Case {
    int limit, flat, mode;
  } cases[] = {{5000, 1000, 0}, {7, 100, 1}, {5000, 3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    lg.reset();
    std::vector<double> x = {-1.2, 1.0}, g(2);
    double f = 0.0;
    int mode = -1, m = 2;
    rosen(m, 2, x.data(), f, g.data());
    lg.calls = 1;
    cgmin(2, x.data(), g.data(), f, c.limit, 0.2 * f, c.flat, false, mode, rosen);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(f, lg.fmin);
    EXPECT_EQ(x, lg.xmin);
    if (c.mode == 0) {
      EXPECT_NEAR(x[0], 1.0, 1e-2);
      EXPECT_NEAR(x[1], 1.0, 2e-2);
      EXPECT_LE(dot(g, g), 1e-5);
    }
    if (c.mode == 1) {
      EXPECT_EQ(lg.calls, c.limit);  // the start counts as the first
    }
    EXPECT_LE(lg.calls, c.limit);
  }
}

TEST(Cgmin, ZeroGradientReturnsAtOnce) {
  for (bool restart : {false, true}) {
    lg.reset();
    std::vector<double> x = {0.3, -0.2}, g(2, 0.0);
    double f = 0.0;
    int mode = -1;
    cgmin(2, x.data(), g.data(), f, 100, 1.0, 10, restart, mode, flatzero);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(lg.calls, restart ? 1 : 0);
    EXPECT_EQ(x, (std::vector<double>{0.3, -0.2}));
  }
}

TEST(Cgmin, CallLimitOneAndNoVariables) {
  lg.reset();
  std::vector<double> x = {-1.2, 1.0}, g(2);
  double f = 0.0;
  int mode = -1, m = 2;
  rosen(m, 2, x.data(), f, g.data());
  std::vector<double> g0 = g;
  double f0 = f;
  cgmin(2, x.data(), g.data(), f, 1, 0.2 * f, 100, false, mode, rosen);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(lg.calls, 1);
  EXPECT_EQ(x, (std::vector<double>{-1.2, 1.0}));
  EXPECT_EQ(f, f0);
  EXPECT_EQ(g, g0);
  // With the restart flag the start is evaluated afresh and is the one call.
  cgmin(2, x.data(), g.data(), f, 1, 0.2 * f, 100, true, mode, rosen);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(lg.calls, 2);
  double fz = 0.0;
  cgmin(0, nullptr, nullptr, fz, 10, 1.0, 10, false, mode, quad);
  EXPECT_EQ(mode, 0);
}

TEST(Cgmin, FlatWindowOfOneStopsAtFirstPoorStep) {
  lg.reset();
  std::vector<double> x = {-1.2, 1.0}, g(2);
  double f = 0.0;
  int mode = -1, m = 2;
  rosen(m, 2, x.data(), f, g.data());
  lg.calls = 1;
  std::vector<double> fs;
  cgmin(2, x.data(), g.data(), f, 1000, 0.2 * f, 1, false, mode, rosen);
  EXPECT_EQ(mode, 6);
  EXPECT_LT(lg.calls, 1000);
  EXPECT_EQ(f, lg.fmin);
}

TEST(Cgmin, OvershootingFirstStepThenZeroOfSlopeModel) {
  // f = (x+1)^2 from x = 0 with an expected decrease of 8: the first trial
  // point x = -4 is worse and bounds the bracket at step 2; the slope model
  // then puts the second one at the minimum, where the gradient vanishes.
  lg.reset();
  std::vector<double> x = {0.0}, g = {2.0};
  double f = 1.0;
  int mode = -1;
  cgmin(1, x.data(), g.data(), f, 100, 8.0, 100, false, mode, quad);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(lg.calls, 2);
  EXPECT_EQ(lg.xmin, (std::vector<double>{-1.0}));
  EXPECT_EQ(x[0], -1.0);
  EXPECT_EQ(f, 0.0);
}

// ---- linsea ----

struct Ls {
  std::vector<double> x0, p, x, gb, gw;
  double t = 1.0, f = 0.0, gp = 0.0;
  int code = 0, nfev = 0;
  // One line search from x0 along p with bound tb and first step t.
  void run(Evaluator ev, std::vector<double> start, std::vector<double> dir, double first, double tb) {
    x0 = std::move(start), p = std::move(dir);
    int n = int(x0.size());
    x.assign(n, 0.0), gb.assign(n, 0.0), gw.assign(n, 0.0);
    std::vector<double> g0(n);
    int m = 2;
    ev(m, n, x0.data(), f, g0.data());
    gp = dot(g0, p);
    lg.reset();
    t = first;
    nfev = 0;
    linsea(ev, n, tb, tb, 1e-14, std::sqrt(dot(p, p)), std::sqrt(dot(x0, x0)), p.data(), t, f, gp, gb.data(),
           x.data(), code, nfev, gw.data(), x0.data());
  }
};

TEST(Linsea, ExitCodes) {
  Ls a;
  // Code 1: along -g = (-2, -2, 0) the quadratic has its minimum at step 0.2.
  a.run(quad, {0.0, 0.0, 0.0}, {-2.0, -2.0, 0.0}, 0.5, 1e6);
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.nfev, lg.calls);
  EXPECT_LE(std::fabs(a.gp), 0.9 * 8.0);  // the slope fell from -8
  EXPECT_LT(a.f, 1.5);
  EXPECT_EQ(a.f, lg.fmin);
  EXPECT_EQ(a.x, lg.xmin);
  for (std::size_t i = 0; i < a.x.size(); ++i) EXPECT_DOUBLE_EQ(a.x[i], a.t * a.p[i]);
  // Code 2: the bound 0.05 lies short of the minimum; the first step beyond
  // it is replaced by the bound, which is better and ends the search.
  a.run(quad, {0.0, 0.0, 0.0}, {-2.0, -2.0, 0.0}, 5.0, 0.05);
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.t, 0.05);
  EXPECT_EQ(lg.calls, 1);
  EXPECT_DOUBLE_EQ(lg.xlast[0], -0.1);
  EXPECT_DOUBLE_EQ(a.f, 0.9 * 0.9 + 2.0 * 0.4 * 0.4);
  // Code 3: the linear descent never meets the slope test in 15 steps.
  a.run(line, {0.0}, {1.0}, 1e-20, 1e300);
  EXPECT_EQ(a.code, 3);
  EXPECT_EQ(a.nfev, 15);
  EXPECT_EQ(a.f, -a.t);
  // Code 7: not downhill; no evaluation, step 0, x at the start.
  a.run(quad, {0.0, 0.0, 0.0}, {2.0, 0.0, -12.0}, 0.5, 1e6);
  EXPECT_EQ(a.code, 7);
  EXPECT_EQ(a.nfev, 0);
  EXPECT_EQ(lg.calls, 0);
  EXPECT_EQ(a.t, 0.0);
  EXPECT_EQ(a.x, a.x0);
}

TEST(Linsea, NoTrialStepBeyondTheBound) {
  for (double tb : {0.05, 0.2, 1.0, 30.0}) {
    Ls a;
    a.run(rosen, {-1.2, 1.0}, {1.0, 0.3}, 0.7, tb);
    SCOPED_TRACE(tb);
    EXPECT_GE(a.code, 1);
    EXPECT_LE(a.code, 3);
    EXPECT_LE(a.t, tb);
    EXPECT_LE(a.nfev, 15);
  }
}

TEST(Linsea, EvaluatorAbort) {
  Ls a;
  std::vector<double> x0 = {-1.2, 1.0}, p = {1.0, 0.3};
  int n = 2;
  a.x.assign(2, 0.0), a.gb.assign(2, 0.0), a.gw.assign(2, 0.0);
  std::vector<double> g0(2);
  int m = 2;
  lg.reset();
  rosen(m, n, x0.data(), a.f, g0.data());
  lg.abortat = 2;  // the first trial point
  a.gp = dot(g0, p);
  a.t = 0.1;
  linsea(rosen, n, 10.0, 10.0, 1e-14, std::sqrt(dot(p, p)), std::sqrt(dot(x0, x0)), p.data(), a.t, a.f, a.gp,
         a.gb.data(), a.x.data(), a.code, a.nfev, a.gw.data(), x0.data());
  EXPECT_EQ(a.code, -5);
  EXPECT_EQ(a.nfev, 1);
  EXPECT_EQ(a.x, lg.xlast);
}

// ---- congrd ----

TEST(Congrd, StatusEightAndThree) {
  lg.reset();
  std::vector<double> x = {0.3, -0.2}, g(2, 1.0);
  double f = 1.0;
  int it = -1, status = -1;
  congrd(2, flatzero, 1e-10, 100, it, f, g.data(), x.data(), status);
  EXPECT_EQ(status, 8);
  EXPECT_EQ(lg.calls, 1);
  EXPECT_EQ(it, 0);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(g, (std::vector<double>{0.0, 0.0}));
  lg.reset();
  x = {-1.2, 1.0};
  congrd(2, rosen, 1e-10, 0, it, f, g.data(), x.data(), status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(lg.calls, 1);
  EXPECT_EQ(it, 0);
  EXPECT_DOUBLE_EQ(f, 24.2);
  EXPECT_EQ(x, (std::vector<double>{-1.2, 1.0}));
}

TEST(Congrd, ConvergesOnQuadraticAndRosenbrock) {
  lg.reset();
  const int n = 8;
  std::vector<double> x(n, 3.0), g(n);
  double f = 0.0;
  int it = 0, status = -1;
  congrd(n, quad, 1e-12, 200, it, f, g.data(), x.data(), status);
  EXPECT_EQ(status, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], 0.5 * i - 1.0, 1e-5);
  EXPECT_LT(f, 1e-9);
  EXPECT_LT(it, 200);
  lg.reset();
  x = {-1.2, 1.0};
  g.assign(2, 0.0);
  congrd(2, rosen, 1e-12, 500, it, f, g.data(), x.data(), status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(x[0], 1.0, 1e-4);
  EXPECT_NEAR(x[1], 1.0, 2e-4);
  EXPECT_LT(f, 1e-8);
  EXPECT_LT(it, 200);
  // The returned point is the last accepted one, with its value and gradient.
  int m = 2;
  double fx = 0.0;
  std::vector<double> gx(2);
  rosen(m, 2, x.data(), fx, gx.data());
  EXPECT_EQ(f, fx);
  EXPECT_EQ(g, gx);
}

TEST(Congrd, EvaluatorAbortEndsWithItsMode) {
  lg.reset();
  lg.abortat = 4;
  std::vector<double> x = {-1.2, 1.0}, g(2);
  double f = 0.0;
  int it = 0, status = 0;
  congrd(2, rosen, 1e-12, 500, it, f, g.data(), x.data(), status);
  EXPECT_EQ(status, -5);
  EXPECT_GE(it, 1);
  EXPECT_EQ(lg.calls, 4);
  EXPECT_EQ(x, lg.xlast);
}

// ---- bfgs and upscal ----

TEST(Bfgs, MatchesExplicitMatrixProduct) {
  const int n = 4;
  double H[n][n] = {{2.0, 0.3, 0.0, -0.1}, {0.3, 1.5, 0.2, 0.0}, {0.0, 0.2, 1.0, 0.4}, {-0.1, 0.0, 0.4, 3.0}};
  std::vector<double> s = {0.4, -0.3, 0.2, 0.7}, y = {1.1, -0.2, 0.5, 1.9}, v = {-0.6, 0.8, 0.1, 0.3};
  for (double gamma : {1.0, 0.7}) {
    SCOPED_TRACE(gamma);
    std::vector<double> hv(n, 0.0), hy(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) hv[i] += H[i][j] * v[j], hy[i] += H[i][j] * y[j];
    double ys = dot(y, s), rho = 1.0 / ys;
    // (I - rho s y') (gamma H) (I - rho y s') + rho s s'
    double A[n][n], B[n][n], U[n][n];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) A[i][j] = (i == j) - rho * s[i] * y[j];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        B[i][j] = 0.0;
        for (int k = 0; k < n; ++k) B[i][j] += A[i][k] * gamma * H[k][j];
      }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        U[i][j] = rho * s[i] * s[j];
        for (int k = 0; k < n; ++k) U[i][j] += B[i][k] * A[j][k];
      }
    std::vector<double> want(n, 0.0), out(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) want[i] += U[i][j] * v[j];
    bfgs(n, gamma, s.data(), hv.data(), hy.data(), ys, dot(y, hy), dot(v, s), dot(v, hy), out.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], want[i], 1e-13);
    // The result may overwrite hv.
    bfgs(n, gamma, s.data(), hv.data(), hy.data(), ys, dot(y, hy), dot(v, s), dot(v, hy), hv.data());
    EXPECT_EQ(hv, out);
  }
}

TEST(Upscal, UpdateKeepsNegativeEntryAndCapsRatio) {
  // a = t*(y.p) = 2*1 = 2, b = gprev.p = -1: v = y^2/2 - gprev^2 + dold.
  std::vector<double> p = {1.0, 0.0, 0.0}, y = {1.0, 0.0, 2.0}, gp = {-1.0, 0.0, 3.0}, dold = {1.0, 2.0, 3.0};
  std::vector<double> d(3);
  upscal(3, d.data(), dold.data(), 2.0, p.data(), y.data(), gp.data());
  EXPECT_DOUBLE_EQ(d[0], 0.5);  // 0.5 - 1 + 1
  EXPECT_DOUBLE_EQ(d[1], 2.0);  // unchanged
  EXPECT_DOUBLE_EQ(d[2], 3.0);  // 2 - 9 + 3 < 0: the old value stays
  // In place, with a change of zero (y = 0 and gprev = 0 apart from the
  // first entry, whose two terms cancel) and entries spanning more than the
  // allowed ratio: the power brings the ratio down to the limit.
  const double limit = double(0.01f) / (std::sqrt(3.0) * double(2e-16f));
  std::vector<double> y0 = {1e-8, 0.0, 0.0}, g0 = {-1e-8, 0.0, 0.0}, wide = {1.0, 1e8, 1e15};
  upscal(3, wide.data(), wide.data(), 1.0, p.data(), y0.data(), g0.data());
  EXPECT_NEAR(wide[2] / wide[0], limit, 1e-9 * limit);
  EXPECT_DOUBLE_EQ(wide[0], 1.0);
  EXPECT_NEAR(std::log(wide[1]) / std::log(wide[2]), 8.0 / 15.0, 1e-12);
  // Entries below largest * 2e-16 are first raised to that value; the power
  // then uses the ratio found before, so the final ratio stays below the limit.
  std::vector<double> tiny = {1e-30, 1.0, 1e3};
  upscal(3, tiny.data(), tiny.data(), 1.0, p.data(), y0.data(), g0.data());
  double e = std::log(limit) / std::log(1e33);
  EXPECT_NEAR(tiny[0], std::pow(1e3 * double(2e-16f), e), 1e-12);
  EXPECT_DOUBLE_EQ(tiny[1], 1.0);
  EXPECT_NEAR(tiny[2], std::pow(1e3, e), 1e-9);
  EXPECT_LT(tiny[2] / tiny[0], limit);
}

// ---- summary values ----

// The bounds 0.1 and 999.99 are single-precision constants, so the double
// values 0.1 and 999.99 themselves lie outside the fixed-point range.

TEST(Minval, Formats) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.0, "      0"},      {-0.0, "      0"},      {-3.0, "      <"},      {5e-10, "      <"},
               {1e-9, " 1.0E-9"},       {0.05, " 5.0E-2"},       {0.0999, " 1.0E-1"},      {0.1, " 1.0E-1"},
               {12.5, "  12.50"},       {999.99, " 1.0E+3"},     {999.995, " 1.0E+3"},     {1234.5, " 1.2E+3"},
               {9.4e9, " 9.4E+9"},      {9.96e9, "1.0E+10"},     {3e10, "3.0E+10"},        {1e-10, "      <"},
               {0.09, " 9.0E-2"},       {100.0, " 100.00"},     {0.11, "   0.11"},
               {999.98, " 999.98"},     {2.5e123, "2.5+123"}};
  for (const Case& c : cases) EXPECT_EQ(minval(c.v), c.text) << c.v;
}

}  // namespace
