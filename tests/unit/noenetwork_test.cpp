// Kernels of the network anchoring and the final choice of the NOE
// assignment: concentric-sphere probability, the strongest-support record and
// its text, and the cut of weak possibilities.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mervol/mervoldata.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"
#include "tests/unit/capture.h"

namespace {

TEST(Prob2, WithinReachIsCertain) {
  EXPECT_EQ(prob2(1.0, 2.0, 3.0), 1.0);
  EXPECT_EQ(prob2(1.0, 2.0, 4.0), 1.0);
  EXPECT_EQ(prob2(0.0, 0.0, 0.0), 1.0);
}

TEST(Prob2, ConcentricSpheres) {
  // Two points in one unit ball lie within 1 of each other with 15/32.
  EXPECT_DOUBLE_EQ(prob2(1.0, 1.0, 1.0), 15.0 / 32.0);
  // (a, b, d) = (3, 2, 2): [21*1 + 4*(-225 + 2*(560 + 2*(4 - 117)))] / 6912.
  EXPECT_DOUBLE_EQ(prob2(3.0, 2.0, 2.0), 67.0 / 256.0);
  EXPECT_DOUBLE_EQ(prob2(2.0, 1.0, 1.5), 0.39190673828125);
  EXPECT_DOUBLE_EQ(prob2(2.0, 1.0, 1.5), prob2(1.0, 2.0, 1.5));
  // The same chance by sampling points in the two balls.
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto point = [&](double r, double* x) {
    do {
      x[0] = u(g), x[1] = u(g), x[2] = u(g);
    } while (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] > 1.0);
    for (int k = 0; k < 3; ++k) x[k] *= r;
  };
  int hit = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    double p[3], q[3];
    point(2.0, p), point(1.0, q);
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (p[k] - q[k]) * (p[k] - q[k]);
    hit += d2 <= 1.5 * 1.5;
  }
  EXPECT_NEAR(double(hit) / n, prob2(2.0, 1.0, 1.5), 0.005);
}

TEST(Prob2, ZeroLengthEdge) {
  // One point at the centre: the chance that the other lies within d.
  EXPECT_DOUBLE_EQ(prob2(0.0, 2.0, 1.0), 0.125);
  EXPECT_DOUBLE_EQ(prob2(2.0, 0.0, 1.0), 0.125);
  EXPECT_DOUBLE_EQ(prob2(0.0, 2.0, 0.0), 0.0);
  EXPECT_TRUE(std::isfinite(prob2(0.0, 3.0, 2.9)));
}

TEST(Prob2, WithinTheLargerSphere) {
  // d at most |a - b|: the d-ball around any point of the smaller sphere lies
  // inside the larger one, so the chance is (d / max)^3; the closed form, a
  // different polynomial there, gave 0.109 for (5, 2, 1) and 1e27 for a peak
  // without upper limit (an edge of 1e10) against a limit of 4.
  EXPECT_DOUBLE_EQ(prob2(5.0, 2.0, 1.0), 0.008);
  EXPECT_DOUBLE_EQ(prob2(2.0, 5.0, 3.0), 27.0 / 125.0);
  EXPECT_DOUBLE_EQ(prob2(1e10, 3.0, 4.0), 6.4e-29);
  // The same chance by sampling points in the two balls: a support through a
  // peak of limit 2 and a short distance of 6.6 against a limit of 2.
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto point = [&](double r, double* x) {
    do {
      x[0] = u(g), x[1] = u(g), x[2] = u(g);
    } while (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] > 1.0);
    for (int k = 0; k < 3; ++k) x[k] *= r;
  };
  int hit = 0;
  const int n = 400000;
  for (int i = 0; i < n; ++i) {
    double p[3], q[3];
    point(6.6, p), point(2.0, q);
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (p[k] - q[k]) * (p[k] - q[k]);
    hit += d2 <= 2.0 * 2.0;
  }
  EXPECT_NEAR(double(hit) / n, prob2(6.6, 2.0, 2.0), 0.002);
  EXPECT_NEAR(prob2(6.6, 2.0, 2.0), std::pow(2.0 / 6.6, 3), 1e-15);
  // Both forms meet at d = |a - b|.
  EXPECT_NEAR(prob2(5.0, 2.0, 3.0), 27.0 / 125.0, 1e-12);
  EXPECT_NEAR(prob2(5.0, 2.0, 3.0 + 1e-9), 27.0 / 125.0, 1e-8);
}

