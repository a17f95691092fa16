// Tensor components from the RDC histogram: the powder pattern against its
// closed form, the integral cache, start estimates, the simplex objective's
// clamps, orientations without couplings, data without tolerance, wide
// broadening against its own integral and its shared pattern values, the
// refusals and the printed block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "orientation/oridata.h"
#include "orientation/orihist.h"
#include "tests/unit/capture.h"

namespace {

using namespace ori_histogram;

constexpr double kHn = 10000.0;

struct OriHist : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrarg();
    clrerr();
    ori_readrdc::clearrdc();
    auto& o = ori_data;
    o.hn_max = kHn;
    // Orientation 1: five couplings (Hz); orientation 2: none.
    const double hz[5] = {1.2, -0.75, 0.3, -1.6, 0.05};
    ori_readrdc::initialize_rdcs(5, 2, 0);
    o.n_orientations = 2;
    for (int k = 1; k <= 5; ++k) {
      rdc_record& r = o.rdc_in(k);
      r.iori = 1, r.value = hz[k - 1], r.norm_value = hz[k - 1] / kHn, r.tolerance = 0.02 * k;
    }
    o.rdc_ori(1).nrdc = 5;
    o.rdc_ori(2).axial = 4.0 / kHn, o.rdc_ori(2).rhombic = 0.25;
    ori_indexes.alloc(5);
    for (int k = 1; k <= 5; ++k) ori_indexes(k) = k;
  }
  void TearDown() override { ori_indexes.release(); }
};

// Axial pattern (R = 0): density 2 pi sqrt(3) / sqrt(1 + d/Da) inside the
// support, the ends held one width inside it.
TEST_F(OriHist, AxialPatternClosedForm) {
  dx = 1.0e-3, rx = 0.0, sigma = 1.0e-5;
  for (double x : {-0.5, 0.0, 0.7, 1.9}) {
    const double d = x * dx;
    EXPECT_NEAR(powpat(d), 2.0 * M_PI * std::sqrt(3.0) / std::sqrt(1.0 + x), 1e-7) << x;
  }
  EXPECT_EQ(powpat(-5.0 * dx), powpat(sigma - dx));  // below the support: clamped
  EXPECT_EQ(powpat(5.0 * dx), powpat(2.0 * dx - sigma));
  // The same pattern with Da < 0 mirrored.
  dx = -1.0e-3;
  EXPECT_NEAR(powpat(0.7 * dx), 2.0 * M_PI * std::sqrt(3.0) / std::sqrt(1.7), 1e-7);
}

// One pattern integral per distinct trial however many couplings are scored.
TEST_F(OriHist, IntegralComputedOncePerTrial) {
  sigma = getsigma(), fac = 1.0 / std::sqrt(2.0 * M_PI * sigma * sigma);
  dxsav = rxsav = 1e20;
  const long before = nintegrals;
  const double p[2] = {0.2, 0.9 / kHn};
  const double s1 = getsum(p);
  EXPECT_EQ(nintegrals, before + 1);
  EXPECT_EQ(getsum(p), s1);
  EXPECT_EQ(nintegrals, before + 1);
  const double q[2] = {0.3, 0.9 / kHn};
  getsum(q);
  EXPECT_EQ(nintegrals, before + 2);
  // R = 0: the integral over the support is 12 pi Da (ends barely clamped).
  dx = 1.0e-3, rx = 0.0, sigma = 1.0e-9;
  const double d = 0.1 * dx;
  powcon(d);
  EXPECT_NEAR(aa / (12.0 * M_PI * dx), 1.0, 2e-3);
}

TEST_F(OriHist, StartEstimatesAndWidth) {
  EXPECT_NEAR(getsigma(), (0.02 + 0.04 + 0.06 + 0.08 + 0.1) / 5.0 / kHn, 1e-18);
  double da, rh;
  getmindxrx(da, rh);  // |-1.6| > |1.2|: Da from the smallest
  EXPECT_NEAR(da, -0.8 / kHn, 1e-18);
  EXPECT_NEAR(rh, (1.2 / 1.6 - 0.5) * static_cast<double>(1.3333334f), 1e-15);
  ori_data.rdc_in(1).norm_value = 2.0 / kHn;
  getmindxrx(da, rh);
  EXPECT_NEAR(da, 1.0 / kHn, 1e-18);
  EXPECT_NEAR(rh, (1.6 / 2.0 - 0.5) * static_cast<double>(1.3333334f), 1e-15);
}

