// Scales, ticks, splines and curve thinning of the drawing layer, checked
// against hand values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/grafdata.h"
#include "mervol/plot_scale.h"

namespace {

void default_windows() {
  GrafData& g = grafdata;
  g.xu0 = g.yu0 = g.xd0 = g.yd0 = -250.0;
  g.xu1 = g.yu1 = g.xd1 = g.yd1 = 250.0;
}

TEST(PlotScale, AutoscaleTable) {
  const struct {
    std::vector<double> v;
    bool exact;
    double lo, hi;
  } cases[] = {
      {{2, 5, 8}, false, 1.7, 8.3},        {{0.5, 5, 8}, false, 0.0, 8.375},
      {{50, 60}, false, 49.5, 60.5},       {{-3, -2}, false, -3.05, -1.95},
      {{-8, -5, -0.5}, false, -8.375, 0.0}, {{4, 4}, false, 0.0, 8.0},
      {{-4, -4}, false, -8.0, 0.0},        {{0, 0}, false, -1.0, 1.0},
      {{0, 10}, false, 0.0, 10.5},         {{-10, 0}, false, -10.5, 0.0},
      {{2, 5, 8}, true, 2.0, 8.0},
  };
  for (const auto& c : cases) {
    double lo, hi;
    autos(c.v.data(), static_cast<int>(c.v.size()), static_cast<int>(c.v.size()), 1, lo, hi,
          c.exact);
    EXPECT_NEAR(lo, c.lo, 1e-6) << c.v[0];
    EXPECT_NEAR(hi, c.hi, 1e-6) << c.v[0];
  }
  // Two columns of three rows stored four apart: the fourth entry of each
  // column is not part of the data.
  const double table[] = {2, 5, 8, 100, 3, 4, 6, -100};
  double lo, hi;
  autos(table, 4, 3, 2, lo, hi, true);
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 8.0);
}

TEST(PlotScale, TickTable) {
  const struct {
    double a, b, step;
    int i1, i2;
  } cases[] = {
      {0, 100, 10, 0, 10},  {0, 30, 2, 0, 15},   {0.2, 0.8, 0.05, 4, 16},
      {-7, 7, 1, -7, 7},    {-250, 250, 50, -5, 5}, {0.9, 3.1, 0.2, 5, 15},
      {-3.05, -1.95, 0.1, -30, -20},
      // A window given from high to low (a ppm axis) has the ticks of its
      // range.
      {100, 0, 10, 0, 10},  {10, 0, 1, 0, 10},   {-1.95, -3.05, 0.1, -30, -20},
      {250, -250, 50, -5, 5},
  };
  for (const auto& c : cases) {
    long long i1, i2;
    double step;
    ticpts(c.a, c.b, i1, i2, step);
    EXPECT_NEAR(step, c.step, 1e-12) << c.a << " " << c.b;
    EXPECT_EQ(i1, c.i1) << c.a << " " << c.b;
    EXPECT_EQ(i2, c.i2) << c.a << " " << c.b;
  }
}

TEST(PlotScale, TicksAtTheEndsOfTheWindow) {
  // A window whose end is a multiple of the step keeps that end's tick
  // though the typed end is not quite the multiple (1.2 lies a hair below
  // 12 * 0.1); a window narrow beside its values gets no tick outside it.
  const struct {
    double a, b, step;
    long long i1, i2;
  } cases[] = {
      {0, 1.2, 0.1, 0, 12},
      {1.2, 0, 0.1, 0, 12},
      {0, 0.6, 0.05, 0, 12},
      {0.6, 0, 0.05, 0, 12},
      {-0.6, 0, 0.05, -12, 0},
      {0, -0.6, 0.05, -12, 0},
      {-1.2, -0.3, 0.1, -12, -3},
      {0.3, 0.9, 0.05, 6, 18},
      {0.7, 2.1, 0.1, 7, 21},
      {1.0, 1.0001, 1e-5, 100000, 100010},
      {1.0001, 1.0, 1e-5, 100000, 100010},
      {-1.0001, -1.0, 1e-5, -100010, -100000},
      {1000, 1000.6, 0.05, 20000, 20012},
      {1000.6, 1000, 0.05, 20000, 20012},
      {-1e6, -999999.4, 0.05, -20000000, -19999988},
      {-999999.4, -1e6, 0.05, -20000000, -19999988},
      {-1.2e6, -1e6, 20000, -60, -50},
      {4.1e6, 4.1e6 + 1.2, 0.1, 41000000, 41000012},
  };
  for (const auto& c : cases) {
    long long i1, i2;
    double step;
    ticpts(c.a, c.b, i1, i2, step);
    EXPECT_NEAR(step, c.step, 1e-9 * c.step) << c.a << " " << c.b;
    EXPECT_EQ(i1, c.i1) << c.a << " " << c.b;
    EXPECT_EQ(i2, c.i2) << c.a << " " << c.b;
  }
}