TEST(Prob2, AProbabilityForEveryLength) {
  // Lengths of short distances, limits and the 1e10 of a peak without one:
  // every result in 0..1, and not smaller for a larger d.
  const double len[] = {0.0, 0.5, 1.8, 2.5, 3.0, 4.0, 5.5, 6.0, 1000.0, 1e10};
  for (double a : len)
    for (double b : len) {
      double last = 0.0;
      for (double d : len) {
        const double p = prob2(a, b, d);
        EXPECT_GE(p, 0.0) << a << " " << b << " " << d;
        EXPECT_LE(p, 1.0) << a << " " << b << " " << d;
        EXPECT_GE(p, last - 1e-9) << a << " " << b << " " << d;
        last = p;
      }
    }
  // Three points in the band of a tiny sphere against a huge one.
  EXPECT_NEAR(prob2(1e10, 3.0, 1e10), 1.0, 1e-9);
  EXPECT_NEAR(prob2(3.0, 1e10, 1e10 - 3.0), 1.0, 1e-8);
}

std::string text() {
  std::string s;
  supstr(s, 32);
  EXPECT_EQ(s.size(), 32u);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Supinf, OrderAndEqualValues) {
  supinf(0, 0, 1.0);
  EXPECT_EQ(text(), "");
  supinf(233, 415, 0.87);
  supinf(-310, 415, 0.64);
  supinf(0, 512, 0.23);
  supinf(415, 0, 0.87);  // equal to a stored value: goes after it
  supinf(7, 0, 0.005);   // below 0.01: not counted
  EXPECT_EQ(supdata.nsup, 4);
  EXPECT_EQ(supdata.msup, 4);
  EXPECT_EQ(supdata.isup[1][1], 233);
  EXPECT_EQ(supdata.isup[1][2], 415);
  EXPECT_EQ(supdata.isup[2][2], 0);
  // The third item would leave no room for the count of four.
  EXPECT_EQ(text(), "233/415=87, 415=87...(4)");
  supinf(0, 0, 1.0);
  supinf(-310, 0, 1.0);
  EXPECT_EQ(text(), "3.1=100");
  supinf(0, 0, 1.0);
  supinf(0, 512, 0.23);
  EXPECT_EQ(text(), "~512=23");
}

TEST(Supstr, FiveShowFourWithoutCount) {
  supinf(0, 0, 1.0);
  for (int i = 1; i <= 5; ++i) supinf(i, 0, 0.1 * i);
  EXPECT_EQ(supdata.nsup, 5);
  EXPECT_EQ(supdata.msup, 4);
  EXPECT_DOUBLE_EQ(supdata.psup[1], 0.5);
  EXPECT_DOUBLE_EQ(supdata.psup[4], 0.2);
  EXPECT_EQ(text(), "5=50, 4=40, 3=30, 2=20");
  // A sixth support: the fifth is the first not written and 5 < 6.
  supinf(6, 0, 0.05);
  EXPECT_EQ(text(), "5=50, 4=40, 3=30, 2=20...(6)");
}

TEST(Supstr, LongItemsStopEarly) {
  supinf(0, 0, 1.0);
  supinf(12345, 23456, 0.9);
  supinf(34567, 45678, 0.8);
  supinf(56789, 67890, 0.7);
  // 14 + 2 + 14 characters and the room for the count pass 32.
  EXPECT_EQ(text(), "12345/23456=90...(3)");
  supinf(0, 0, 1.0);
  supinf(12345, 23456, 0.9);
  supinf(34567, 4567, 0.8);
  EXPECT_EQ(text(), "12345/23456=90, 34567/4567=80");
}