TEST_F(OriHist, SimplexObjectiveClamps) {
  sigma = getsigma(), fac = 1.0 / std::sqrt(2.0 * M_PI * sigma * sigma);
  const double hi[2] = {0.7, 0.9 / kHn}, lo[2] = {-0.2, 0.9 / kHn};
  getsum(hi);
  EXPECT_EQ(rx, static_cast<double>(0.6666665f));
  getsum(lo);
  EXPECT_EQ(rx, 0.0);
  ori_indexes.release();
  EXPECT_TRUE(std::isinf(getsum(hi)));
}

// The grid ends on its points; the orientation without couplings keeps its
// components (no width from 0/0); the printed block.
TEST_F(OriHist, GridOnItsPointsAndEmptyOrientation) {
  Capture cap;
  fit_dxrx_grid();
  const auto& o = ori_data;
  const double da0 = 0.8, step = 0.1;  // Hz, from the smallest coupling
  const double k = (std::fabs(o.rdc_ori(1).axial * kHn) - 0.6 * da0) / step;
  EXPECT_NEAR(k, std::round(k), 1e-9);
  EXPECT_GE(std::round(k), 0.0);
  EXPECT_LE(std::round(k), 6.0);  // N = trunc(0.7999999999999999 * 8) = 6
  const double r = o.rdc_ori(1).rhombic * 100.0;
  EXPECT_NEAR(r, std::round(r), 1e-9);
  EXPECT_LE(o.rdc_ori(1).rhombic, 0.66 + 1e-12);
  EXPECT_EQ(o.rdc_ori(2).axial, 4.0 / kHn);
  EXPECT_EQ(o.rdc_ori(2).rhombic, 0.25);
  EXPECT_FALSE(ori_indexes.allocated());
  const std::string out = cap.str();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "    Fitted axial and rhombic components for RDCs from method \"grid search\"\n");
  EXPECT_NE(out.find("    Axial component of orientation no 2:        4.0000\n"
                     "    Rhombic component of orientation no 2:      0.2500\n"),
            std::string::npos);
}

// Tolerances whose mean is not positive give no width: both searches take
// 0.001 Hz and end on a finite tensor inside the rhombicity range.
TEST_F(OriHist, NoToleranceWidth) {
  auto& o = ori_data;
  for (const double tol : {0.0, -0.05}) {
    for (const bool grid : {true, false}) {
      for (int k = 1; k <= 5; ++k) o.rdc_in(k).tolerance = tol;
      o.rdc_ori(1).axial = 0.0, o.rdc_ori(1).rhombic = -1.0;
      Capture cap;
      grid ? fit_dxrx_grid() : fit_dxrx_ameba();
      EXPECT_FALSE(haverr());
      EXPECT_DOUBLE_EQ(sigma, 0.001 / kHn) << tol << grid;
      EXPECT_TRUE(std::isfinite(o.rdc_ori(1).axial)) << tol << grid;
      EXPECT_NE(o.rdc_ori(1).axial, 0.0) << tol << grid;
      EXPECT_GE(o.rdc_ori(1).rhombic, 0.0) << tol << grid;
      EXPECT_LE(o.rdc_ori(1).rhombic, 0.666666) << tol << grid;
    }
  }
}

// A pattern narrower than the ten widths of the broadening: the broadened,
// normalised density against values integrated outside the program
// (tools/orihist/pattern_score.py: tanh-sinh quadrature in pieces, the
// complete elliptic integral from the arithmetic-geometric mean), and for a
// pattern far narrower than the width the Gaussian itself.
TEST_F(OriHist, NarrowPatternBroadenedDensity) {
  struct Case {
    double da, r, s, d, want;
  } cases[] = {
      {1e-3, 0.3, 5e-4, 0.5e-3, 2.562903934921e+02},
      {1e-3, 0.3, 5e-4, -1.6e-3, 1.383884850353e+02},  // outside the support, within a width
      {-1e-3, 0.6666665, 1e-3, 0.2e-3, 2.549671167710e+02},  // peak at the middle of the support
      {2e-9, 0.3, 1e-5, 3e-6, 3.813941009493e+04},
  };
  for (const Case& c : cases) {
    dx = c.da, rx = c.r, sigma = c.s, fac = 1.0 / std::sqrt(2.0 * M_PI * c.s * c.s);
    // The extrapolation of the midpoint rule settles to about 1e-4 where a
    // piece ends on the pattern's logarithmic peak.
    EXPECT_NEAR(powcon(c.d), c.want, 2e-4 * c.want) << c.da << " " << c.r << " " << c.d;
  }
  // Da from 1e-6 to 1e-300 of the width: the Gaussian, to (Da/s)^2.
  for (const double da : {1e-6, 1e-9, 1e-12, 1e-100, 1e-300, 0.0}) {
    dx = da * 1e-4, rx = 0.25, sigma = 1e-4, fac = 1.0 / std::sqrt(2.0 * M_PI) / sigma;
    const double d = 0.7e-4, gauss = fac * std::exp(-0.5 * 0.49);
    EXPECT_NEAR(powcon(d), gauss, 1e-6 * gauss) << da;
  }
}

