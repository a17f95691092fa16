// The least-squares fit and the gamma functions, checked against hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mervol/plot_fit.h"

namespace {

TEST(PlotFit, GammaFunctions) {
  EXPECT_NEAR(gammq(1.0, 1.0), std::exp(-1.0), 1e-6);
  EXPECT_NEAR(gammq(1.0, 3.0), std::exp(-3.0), 1e-6);
  EXPECT_EQ(gammq(2.0, 0.0), 1.0);
  EXPECT_NEAR(gammq(0.5, 2.0), std::erfc(std::sqrt(2.0)), 1e-6);
  EXPECT_NEAR(gammln(5.0), std::log(24.0), 1e-9);
  EXPECT_NEAR(gammln(1.0), 0.0, 1e-9);
  EXPECT_NEAR(gammln(0.5), 0.5 * std::log(M_PI), 1e-9);
  EXPECT_NEAR(gser(1.0, 1.0) + gcf(1.0, 1.0), 1.0, 1e-6);
}

// A chi^2 of data near 1e100 or beyond lies far in the tail: Q is 0, and
// the continued fraction is not left to run out of steps.
TEST(PlotFit, GammaFarTailIsZero) {
  for (double x : {1e3, 1e20, 1e155, 1e200, 1e300}) {
    EXPECT_EQ(gammq(19.0, x), 0.0) << x;
    EXPECT_EQ(gcf(0.5, x), 0.0) << x;
  }
  EXPECT_NEAR(gammq(19.0, 40.0), 8.0304068e-5, 1e-10);  // e^-x sum_{k<19} x^k/k!
}

TEST(PlotFitDeathTest, IllegalGammaArgumentIsFatal) {
  EXPECT_DEATH(gammq(1.0, -1.0), "");
  EXPECT_DEATH(gammq(0.0, 1.0), "");
}

// Basis columns 1 and x (and x again) at x = 0..n-1.
std::vector<double> basis(int n, int m) {
  std::vector<double> f(static_cast<size_t>(n) * m);
  for (int i = 0; i < n; ++i) {
    f[i] = 1.0;
    for (int k = 1; k < m; ++k) f[i + static_cast<size_t>(k) * n] = i;
  }
  return f;
}

TEST(PlotFit, ExactLineUnweighted) {
  const int n = 5;
  std::vector<double> x(n), y(n), sig(n, 0.0);
  for (int i = 0; i < n; ++i) x[i] = i, y[i] = 2.0 + 3.0 * i;
  const std::vector<double> f = basis(n, 2);
  double a[2], da[2], chisq = -1, q = -1;
  ASSERT_TRUE(gfit(x.data(), y.data(), sig.data(), n, f.data(), n, 2, a, da, chisq, q));
  EXPECT_NEAR(a[0], 2.0, 1e-12);
  EXPECT_NEAR(a[1], 3.0, 1e-12);
  EXPECT_NEAR(chisq, 0.0, 1e-20);
  EXPECT_NEAR(q, 1.0, 1e-12);
  EXPECT_NEAR(da[0], 0.0, 1e-9);
  EXPECT_NEAR(da[1], 0.0, 1e-9);
}

TEST(PlotFit, WeightedLineWithScatter) {
  // y = 1, 3, 2 at x = 0, 1, 2 with sigma 1: slope 0.5, intercept 1.5,
  // residuals -0.5, 1, -0.5, chi^2 1.5, errors from the covariance alone.
  const double x[] = {0, 1, 2}, y[] = {1, 3, 2}, sig[] = {1, 1, 1};
  const std::vector<double> f = basis(3, 2);
  double a[2], da[2], chisq, q;
  ASSERT_TRUE(gfit(x, y, sig, 3, f.data(), 3, 2, a, da, chisq, q));
  EXPECT_NEAR(a[0], 1.5, 1e-12);
  EXPECT_NEAR(a[1], 0.5, 1e-12);
  EXPECT_NEAR(chisq, 1.5, 1e-12);
  EXPECT_NEAR(q, std::erfc(std::sqrt(0.75)), 1e-6);  // Q(1/2, chi^2/2)
  EXPECT_NEAR(da[0], std::sqrt(5.0 / 6.0), 1e-12);
  EXPECT_NEAR(da[1], std::sqrt(0.5), 1e-12);
}

TEST(PlotFit, IdenticalBasisColumnsGiveTheMinimumNormSplit) {
  const int n = 4;
  std::vector<double> x(n), y(n), sig(n, -1.0);
  for (int i = 0; i < n; ++i) x[i] = i, y[i] = 2.0 + 3.0 * i;
  const std::vector<double> f = basis(n, 3);
  double a[3], da[3], chisq, q;
  ASSERT_TRUE(gfit(x.data(), y.data(), sig.data(), n, f.data(), n, 3, a, da, chisq, q));
  EXPECT_NEAR(a[0], 2.0, 1e-9);
  EXPECT_NEAR(a[1], 1.5, 1e-9);
  EXPECT_NEAR(a[2], 1.5, 1e-9);
  for (double e : da) EXPECT_TRUE(std::isfinite(e));
}

TEST(PlotFit, AsManyParametersAsRows) {
  const double x[] = {0, 1}, y[] = {2, 5}, sig[] = {0.5, 0.5};
  const std::vector<double> f = basis(2, 2);
  double a[2], da[2], chisq, q;
  ASSERT_TRUE(gfit(x, y, sig, 2, f.data(), 2, 2, a, da, chisq, q));
  EXPECT_NEAR(a[0], 2.0, 1e-12);
  EXPECT_NEAR(a[1], 3.0, 1e-12);
  EXPECT_EQ(q, 1.0);
  // Not scaled by the scatter: sigma 0.5 through the exact solution.
  EXPECT_NEAR(da[0], 0.5, 1e-12);
  EXPECT_NEAR(da[1], std::sqrt(0.5), 1e-12);
}

TEST(PlotFit, ZeroDeviationInAWeightedFitIsRefused) {
  const double x[] = {0, 1, 2}, y[] = {1, 3, 2}, sig[] = {1, 0, 1};
  const std::vector<double> f = basis(3, 2);
  double a[2] = {7, 7}, da[2] = {7, 7}, chisq = 7, q = 7;
  EXPECT_FALSE(gfit(x, y, sig, 3, f.data(), 3, 2, a, da, chisq, q));
  EXPECT_EQ(a[0], 7.0);
  EXPECT_EQ(chisq, 7.0);
}

}  // namespace