TEST(Weakcut, CumulativeStep) {
  // 0.96, 0.3, 0.1: cumulative 0.96, 0.972, 0.9748; at the second, 0.3 is
  // below quality and 1.02 * 0.96 > 0.972, so only the first stays.
  std::vector<bool> keep{true, true, false};
  weakcut({0.96, 0.3, 0.1}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, false, false}));
  // The order of the records does not matter.
  keep = {true, true, true};
  weakcut({0.1, 0.3, 0.96}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, false, true}));
  // A possibility of at least quality never triggers the cut.
  keep = {true, true};
  weakcut({0.96, 0.6}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true}));
  // A large enough second step keeps both: 1.02 * 0.8 < 0.8 + 0.2 * 0.4.
  keep = {true, true};
  weakcut({0.8, 0.4}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true}));
  // The cut starts at the first weak step and takes everything after it.
  keep = {true, true, true, true};
  weakcut({0.99, 0.45, 0.3, 0.2}, 0.5, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, false, false, false}));
}

// Iterations over hand-made supports: entries of two lines each, line l has
// peak number l, every upper limit 1 A and a molecule radius so large that a
// line without supports gets a support probability of 0.
struct Chain {
  noework::Work w;
  explicit Chain(int nline) {
    Telvadata& t = telvadata;
    t.npeaks = nline;
    t.pupl.alloc(nline), t.npk.alloc(nline);
    for (int l = 1; l <= nline; ++l) t.pupl(l) = 1.0, t.npk(l) = l;
    w.o.pathlen = 3, w.o.conf = 1.0, w.o.supw = 1.0;
    w.rmol = 1.0e6;
    w.dsho.alloc(1);
    w.dsho(1) = 2.5;
    w.supptr.assign(std::size_t(nline + 1), 0);
    w.ipaze.assign(1, -1), w.ipaz1.assign(1, 0), w.ipaz2.assign(1, 0), w.ppaz.assign(1, 0.0);
    for (int l = 1; l <= nline; ++l) {
      w.jpsel.push_back((l + 1) / 2), w.prodis.push_back(1.0), w.prosup.push_back(1.0);
      w.prochs.push_back(0.0), w.prob.push_back(0.0), w.strsup.emplace_back(32, ' ');
    }
    for (int k = 1; k <= nline / 2; ++k) w.ipsel.push_back(2 * k - 1), w.npass.push_back(2), w.pdiag.push_back(false);
    w.nselpk = w.nentry = nline / 2;
  }
  void line(int l, double c) { w.prochs[std::size_t(l)] = w.prob[std::size_t(l)] = c; }
  // Supports are added line by line in ascending line order.
  void support(int l, int i1, double wt) {
    w.ipaz1.push_back(i1), w.ipaz2.push_back(0), w.ppaz.push_back(wt), w.ipaze.push_back(0);
    for (int j = l; j < int(w.supptr.size()); ++j) w.supptr[std::size_t(j)] = int(w.ppaz.size()) - 1;
  }
  std::vector<std::string> run() {
    w.ipaze.push_back(-1);
    Capture cap;
    noework::iterate(w);
    std::vector<std::string> lines;
    std::istringstream in(cap.str());
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
  }
};

struct Level {
  int s = mervoldata.infos, f = mervoldata.infof;
  explicit Level(int l) { mervoldata.infos = l; }
  ~Level() { mervoldata.infos = s, mervoldata.infof = f; }
};

