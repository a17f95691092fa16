// Numeric kernels of the orientation code against hand values and closed forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include "assign/mutinf.h"
#include "mervol/plot_fit.h"
#include "orientation/orinum.h"

namespace {

using namespace ori_math;

// Fatal messages go to standard output; the death tests read standard error.
template <class F>
void fatal(F f) {
  dup2(2, 1);
  f();
}

TEST(OriJacobi, DiagonalInputReturnsAtOnce) {
  double a[9] = {3.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 2.0};
  double d[3], v[9];
  int nrot = -1;
  jacobi(a, 3, 3, d, v, nrot);
  EXPECT_EQ(nrot, 0);
  EXPECT_EQ(d[0], 3.0);
  EXPECT_EQ(d[1], -1.0);
  EXPECT_EQ(d[2], 2.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i + 3 * j], i == j ? 1.0 : 0.0);
}

// A v_k = d_k v_k and V orthonormal, for a full symmetric matrix held in
// larger storage (order 4 in 5 x 5).
TEST(OriJacobi, ReconstructsSymmetricMatrix) {
  const int n = 4, np = 5;
  const double m[4][4] = {{4.0, 1.0, -2.0, 0.5}, {1.0, 2.0, 0.0, 1.0}, {-2.0, 0.0, 3.0, -1.5}, {0.5, 1.0, -1.5, -1.0}};
  std::vector<double> a(np * np, 99.0), v(np * np, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i + np * j] = m[i][j];
  double d[4];
  int nrot = 0;
  jacobi(a.data(), n, np, d, v.data(), nrot);
  EXPECT_GT(nrot, 0);
  double trace = 0.0, sum = 0.0;
  for (int k = 0; k < n; ++k) {
    trace += m[k][k], sum += d[k];
    for (int i = 0; i < n; ++i) {
      double av = 0.0;
      for (int j = 0; j < n; ++j) av += m[i][j] * v[j + np * k];
      EXPECT_NEAR(av, d[k] * v[i + np * k], 1e-12);
    }
    for (int l = 0; l < n; ++l) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += v[i + np * k] * v[i + np * l];
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
    }
  }
  EXPECT_NEAR(trace, sum, 1e-12);
  EXPECT_EQ(a[4 + np * 4], 99.0);  // storage beyond the order untouched
}

TEST(OriPearsn, HandValuesAndSignificance) {
  // n = 3 (df 1): prob = I_x(1/2, 1/2) = (2/pi) atan(1/|t|).
  const double x3[3] = {1.0, 2.0, 3.0}, y3[3] = {1.0, 3.0, 2.0};
  double r, prob, z;
  pearsn(x3, y3, 3, r, prob, z);
  EXPECT_NEAR(r, 0.5, 1e-15);
  const double t = 0.5 * std::sqrt(1.0 / 0.75);
  EXPECT_NEAR(prob, 2.0 / M_PI * std::atan(1.0 / t), 1e-7);
  EXPECT_NEAR(z, 0.5 * std::log(3.0), 1e-15);
  // n = 5: r = 6 / sqrt(60), two-sided p of t = 2.1213 with 3 degrees of freedom.
  const double x5[5] = {1, 2, 3, 4, 5}, y5[5] = {2, 4, 5, 4, 5};
  pearsn(x5, y5, 5, r, prob, z);
  EXPECT_NEAR(r, 6.0 / std::sqrt(60.0), 1e-15);
  EXPECT_NEAR(prob, 0.124027062657555, 1e-6);
}

TEST(OriPearsn, PerfectCorrelationGivesZeroProbability) {
  const double x[4] = {1.0, 2.0, 3.0, 4.0}, y[4] = {-2.0, -4.0, -6.0, -8.0};
  double r, prob, z;
  pearsn(x, y, 4, r, prob, z);
  EXPECT_EQ(r, -1.0);
  EXPECT_EQ(prob, 0.0);
  EXPECT_TRUE(std::isinf(z) && z < 0.0);
}