// A pattern wider than the broadening range: ranges over the logarithmic
// peak, over a held end and the end of the support, and a smooth range,
// against values integrated outside the program (tanh-sinh quadrature in
// pieces, as above): the pieces to far better than the 1e-7 of a Romberg
// integral, the smooth range (one Romberg integral) to its own accuracy.
TEST_F(OriHist, WidePatternBroadenedDensity) {
  struct Case {
    double da, r, s, d, want, rel;
  } cases[] = {
      {1e-3, 0.3, 2e-4, -0.65e-3, 4.557064514285e+02, 1e-9},  // peak at -0.55e-3
      {1e-3, 0.3, 2e-4, 1.9e-3, 1.299881207493e+02, 1e-9},    // held end, end at 2e-3
      {1e-3, 0.3, 2e-4, 0.5e-3, 2.467789507465e+02, 2e-6},    // nothing inside
      {-1e-3, 0.6, 1e-4, 0.4e-3, 3.170058137045e+02, 1e-9},   // peak at 0.1e-3
  };
  for (const Case& c : cases) {
    dx = c.da, rx = c.r, sigma = c.s, fac = 1.0 / std::sqrt(2.0 * M_PI * c.s * c.s);
    EXPECT_NEAR(powcon(c.d), c.want, c.rel * c.want) << c.da << " " << c.r << " " << c.d;
  }
}

// Couplings scaled over many decades, with and without tolerance: both
// searches end with a finite tensor no larger than the couplings and the
// width explain, and no error.
TEST_F(OriHist, CouplingsAcrossDecades) {
  auto& o = ori_data;
  for (const double scale : {1e-3, 1e-6, 1e-9, 1e-12, 1e3}) {
    for (const double tol : {0.0, 0.1}) {
      for (const bool grid : {true, false}) {
        if (grid && scale > 1.0) continue;  // the grid steps by 0.1 Hz
        double big = 0.0;
        for (int k = 1; k <= 5; ++k) {
          rdc_record& r = o.rdc_in(k);
          r.norm_value = scale * r.value / kHn, r.tolerance = tol;
          big = std::max(big, std::fabs(scale * r.value));
        }
        o.rdc_ori(1).axial = 0.0, o.rdc_ori(1).rhombic = -1.0;
        Capture cap;
        grid ? fit_dxrx_grid() : fit_dxrx_ameba();
        EXPECT_FALSE(haverr()) << scale << " " << tol << " " << grid;
        const double da = o.rdc_ori(1).axial * kHn;
        EXPECT_TRUE(std::isfinite(da)) << scale << " " << tol << " " << grid;
        EXPECT_LE(std::fabs(da), 2.0 * big + 2.0 * tol) << scale << " " << tol << " " << grid;
        EXPECT_GE(o.rdc_ori(1).rhombic, 0.0);
        EXPECT_LE(o.rdc_ori(1).rhombic, 0.666666);
        clrerr();
      }
    }
  }
}

// A simplex vertex driven beyond the reals scores worst.
TEST_F(OriHist, NonFiniteVertexScoresWorst) {
  sigma = 1e-5, fac = 1.0 / std::sqrt(2.0 * M_PI) / sigma;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  for (const auto& p : {std::array<double, 2>{nan, 1e-4}, {0.3, inf}, {0.3, -inf}, {inf, 1e-4}, {0.3, nan}})
    EXPECT_EQ(getsum(p.data()), inf) << p[0] << " " << p[1];
}

// Data that cannot be fitted are refused before any orientation changes.
TEST_F(OriHist, RefusedBeforeAnyChange) {
  auto& o = ori_data;
  struct Case {
    double hn, scale;  // hn_max, factor on the couplings of orientation 1
  } cases[] = {{kHn, 0.0}, {0.0, 1.0}, {-kHn, 1.0}, {kHn, std::numeric_limits<double>::infinity()},
               {kHn, std::nan("")}};
  for (const Case& c : cases) {
    for (const bool grid : {true, false}) {
      o.hn_max = c.hn;
      for (int k = 1; k <= 5; ++k) o.rdc_in(k).norm_value = c.scale * o.rdc_in(k).value / kHn;
      o.rdc_ori(1).axial = 0.5, o.rdc_ori(1).rhombic = 0.1;
      Capture cap;
      grid ? fit_dxrx_grid() : fit_dxrx_ameba();
      EXPECT_TRUE(haverr()) << c.hn << c.scale << grid;
      EXPECT_EQ(o.rdc_ori(1).axial, 0.5);
      EXPECT_EQ(o.rdc_ori(1).rhombic, 0.1);
      EXPECT_EQ(o.rdc_ori(2).axial, 4.0 / kHn);
      EXPECT_EQ(cap.str().find("Fitted"), std::string::npos);
      clrerr();
    }
  }
}