TEST(Iterate, TwoCycleDampedFromSixth) {
  Level level(4);
  // Lines 1 and 2 of one peak support each other: without damping their
  // probabilities would swap between (9/28, 9/28) and (0.45, 0.25) forever.
  Chain c(2);
  c.line(1, 0.9), c.line(2, 0.5);
  c.support(1, 2, 1.0), c.support(2, 1, 1.0);
  std::vector<std::string> out = c.run();
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], "    Iteration 1: 2 probability changes > 1%, maximum 57.857%");
  EXPECT_EQ(out[1], "    Iteration 2: 2 probability changes > 1%, maximum 12.857%");
  EXPECT_EQ(out[4], "    Iteration 5: 2 probability changes > 1%, maximum 12.857%");
  // (0.45 + 9/28) / 2 - 9/28 = 0.0642857
  EXPECT_EQ(out[5], "    Iteration 6: 2 probability changes > 1%, maximum 6.429%");
  EXPECT_EQ(out[6], "    Iteration 7: 0 probability changes > 1%, maximum 0.137%");
  EXPECT_EQ(out[7], "    Iteration 8: 0 probability changes > 1%, maximum 0.000%");
  // The fixed point: p1 = 0.9 p2 / (p1 + p2), p2 = 0.5 p1 / (p1 + p2).
  const double p1 = c.w.prob[1], p2 = c.w.prob[2];
  EXPECT_NEAR(p1 / p2, std::sqrt(0.9 / 0.5), 1e-4);
  EXPECT_NEAR(p1, 0.9 * p2 / (p1 + p2), 1e-6);
  // Support texts of the last iteration name the other line's peak.
  EXPECT_EQ(c.w.strsup[1].substr(0, 5), "2=43 ");
  EXPECT_EQ(c.w.strsup[2].substr(0, 5), "1=57 ");
}

TEST(Iterate, FifteenAtMostAndQuietBelowThree) {
  // x(k) = line 2k - 1 is supported by x(k - 1); y(k) = line 2k by a short
  // distance of 2.5 A. x(1) has nothing, so its probability drops to 0, and
  // the drop travels one peak further in each iteration.
  const int K = 20;
  auto build = [&](Chain& c) {
    for (int k = 1; k <= K; ++k) {
      c.line(2 * k - 1, 0.9), c.line(2 * k, 0.5);
      if (k > 1) c.support(2 * k - 1, 2 * k - 3, 1.0);
      c.support(2 * k, -1, 1.0);
    }
  };
  {
    Level level(4);
    Chain c(2 * K);
    build(c);
    std::vector<std::string> out = c.run();
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[0], "    Iteration 1: 20 probability changes > 1%, maximum 90.000%");
    EXPECT_EQ(out[14].substr(0, 18), "    Iteration 15: ");
    EXPECT_LT(c.w.prob[1], 1e-12);
    for (int k = 1; k <= K; ++k) EXPECT_EQ(c.w.prob[std::size_t(2 * k)], 0.5);
    EXPECT_EQ(c.w.strsup[2].substr(0, 8), "2.5=100 ");
    EXPECT_EQ(c.w.strsup[1], std::string(32, ' '));
    EXPECT_EQ(c.w.strsup[39].substr(0, 3), "37=");
  }
  {
    // At level 2 nothing is printed and no support text is written.
    Level level(2);
    Chain c(2 * K);
    build(c);
    mervoldata.infof = 2;
    EXPECT_TRUE(c.run().empty());
    EXPECT_EQ(c.w.strsup[2], std::string(32, ' '));
  }
}

TEST(Iterate, PeakOfZeroSumSupportsNothing) {
  Level level(2);
  mervoldata.infof = 2;
  // Line 3's peak sums to 0 from the start: its normalised value is 0, so the
  // support it gives line 1 is worth nothing.
  Chain c(4);
  c.line(1, 0.9), c.line(2, 0.5), c.line(3, 0.0), c.line(4, 0.0);
  c.support(1, 3, 1.0);
  c.support(2, -1, 1.0);
  c.run();
  EXPECT_LT(c.w.prob[1], 1e-12);
  EXPECT_EQ(c.w.prob[2], 0.5);
  EXPECT_EQ(c.w.prob[3], 0.0);
}

}  // namespace