// Fits without a finite solution fail and leave every output as it was:
// weighted values that overflow (1e308 / 0.1). A basis of 1e308 values has
// a solution (exact least squares: a1 = 28/11, a2 = -20/11 * 1e-309,
// chi^2 = 54/11). An unweighted fit of the huge y values still has finite
// coefficients and an infinite chi^2.
TEST(PlotFit, FitsWithoutFiniteSolutionFailAndKeepTheOutputs) {
  const double x[] = {1, 2, 3, 4}, y[] = {1e308, -1e308, 1e308, 5}, sig[] = {0.1, 0.1, 0.1, 0.1};
  const std::vector<double> f = basis(4, 2);
  const std::vector<double> huge = {1, 1, 1, 1, 1e308, -1e308, 1e308, 5};
  const double small[] = {1, 2, 3, 4}, none[] = {0, 0, 0, 0};
  double a[2] = {7, 7}, da[2] = {7, 7}, chisq = 7, q = 7;
  EXPECT_FALSE(gfit(x, y, sig, 4, f.data(), 4, 2, a, da, chisq, q));
  for (const double v : {a[0], a[1], da[0], da[1], chisq, q}) EXPECT_EQ(v, 7.0);
  ASSERT_TRUE(gfit(x, small, none, 4, huge.data(), 4, 2, a, da, chisq, q));
  EXPECT_NEAR(a[0], 28.0 / 11.0, 1e-12);
  EXPECT_NEAR(a[1] * 1e308 * 10.0, -20.0 / 11.0, 1e-9);
  EXPECT_NEAR(chisq, 54.0 / 11.0, 1e-12);
  ASSERT_TRUE(gfit(x, y, none, 4, f.data(), 4, 2, a, da, chisq, q));
  EXPECT_TRUE(std::isfinite(a[0]) && std::isfinite(a[1]));
  EXPECT_TRUE(std::isinf(chisq));
  EXPECT_EQ(q, 0.0);
}