// Too few points or a constant list: r = 0 and no significance computed.
TEST(OriPearsn, DegenerateInputGivesZero) {
  const double x[4] = {1.0, 2.0, 3.0, 4.0}, c[4] = {5.0, 5.0, 5.0, 5.0};
  struct Case {
    const double *a, *b;
    int n;
  } cases[] = {{x, x, 2}, {x, c, 4}, {c, x, 4}, {x, x, 0}};
  for (const auto& k : cases) {
    double r = 9.0, prob = 9.0, z = 9.0;
    pearsn(k.a, k.b, k.n, r, prob, z);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(prob, 1.0);
    EXPECT_EQ(z, 0.0);
  }
}

TEST(OriBetai, ClosedForms) {
  EXPECT_EQ(betai(2.5, 0.5, 0.0), 0.0);
  EXPECT_EQ(betai(2.5, 0.5, 1.0), 1.0);
  EXPECT_NEAR(betai(1.0, 1.0, 0.3), 0.3, 1e-9);
  EXPECT_NEAR(betai(2.0, 3.0, 0.4), 0.5248, 1e-8);
  EXPECT_NEAR(betai(0.5, 0.5, 0.25), 2.0 / M_PI * std::asin(0.5), 1e-7);
  EXPECT_NEAR(betai(1.0, 0.5, 0.64), 1.0 - std::sqrt(0.36), 1e-7);
}