TEST(PlotScale, EveryMultipleOfTheStepInTheWindowAndNoneOutside) {
  // Windows with decimal ends as typed, near and far from zero, either way
  // round: the ticks i1..i2 lie within the window to a ten-thousandth of the
  // step, and the multiples just beyond them do not.
  for (double base : {0.0, -3.0, 7.0, 1000.0, -1e6, 123456.0}) {
    for (int from = -12; from <= 12; ++from) {
      for (int width = 1; width <= 40; ++width) {
        for (double unit : {0.1, 0.01, 0.3, 1e-4}) {
          const double a = base + from * unit, b = base + (from + width) * unit;
          for (int turn = 0; turn < 2; ++turn) {
            long long i1, i2;
            double step;
            ticpts(turn ? b : a, turn ? a : b, i1, i2, step);
            ASSERT_GT(step, 0.0);
            const double slack = 1e-4 * step;
            const auto at = [step](long long j) { return static_cast<double>(j) * step; };
            ASSERT_LE(i1, i2) << a << " " << b;
            EXPECT_GE(at(i1), a - slack) << a << " " << b;
            EXPECT_LE(at(i2), b + slack) << a << " " << b;
            EXPECT_LT(at(i1 - 1), a - slack) << a << " " << b;
            EXPECT_GT(at(i2 + 1), b + slack) << a << " " << b;
          }
        }
      }
    }
  }
}

TEST(PlotScale, TicksOfAWindowFarFromZero) {
  // Tick indices beyond 32 bits; the ticks still lie in the window.
  const struct {
    double a, b;
  } cases[] = {{1e9, 1000000001}, {1000000001, 1e9}, {-1e12, -1e12 + 5}, {1e15, 1e15 + 100}};
  for (const auto& c : cases) {
    long long i1, i2;
    double step;
    ticpts(c.a, c.b, i1, i2, step);
    const double lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
    EXPECT_GT(std::fabs(static_cast<double>(i1)), 2147483647.0) << c.a;
    EXPECT_GE(i2 - i1, 5) << c.a;
    EXPECT_LE(i2 - i1, 17) << c.a;
    EXPECT_GE(static_cast<double>(i1) * step, lo - 1e-6 * step) << c.a;
    EXPECT_LE(static_cast<double>(i2) * step, hi + 1e-6 * step) << c.a;
  }
}

TEST(PlotScale, NoTicksForAnEmptyOrUnboundedWindow) {
  const struct {
    double a, b;
  } cases[] = {{5, 5}, {0, 0}, {-1e308, 1e308}, {0, INFINITY}, {NAN, 1}};
  for (const auto& c : cases) {
    long long i1, i2;
    double step;
    ticpts(c.a, c.b, i1, i2, step);
    EXPECT_EQ(step, 0.0) << c.a << " " << c.b;
    EXPECT_GT(i1, i2) << c.a << " " << c.b;
  }
}

TEST(PlotScale, NaturalSplineThroughThreePoints) {
  const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
  double y2[3];
  spline(x, y, 3, 1e30, 1e30, y2);
  EXPECT_NEAR(y2[0], 0.0, 1e-12);
  EXPECT_NEAR(y2[1], -3.0, 1e-12);
  EXPECT_NEAR(y2[2], 0.0, 1e-12);
  EXPECT_NEAR(splint(x, y, y2, 3, 0.5), 0.6875, 1e-12);
  EXPECT_NEAR(splint(x, y, y2, 3, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(splint(x, y, y2, 3, 1.5), 0.6875, 1e-12);
}

TEST(PlotScale, SplineWithEndSlopes) {
  // A cubic's own end slopes reproduce it: y = x^3 on 0..3.
  const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27};
  double y2[4];
  spline(x, y, 4, 0.0, 27.0, y2);
  EXPECT_NEAR(splint(x, y, y2, 4, 1.5), 3.375, 1e-12);
  EXPECT_NEAR(y2[3], 18.0, 1e-12);
}

TEST(PlotScale, ThinningKeepsEndsOfALine) {
  default_windows();
  std::vector<double> x(200), y(200);
  for (int k = 0; k < 200; ++k) x[k] = k, y[k] = 0.5 * k;
  int n = 200;
  redpts(x.data(), y.data(), n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 199.0);
  EXPECT_EQ(y[1], 99.5);
}

TEST(PlotScale, ThinningKeepsTheVertexOfAParabola) {
  default_windows();
  std::vector<double> x(201), y(201);
  for (int k = 0; k <= 200; ++k) x[k] = (k - 100) / 10.0, y[k] = 2.0 * x[k] * x[k];
  int n = 201;
  redpts(x.data(), y.data(), n);
  EXPECT_LT(n, 201);
  EXPECT_GT(n, 3);
  bool vertex = false;
  for (int i = 0; i < n; ++i) vertex = vertex || (x[i] == 0.0 && y[i] == 0.0);
  EXPECT_TRUE(vertex);
  EXPECT_EQ(x[0], -10.0);
  EXPECT_EQ(x[n - 1], 10.0);
}

TEST(PlotScale, ThinningOfFewPoints) {
  default_windows();
  double x[] = {0, 1}, y[] = {0, 1};
  int n = 2;
  redpts(x, y, n);
  EXPECT_EQ(n, 2);
  n = 1;
  redpts(x, y, n);
  EXPECT_EQ(n, 1);
}

}  // namespace