TEST_F(OriHist, PrintfitKeepsTheLastMethodName) {
  Capture cap;
  printfit(1);
  printfit(7);
  const std::string out = cap.str();
  const std::string line = "    Fitted axial and rhombic components for RDCs from method \"downhill simplex\"\n";
  EXPECT_EQ(out.find(line), 0u);
  EXPECT_NE(out.find(line, 1), std::string::npos);
  EXPECT_NE(out.find("    Rhombic component of orientation no 1:     -1.0000\n"), std::string::npos);
}

// The broadened density of a coupling is the integral of the pattern times
// the Gaussian over 5 widths either side, divided by the pattern's
// integral. At a width near the tensor's size the program integrates whole
// pieces of the pattern instead of their parts in that range; the density
// stays within 1e-6 of the range's integral, computed here by Simpson's rule
// on the axial pattern 2 pi sqrt(3) / sqrt(1 + d/Da), held constant within
// one width of the support's ends, split at every kink.
TEST_F(OriHist, WideBroadeningAgreesWithTheIntegralOverItsRange) {
  const double da = 1.0e-3;
  const double c = 2.0 * M_PI * std::sqrt(3.0);
  for (const double s : {0.05e-3, 0.2e-3, 0.4e-3, 0.8e-3}) {
    dx = da, rx = 0.0, sigma = s, fac = 1.0 / std::sqrt(2.0 * M_PI * s * s);
    dxsav = rxsav = 1e20;
    const double lo = -da, hi = 2.0 * da;
    const double plo = lo + s, phi = hi - s;  // the held ends
    const auto pat = [&](double x) { return c / std::sqrt(1.0 + std::clamp(x, plo, phi) / da); };
    // Simpson's rule over (a, b), split at the held ends.
    const auto simpson = [&](auto f, double a, double b) {
      double cuts[4] = {a, std::clamp(plo, a, b), std::clamp(phi, a, b), b};
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double l = cuts[k], h = cuts[k + 1];
        if (!(h > l)) continue;
        const int n = 20000;
        const double step = (h - l) / n;
        double t = f(l) + f(h);
        for (int i = 1; i < n; ++i) t += f(l + i * step) * (i % 2 ? 4.0 : 2.0);
        sum += t * step / 3.0;
      }
      return sum;
    };
    const double area = simpson(pat, lo, hi);
    for (const double d : {-0.9e-3, -0.3e-3, 0.4e-3, 1.2e-3, 1.95e-3}) {
      const auto g = [&](double x) { return fac * std::exp(-0.5 * ((d - x) / s) * ((d - x) / s)) * pat(x); };
      const double want = simpson(g, std::max(lo, d - 5.0 * s), std::min(hi, d + 5.0 * s)) / area;
      EXPECT_NEAR(powcon(d) / want, 1.0, 1e-6) << "width " << s << ", coupling " << d;
    }
  }
}

// At a wide tolerance the couplings' broadenings share the pattern values
// of the trial: scoring five couplings evaluates the pattern at most so
// many times as often as scoring one (each coupling anew: 2.5 and 1.4
// times, at widths of 0.2 and 0.5 Hz on a tensor of 1.1 to 1.2 Hz).
TEST_F(OriHist, WideBroadeningSharesThePatternValues) {
  const struct {
    double width, most;
  } table[] = {{0.2, 1.8}, {0.5, 1.0}};
  for (const auto& t : table) {
    sigma = t.width / kHn, fac = 1.0 / std::sqrt(2.0 * M_PI * sigma * sigma);
    long counts[2];
    for (const int n : {1, 5}) {
      ori_indexes.alloc(n);
      for (int k = 1; k <= n; ++k) ori_indexes(k) = k;
      double p[2] = {0.3, (n == 1 ? 1.1 : 1.2) / kHn};  // a new trial: new pieces
      const long before = npatterns;
      getsum(p);
      counts[n == 1 ? 0 : 1] = npatterns - before;
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_LE(double(counts[1]), t.most * double(counts[0])) << t.width << ": " << counts[0] << " " << counts[1];
  }
}

}  // namespace