// Three routines of the same name, each with its own settings: the
// orientation one stops at 3e-7, the assignment one at machine precision.
TEST(OriBetai, KeptApartFromSameNamedRoutines) {
  const double a = 30.0, b = 20.0, x = 0.55;
  const double own = ori_math::betai(a, b, x), other = mutinf_class::betai(a, b, x);
  EXPECT_NEAR(own, other, 1e-6);
  EXPECT_NEAR(ori_math::betacf(a, b, x), mutinf_class::betacf(a, b, x), 1e-5);
  // The prefactor comes from the plotting layer's gammln.
  const double bt = std::exp(::gammln(a + b) - ::gammln(a) - ::gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
  EXPECT_EQ(own, bt * ori_math::betacf(a, b, x) / a);
}

TEST(OriBetaiDeathTest, FailuresAreFatal) {
  EXPECT_EXIT(fatal([&] { betai(1.0, 1.0, -0.1); }), testing::ExitedWithCode(1), "Argument out of range in betai.");
  EXPECT_EXIT(fatal([&] { betai(1.0, 1.0, 1.5); }), testing::ExitedWithCode(1), "Argument out of range in betai.");
  EXPECT_EXIT(fatal([&] { betacf(1.0e6, 1.0e6, 0.5); }), testing::ExitedWithCode(1), "No convergence in betacf.");
}

TEST(OriQromo, IntegratesEndPointSingularity) {
  int calls = 0;
  bool endhit = false;
  auto f = [&](double x) {
    ++calls;
    if (x <= 0.0 || x >= 1.0) endhit = true;
    return 1.0 / std::sqrt(x);
  };
  double ss = 0.0;
  qromo(f, 0.0, 1.0, ss, midpnt);
  // The extrapolation assumes a smooth integrand: with the square-root
  // singularity the 1e-7 test passes at stage 12, 1.3e-3 short of 2.
  EXPECT_NEAR(ss, 2.0, 2e-3);
  EXPECT_NEAR(ss, 1.9987077104192001, 1e-12);
  EXPECT_EQ(calls, 1 + 2 * (1 + 3 + 9 + 27 + 81 + 243 + 729 + 2187 + 6561 + 19683 + 59049));
  EXPECT_FALSE(endhit);
  double poly = 0.0;
  qromo([](double x) { return 3.0 * x * x; }, -1.0, 2.0, poly, midpnt);
  EXPECT_NEAR(poly, 9.0, 1e-9);
}

TEST(OriMidpnt, StagesTriplePoints) {
  std::vector<double> xs;
  auto f = [&](double x) {
    xs.push_back(x);
    return x;
  };
  double s = 0.0;
  midpnt(f, 0.0, 3.0, s, 1);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_EQ(xs[0], 1.5);
  EXPECT_EQ(s, 4.5);
  xs.clear();
  midpnt(f, 0.0, 3.0, s, 2);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_DOUBLE_EQ(xs[0], 0.5);
  EXPECT_DOUBLE_EQ(xs[1], 2.5);
  EXPECT_DOUBLE_EQ(s, 4.5);
  xs.clear();
  midpnt(f, 0.0, 3.0, s, 3);
  EXPECT_EQ(xs.size(), 6u);
  EXPECT_DOUBLE_EQ(s, 4.5);
}

TEST(OriPolint, ExactForPolynomialAndErrorEstimate) {
  const double xa[4] = {0.0, 1.0, 2.0, 4.0};
  double ya[4];
  for (int i = 0; i < 4; ++i) ya[i] = 2.0 - xa[i] + 0.5 * xa[i] * xa[i] * xa[i];
  double y, dy;
  polint(xa, ya, 4, 3.0, y, dy);
  EXPECT_NEAR(y, 2.0 - 3.0 + 13.5, 1e-12);
  polint(xa, ya, 4, 1.0, y, dy);  // a tabulated point
  EXPECT_NEAR(y, ya[1], 1e-12);
}

TEST(OriPolintDeathTest, EqualAbscissasAreFatal) {
  const double xa[3] = {0.0, 1.0, 1.0}, ya[3] = {1.0, 2.0, 3.0};
  double y, dy;
  EXPECT_EXIT(fatal([&] { polint(xa, ya, 3, 0.5, y, dy); }), testing::ExitedWithCode(1), "Failure in polint.");
}

TEST(OriQromoDeathTest, TooManyStepsIsFatal) {
  // A function without a smooth integral never passes the extrapolation test.
  auto noise = [](double x) { return std::fmod(std::fabs(std::sin(x * 12345.678)) * 1e4, 1.0) - 0.5; };
  double ss;
  EXPECT_EXIT(fatal([&] { qromo(noise, 0.0, 1.0, ss, midpnt); }), testing::ExitedWithCode(1), "Too many steps in qromo.");
}

// The same integration for callers that refuse their own work: false where
// qromo ends the program, true with the integral where it returns.
TEST(OriQromo, ConvergedReportsInsteadOfEnding) {
  auto noise = [](double x) { return std::fmod(std::fabs(std::sin(x * 12345.678)) * 1e4, 1.0) - 0.5; };
  double ss = 0.0;
  EXPECT_FALSE(qromo_converged(noise, 0.0, 1.0, ss, midpnt));
  EXPECT_TRUE(qromo_converged([](double x) { return 3.0 * x * x; }, -1.0, 2.0, ss, midpnt));
  EXPECT_NEAR(ss, 9.0, 1e-9);
}

TEST(OriEllf, CompleteIntegralAndHandValues) {
  EXPECT_NEAR(ellf(M_PI / 2.0, 0.0), M_PI / 2.0, 1e-9);
  EXPECT_NEAR(ellf(M_PI / 2.0, 0.5), 1.6857503548125961, 1e-9);
  EXPECT_NEAR(ellf(M_PI / 2.0, 1.0 / std::sqrt(2.0)), 1.8540746773013719, 1e-9);
  EXPECT_NEAR(ellf(0.7, 0.0), 0.7, 1e-9);
  EXPECT_NEAR(ellf(0.7, 1.0), std::atanh(std::sin(0.7)), 1e-9);
  EXPECT_NEAR(rf(1.0, 1.0, 1.0), 1.0, 1e-14);
  EXPECT_NEAR(rf(0.0, 1.0, 2.0), 1.3110287771460599, 1e-9);
}

TEST(OriEllfDeathTest, InvalidArgumentsAreFatal) {
  EXPECT_EXIT(fatal([&] { rf(0.0, 0.0, 1.0); }), testing::ExitedWithCode(1), "Invalid arguments in rf.");
  EXPECT_EXIT(fatal([&] { rf(-1.0, 1.0, 1.0); }), testing::ExitedWithCode(1), "Invalid arguments in rf.");
  EXPECT_EXIT(fatal([&] { rf(1.0, 1.0, 1e38); }), testing::ExitedWithCode(1), "Invalid arguments in rf.");
}

double quad(const double* p) { return 1.0 + (p[0] - 1.0) * (p[0] - 1.0) + 2.0 * (p[1] + 2.0) * (p[1] + 2.0); }

// Simplex of three vertices in storage of 4 rows by 3 columns.
void startsimplex(double* p, double* y, int mp) {
  const double v[3][2] = {{0.0, 0.0}, {2.0, 0.5}, {-1.0, 1.0}};
  for (int i = 0; i < 3; ++i) {
    p[i] = v[i][0], p[i + mp] = v[i][1];
    y[i] = quad(&v[i][0]);
  }
}

TEST(OriAmoeba, FindsMinimumOfQuadratic) {
  const int mp = 4;
  double p[mp * 3] = {}, y[mp] = {};
  startsimplex(p, y, mp);
  int iter = -5;
  int evals = 0;
  auto f = [&](const double* q) {
    ++evals;
    return quad(q);
  };
  amoeba(p, y, mp, 3, 2, 1e-12, f, iter);
  EXPECT_NEAR(p[0], 1.0, 1e-5);
  EXPECT_NEAR(p[mp], -2.0, 1e-5);
  EXPECT_NEAR(y[0], 1.0, 1e-11);
  for (int i = 1; i < 3; ++i) EXPECT_LE(y[0], y[i]);
  EXPECT_GT(iter, 0);
  EXPECT_LT(iter, 10000);
  EXPECT_LE(iter, evals);
}

TEST(OriAmoeba, StopsSilentlyAtEvaluationLimit) {
  const int mp = 3;
  double p[mp * 2] = {}, y[mp] = {};
  startsimplex(p, y, mp);
  int iter = 0;
  amoeba(p, y, mp, 2, 2, -1.0, quad, iter);  // a tolerance no simplex reaches
  EXPECT_GE(iter, 10000);
  EXPECT_LT(iter, 10004);
  for (int i = 1; i < 3; ++i) EXPECT_LE(y[0], y[i]);
  EXPECT_NEAR(p[0], 1.0, 1e-6);
}

// A quadratic whose values carry a deterministic scatter of about 1e-9 (as an
// objective computed by integrals that settle to a relative accuracy): the
// plain test at ftol 1e-15 fires only when the simplex has shrunk to points
// that no longer differ; with the values' accuracy the search ends sooner,
// near the minimum, its values within that accuracy.
TEST(OriAmoeba, EndsWhenValuesAgreeWithinTheirAccuracy) {
  const auto noisy = [](const double* q) {
    const double h = std::sin(q[0] * 12345.678 + q[1] * 98765.4321) * 1e-9;
    return quad(q) + h;
  };
  const int mp = 3;
  double p[mp * 2] = {}, y[mp] = {};
  startsimplex(p, y, mp);
  int iter = 0;
  amoeba(p, y, mp, 2, 2, 1e-15, noisy, iter);
  const int plain = iter;
  startsimplex(p, y, mp);
  iter = 0;
  amoeba(p, y, mp, 2, 2, 1e-15, noisy, iter, [](double) { return 2e-9; });
  EXPECT_LT(iter, plain);
  for (int i = 1; i < 3; ++i) EXPECT_LE(std::fabs(y[i] - y[0]), 4e-9);
  // Within the square root of the accuracy of the minimum (1, -2).
  EXPECT_NEAR(p[0], 1.0, 1e-3);
  EXPECT_NEAR(p[mp], -2.0, 1e-3);
}

TEST(OriAmebsa, ColdAnnealingFindsMinimumAndTracksBest) {
  const int mp = 3;
  double p[mp * 2] = {}, y[mp] = {};
  startsimplex(p, y, mp);
  double pb[2] = {0.0, 0.0}, yb = 1e30;
  ambsa.idum = -7;
  int iter = 2000;
  amebsa(p, y, mp, 2, 2, pb, yb, 1e-12, quad, iter, 1e-6);
  EXPECT_NEAR(pb[0], 1.0, 1e-3);
  EXPECT_NEAR(pb[1], -2.0, 1e-3);
  EXPECT_NEAR(yb, quad(pb), 1e-15);
  EXPECT_LE(yb, y[0]);
  EXPECT_EQ(ambsa.tt, -1e-6);
}

TEST(OriAmebsa, BudgetEndsTheSearch) {
  const int mp = 3;
  double p[mp * 2] = {}, y[mp] = {};
  startsimplex(p, y, mp);
  double pb[2] = {}, yb = 1e30;
  ambsa.idum = -3;
  int iter = 10;
  amebsa(p, y, mp, 2, 2, pb, yb, -1.0, quad, iter, 0.5);
  EXPECT_LT(iter, 0);
  EXPECT_LT(yb, 1e30);
}

}  // namespace