// A basis column of values near 1e160 or 1e-160 gives the fit of the plain
// basis with its coefficient and error scaled by the inverse size (exact
// least squares of y = 1.4 2.1 2.4 3.1 3.4 at x = 1..5: a = 0.98, 0.5,
// chi^2 = 0.048, errors 0.1326650, 0.04).
TEST(PlotFit, ColumnsOfAnySizeGiveTheSameFit) {
  const double x[] = {1, 2, 3, 4, 5}, y[] = {1.4, 2.1, 2.4, 3.1, 3.4}, none[] = {0, 0, 0, 0, 0};
  for (const double c1 : {1.0, 1e-200, 1e150}) {
    for (const double c2 : {1.0, 1e160, 1e-160, 1e300}) {
      std::vector<double> f(10);
      for (int i = 0; i < 5; ++i) f[size_t(i)] = c1, f[size_t(5 + i)] = x[i] * c2;
      double a[2], da[2], chisq, q;
      ASSERT_TRUE(gfit(x, y, none, 5, f.data(), 5, 2, a, da, chisq, q)) << c1 << " " << c2;
      EXPECT_NEAR(a[0] * c1, 0.98, 1e-12) << c1 << " " << c2;
      EXPECT_NEAR(a[1] * c2, 0.5, 1e-12) << c1 << " " << c2;
      EXPECT_NEAR(chisq, 0.048, 1e-12) << c1 << " " << c2;
      EXPECT_NEAR(da[0] * c1, 0.1326649916142, 1e-9) << c1 << " " << c2;
      EXPECT_NEAR(da[1] * c2, 0.04, 1e-12) << c1 << " " << c2;
    }
  }
}

namespace {

// Powers of x up to degree d over an offset range: the fit is the true
// least-squares one, not cut where the powers are nearly parallel. An
// exact cubic in t = (x - 1100) / 100 at x = 1000..1149 is reproduced
// (chi^2 near 0 against values of about 1), and so is the value of a
// sextic at its ends.
TEST(PlotFit, PolynomialsOverAnOffsetRangeFitExactly) {
  for (const int degree : {3, 6}) {
    const int n = 150, m = degree + 1;
    std::vector<double> x(n), y(n), none(n, 0.0), f(size_t(n) * m);
    auto p = [degree](double xv) {
      const double t = (xv - 1100.0) / 100.0;
      return degree == 3 ? 1.0 + t - 0.5 * t * t + 0.25 * t * t * t : 1.0 - t * t + 0.1 * std::pow(t, 6);
    };
    for (int i = 0; i < n; ++i) {
      x[size_t(i)] = 1000.0 + i;
      y[size_t(i)] = p(x[size_t(i)]);
      for (int k = 0; k < m; ++k) f[size_t(i) + size_t(k) * n] = std::pow(x[size_t(i)], k);
    }
    std::vector<double> a(static_cast<size_t>(m)), da(static_cast<size_t>(m));
    double chisq, q;
    ASSERT_TRUE(gfit(x.data(), y.data(), none.data(), n, f.data(), n, m, a.data(), da.data(), chisq, q));
    EXPECT_LT(chisq, 1e-8) << degree;
    for (const double xv : {1000.0, 1149.0}) {
      double v = 0.0;
      for (int k = 0; k < m; ++k) v += a[size_t(k)] * std::pow(xv, k);
      EXPECT_NEAR(v, p(xv), 1e-5) << degree << " " << xv;
    }
  }
}

// Columns 1, x and x^2 at x = 5 on every row are equal up to their factor:
// the fit is the minimum-norm split in the basis's own units, a = (1, 5,
// 25) / 651 times the mean 1, with chi^2 the scatter about the mean.
TEST(PlotFit, ADegenerateBasisGivesTheMinimumNormSplitInItsUnits) {
  const double x[] = {5, 5, 5, 5}, y[] = {1.0, 1.5, 0.5, 1.0}, none[] = {0, 0, 0, 0};
  std::vector<double> f(12);
  for (int i = 0; i < 4; ++i) f[size_t(i)] = 1.0, f[size_t(4 + i)] = 5.0, f[size_t(8 + i)] = 25.0;
  double a[3], da[3], chisq, q;
  ASSERT_TRUE(gfit(x, y, none, 4, f.data(), 4, 3, a, da, chisq, q));
  EXPECT_NEAR(a[0], 1.0 / 651.0, 1e-12);
  EXPECT_NEAR(a[1], 5.0 / 651.0, 1e-12);
  EXPECT_NEAR(a[2], 25.0 / 651.0, 1e-12);
  EXPECT_NEAR(chisq, 0.5, 1e-12);
}

}  // namespace
